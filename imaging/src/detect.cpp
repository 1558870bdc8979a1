/*
 * Tells the container type from at most the first 128 bytes of a file. Each test first checks that
 * enough bytes were read, so a short or empty file falls through to IMG_NONE.
 */
#include <array>

#include "container.h"
#include "pcx.h"

namespace brivon::imaging {

int detect_file_type(const Store& store, Flavor flavor) {
  std::array<u8, 128> h{};
  const size_t n = store.read_at(0, h);
  auto has = [&](size_t bytes) { return n >= bytes; };
  if (has(4)) {
    const u16 mark = get_u16le(h, 0), version = get_u16le(h, 2);
    if ((mark == 0x4949 || mark == 0x4D4D) && (version == 42 || version == 0x2A00)) return IMG_TIFF_II;
  }
  // Comes before the MG3 test: a PCX file with version byte 0 also starts with 0A 00.
  if (has(68) && h[0] == 0x0A && h[2] == 1) {
    const unsigned bpl = get_u16le(h, 66), xmax = get_u16le(h, 8);
    if (bpl != 0 && xmax != 0 && pcx_line_size_fits(xmax + 1, bpl)) return IMG_PCX;
  }
  if (has(4) && get_u32le(h, 0) == kDcxSignature) return IMG_DCX;
  // The 16-bit build never recognises MG3 files: they open with the explicit type only.
  if (has(2) && get_u16le(h, 0) == 10 && flavor != Flavor::k16) return IMG_MG3;
  if (has(18) && h[0] == 'B' && h[1] == 'M') {
    const u32 header = get_u32le(h, 14);
    if (header == 40 || header == 12) return IMG_BMP;
  }
  return IMG_NONE;
}

}  // namespace brivon::imaging
