// Pages for the codec tests and the benchmark, made in-process from a seed.
#pragma once

#include <string>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::imaging::codec::testing {

struct Page {
  std::string name;
  unsigned width = 0;
  unsigned lines = 0;
  std::vector<u8> bits;  // lines of (width + 7) / 8 bytes, 1 = black

  size_t stride() const { return (width + 7) / 8; }
  u8* line(unsigned y) { return bits.data() + y * stride(); }
  void set(unsigned x, unsigned y) { line(y)[x / 8] |= u8(0x80 >> (x % 8)); }
};

Page blank_page(unsigned width, unsigned lines);
Page black_page(unsigned width, unsigned lines);
Page edges_page(unsigned width, unsigned lines);         // frame, a vertical bar, a diagonal
Page alternating_page(unsigned width, unsigned lines);   // 0x55 and 0xAA lines in turn
Page dither_page(unsigned width, unsigned lines, unsigned seed);   // every pixel random
Page random_runs_page(unsigned width, unsigned lines, unsigned seed);  // runs of 1..300 pixels
Page text_page(unsigned width, unsigned lines, unsigned seed);  // rows of glyph-like strokes
Page sparse_page(unsigned width, unsigned lines, unsigned seed);  // a few short marks per line band
// A photo-like picture (gradients, soft shapes, texture) in black and white: error-diffused
// (Floyd-Steinberg), or through a clustered-dot screen at 45 degrees.
Page photo_page(unsigned width, unsigned lines, unsigned seed);
Page halftone_page(unsigned width, unsigned lines, unsigned seed);
// A scanned text page: slightly skewed, each line jittered by a pixel, salt-and-pepper specks.
Page scanned_text_page(unsigned width, unsigned lines, unsigned seed);
// A letterhead and a page number, the rest white.
Page near_empty_page(unsigned width, unsigned lines, unsigned seed);

}  // namespace brivon::imaging::codec::testing
