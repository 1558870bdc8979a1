/*
 * Draws the pages the codec tests run on, one bit per pixel, the leftmost pixel in a byte's top
 * bit, 1 for black. Each generator starts from the white page of make() and paints pixels,
 * rectangles or whole bytes; after random or patterned bytes clear_tail() whitens the bits past
 * the width, because tests compare whole bytes. Randomness comes from the seed alone, so the same
 * build can draw a failing page again.
 */
#include "test_pages.h"

#include <algorithm>
#include <cmath>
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

// Width 1001 leaves 1001 % 8 = 1 pixel in the last byte, so keep is 0x80. A width that fills its
// last byte must return early: a shift by 8 would give keep 0 and erase eight real pixels.
void clear_tail(Page& p) {
  if (p.width % 8 == 0) return;
  const u8 keep = u8(0xFF << (8 - p.width % 8));
  for (unsigned y = 0; y < p.lines; ++y) p.line(y)[p.stride() - 1] &= keep;
}

// Clips at the right and bottom edges, so callers may pass runs and marks that reach past the
// page.
void fill_rect(Page& p, unsigned x0, unsigned y0, unsigned w, unsigned h) {
  for (unsigned y = y0; y < std::min(y0 + h, p.lines); ++y)
    for (unsigned x = x0; x < std::min(x0 + w, p.width); ++x) p.set(x, y);
}

bool get(const Page& p, unsigned x, unsigned y) { return (p.bits[y * p.stride() + x / 8] >> (7 - x % 8)) & 1; }

// Darkness 0..1 of the photo-like picture at (x, y): a gradient, soft discs and a fine texture.
double darkness(unsigned x, unsigned y, unsigned width, unsigned lines, unsigned seed) {
  const double u = double(x) / width, v = double(y) / lines;
  double d = 0.15 + 0.55 * u * (1 - 0.5 * v) + 0.12 * std::sin(x / 37.0 + seed) * std::cos(y / 53.0);
  const double discs[][3] = {{0.3, 0.35, 0.18}, {0.7, 0.6, 0.22}, {0.5, 0.85, 0.1}};
  for (const auto& c : discs) {
    // The vertical distance is rescaled by lines / width, which keeps the discs round on pages
    // that are not square; their radii are fractions of the width.
    const double r = std::hypot(u - c[0], (v - c[1]) * lines / width) / c[2];
    if (r < 1) d += 0.35 * (1 - r * r) * (seed % 2 ? 1 : -1);
  }
  // The sum can leave the range: 0.15 + 0.55 + 0.12 + 0.35 is 1.17.
  return std::clamp(d, 0.0, 1.0);
}

}  // namespace

Page photo_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = make("photo-fs", width, lines);
  std::vector<double> err(width + 2), next(width + 2);  // index x + 1
  for (unsigned y = 0; y < lines; ++y) {
    // After the swap below, next holds the errors already used up by the line before; left in
    // place they would be added a second time.
    std::fill(next.begin(), next.end(), 0.0);
    for (unsigned x = 0; x < width; ++x) {
      const double want = darkness(x, y, width, lines, seed) + err[x + 1];
      const double got = want > 0.5 ? 1.0 : 0.0;
      if (got > 0) p.set(x, y);
      const double e = want - got;
      // The rounding error goes to the neighbours not yet decided, in shares that add up to 16/16.
      // A want of 0.6 turns black, e is -0.4, and the pixel to the right gets -0.175. The offset
      // of 1 keeps both page edges inside the arrays.
      err[x + 2] += e * 7 / 16;
      next[x] += e * 3 / 16;
      next[x + 1] += e * 5 / 16;
      next[x + 2] += e * 1 / 16;
    }
    std::swap(err, next);
  }
  return p;
}

Page halftone_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = make("halftone", width, lines);
  constexpr double kPi = 3.14159265358979323846, kCell = 12;  // dots about 8.5 pixels apart
  for (unsigned y = 0; y < lines; ++y)
    for (unsigned x = 0; x < width; ++x) {
      const double u = (double(x) + y) / kCell, v = (double(x) - y) / kCell;
      // At (6, 6) u is 1 and v is 0, so the threshold is 0; at (6, 0) both are 0.5 and it is 1,
      // which darkness never exceeds. Darker areas thus grow larger dots.
      const double threshold = (2 - std::cos(2 * kPi * u) - std::cos(2 * kPi * v)) / 4;  // 0 at dot centres
      if (darkness(x, y, width, lines, seed) > threshold) p.set(x, y);
    }
  return p;
}

Page scanned_text_page(unsigned width, unsigned lines, unsigned seed) {
  const Page text = text_page(width, lines, seed);
  Page p = make("scan-noise", width, lines);
  std::mt19937 rng(seed);
  const double skew = 0.004;  // about 7 lines over the width
  for (unsigned y = 0; y < lines; ++y) {
    const int jitter = int(rng() % 3) - 1;
    for (unsigned x = 0; x < width; ++x) {
      // Looks up where each pixel comes from: at x = 1000 that is 4 lines higher, so the text
      // sinks to the right. sy never exceeds y, hence no check against the last line.
      const int sx = int(x) + jitter, sy = int(y) - int(x * skew);
      if (sx >= 0 && sx < int(width) && sy >= 0 && get(text, unsigned(sx), unsigned(sy))) p.set(x, y);
    }
  }
  // Specks: one pixel in about 700 flipped, some as 2 x 2 clusters.
  for (size_t n = size_t(width) * lines / 700; n > 0; --n) {
    const unsigned x = rng() % width, y = rng() % lines, size = rng() % 4 == 0 ? 2 : 1;
    for (unsigned dy = 0; dy < size && y + dy < lines; ++dy)
      for (unsigned dx = 0; dx < size && x + dx < width; ++dx) p.line(y + dy)[(x + dx) / 8] ^= u8(0x80 >> ((x + dx) % 8));
  }
  return p;
}

Page near_empty_page(unsigned width, unsigned lines, unsigned seed) {
  Page p = make("near-empty", width, lines);
  const unsigned head = std::min(lines, 80u);
  const Page letterhead = text_page(width, head, seed);
  // Both pages have the same width and so the same stride, and head is at most lines, so the copy
  // fits.
  std::copy(letterhead.bits.begin(), letterhead.bits.end(), p.bits.begin());
  if (lines > 120) fill_rect(p, width / 2 - 20, lines - 60, 40, 20);  // the page number
  return p;
}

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
  // Each pixel differs from its left neighbour and from the one above.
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
      // One run in eight may reach 300 pixels, enough to need make-up codes (runs over 63); the
      // others stay within 12. A run is at least 1, so the loop ends.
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
  // Only rows whose glyphs fit completely are drawn: with 120 lines they start at 6, 42 and 78.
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
  // Marks are at most 9 lines high and bands at least 40 apart, so bands never touch.
  for (unsigned y = 0; y < lines; y += 40 + rng() % 40) {
    const unsigned marks = 1 + rng() % 4;
    for (unsigned m = 0; m < marks; ++m) fill_rect(p, rng() % width, y, 2 + rng() % 60, 2 + rng() % 8);
  }
  return p;
}

}  // namespace brivon::imaging::codec::testing
