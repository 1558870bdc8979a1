// The coding a fax fuzz input picks with its first two bytes: byte 0 the scheme (% 5), 0x08 fill
// order 2, 0x10 aligned EOLs; byte 1 the width.
#pragma once

#include <cstdint>

#include "codec/fax_codec.h"

namespace brivon::imaging::codec {

inline CodecParams fuzz_params(uint8_t coding, uint8_t width) {
  CodecParams p;
  p.scheme = Scheme(coding % 5);
  p.fill_order = (coding & 0x08) ? 2 : 1;
  p.eol_align = (coding & 0x10) != 0;
  // Widths near the edges matter most: 1..64, 1728, 2560 and anything in between.
  const unsigned w = width;
  p.width = w < 64 ? w + 1 : w < 128 ? 1728 : w < 160 ? 2560 : (w - 159) * 26;
  return p;
}

}  // namespace brivon::imaging::codec
