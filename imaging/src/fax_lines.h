// Coded (T.4 / T.6) page data as line sources and sinks, over the fax codec.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "codec/fax_codec.h"
#include "container.h"

namespace brivon::imaging {

// One strip of coded data; `lines` 0 means "until the page ends".
struct Strip {
  u64 at = 0;
  u64 bytes = 0;
  unsigned lines = 0;
};

// Each strip is decoded by a decoder of its own (strips are coded independently); the page ends
// when a strip's data ends or is damaged, or after the last strip. `invert` flips every line
// (pages that store black as 0).
std::unique_ptr<LineSource> make_fax_source(const Store& store, std::vector<Strip> strips,
                                            const codec::CodecParams& params, bool invert = false);

// Receives the line count, the file offset behind the coded data and the coded byte count.
using PageFinisher = std::function<void(unsigned lines, u64 data_end, u64 coded_bytes)>;

// Codes lines into the file from `at` on, through a buffer of about 4096 bytes.
std::unique_ptr<LineSink> make_fax_sink(Store& store, u64 at, const codec::CodecParams& params,
                                        PageFinisher finish);

// Uncompressed lines (TIFF compression 1), strip by strip.
std::unique_ptr<LineSource> make_plain_source(const Store& store, std::vector<Strip> strips, unsigned width,
                                              bool invert, bool reverse_bits);
std::unique_ptr<LineSink> make_plain_sink(Store& store, u64 at, unsigned width, PageFinisher finish);

// Bits of a byte in reverse order (fill order 2 of uncompressed data).
u8 reverse_bits(u8 b);

}  // namespace brivon::imaging
