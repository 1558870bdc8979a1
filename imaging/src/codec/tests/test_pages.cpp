#include "test_pages.h"

#include <algorithm>
#include <random>

namespace brivon::imaging::codec::testing {
namespace {

Page make(std::string name, unsigned width, unsigned lines) {
  Page p;
  p.name = std::move(name);
  p.width = width;
  p.lines = lines;
  p.bits.assign(size_t(p.stride()) * lines, 0);
  return p;
}

void clear_tail(Page& p) {
  if (p.width % 8 == 0) return;
  const u8 keep = u8(0xFF << (8 - p.width % 8));
  for (unsigned y = 0; y < p.lines; ++y) p.line(y)[p.stride() - 1] &= keep;
}

void fill_rect(Page& p, unsigned x0, unsigned y0, unsigned w, unsigned h) {
  for (unsigned y = y0; y < std::min(y0 + h, p.lines); ++y)
    for (unsigned x = x0; x < std::min(x0 + w, p.width); ++x) p.set(x, y);
}

}  // namespace

Page blank_page(unsigned width, unsigned lines) { return make("blank", width, lines); }

Page black_page(unsigned width, unsigned lines) {
  Page p = make("black", width, lines);
  std::fill(p.bits.begin(), p.bits.end(), 0xFF);
  clear_tail(p);
  return p;
}

Page edges_page(unsigned width, unsigned lines) {
  Page p = make("edges", width, lines);
  fill_rect(p, 0, 0, width, 1);
  fill_rect(p, 0, lines - 1, width, 1);
  fill_rect(p, 0, 0, 1, lines);
  fill_rect(p, width - 1, 0, 1, lines);
  fill_rect(p, width / 3, 0, std::max(1u, width / 50), lines);
  for (unsigned y = 0; y < lines; ++y) fill_rect(p, (y * 7) % width, y, 3, 1);
  return p;
}

Page alternating_page(unsigned width, unsigned lines) {
  Page p = make("alternating", width, lines);
  for (unsigned y = 0; y < lines; ++y) std::fill_n(p.line(y), p.stride(), y % 2 ? 0xAA : 0x55);
  clear_tail(p);
  return p;
}

Page dither_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = make("dither", width, lines);
  std::mt19937 rng(seed);
  for (u8& b : p.bits) b = u8(rng());
  clear_tail(p);
  return p;
}

Page random_runs_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = make("runs", width, lines);
  std::mt19937 rng(seed);
  for (unsigned y = 0; y < lines; ++y) {
    bool black = rng() % 2;
    for (unsigned x = 0; x < width;) {
      const unsigned run = rng() % 8 == 0 ? 1 + rng() % 300 : 1 + rng() % 12;
      if (black) fill_rect(p, x, y, run, 1);
      x += run;
      black = !black;
    }
  }
  return p;
}

Page text_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = make("text", width, lines);
  std::mt19937 rng(seed);
  const unsigned pitch = 17, glyph_h = std::min(24u, lines);  // a text row: 24 lines of glyphs, then leading
  const unsigned row_h = std::min(36u, lines);
  const unsigned margin = width / 12;
  for (unsigned top = lines / 20; top + glyph_h <= lines; top += row_h) {
    unsigned x = margin;
    while (x + pitch < width - margin) {
      if (rng() % 7 == 0) {  // a space between words
        x += pitch;
        continue;
      }
      // A glyph: two or three strokes of 2..3 pixels inside a 12 x 20 cell, some ascenders.
      const unsigned y0 = top + (rng() % 3 == 0 ? 0 : 6), h = top + glyph_h - y0 - (rng() % 4 == 0 ? 0 : 4);
      const unsigned strokes = 2 + rng() % 2;
      for (unsigned s = 0; s < strokes; ++s) {
        const unsigned t = 2 + rng() % 2;
        switch (rng() % 3) {
          case 0: fill_rect(p, x + rng() % 10, y0, t, h); break;                   // stem
          case 1: fill_rect(p, x, y0 + rng() % h, 12, t); break;                   // bar
          default:                                                                 // diagonal
            for (unsigned d = 0; d < h; ++d) fill_rect(p, x + d * 11 / h, y0 + d, t, 1);
        }
      }
      x += pitch - 2 + rng() % 4;
    }
  }
  return p;
}

Page sparse_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = make("sparse", width, lines);
  std::mt19937 rng(seed);
  for (unsigned y = 0; y < lines; y += 40 + rng() % 40) {
    const unsigned marks = 1 + rng() % 4;
    for (unsigned m = 0; m < marks; ++m) fill_rect(p, rng() % width, y, 2 + rng() % 60, 2 + rng() % 8);
  }
  return p;
}

}  // namespace brivon::imaging::codec::testing
