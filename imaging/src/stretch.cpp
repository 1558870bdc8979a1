#include "stretch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace brivon::imaging {
namespace {

// Which destination pixels each source pixel is ORed into: the horizontal stepping is the same
// for every row, so it is walked once per pair of widths.
struct ColumnMap {
  unsigned sw, dw;
  std::vector<unsigned> lo, hi;  // first and last destination pixel per source pixel, cut to dw
  // Reductions map each source pixel to one destination pixel, so the 8 pixels of a source byte
  // land within 16 bits: per source byte, the destination byte they start in and, per byte
  // value, those 16 bits.
  std::vector<unsigned> base;
  std::vector<u16> bits;

  ColumnMap(unsigned s, unsigned d) : sw(s), dw(d), lo(s, 0), hi(s, 0) {
    std::vector<bool> seen(sw, false);
    long long f = sw / 2;
    if (sw < dw) f -= dw - sw;
    unsigned i = 0, j = 0;
    for (;;) {
      if (!seen[i]) lo[i] = j, seen[i] = true;
      hi[i] = j;
      if (f >= 0) {
        if (i == sw - 1) break;
        ++i;
        f -= dw;
        if (f >= 0) continue;
      }
      ++j;
      f += sw;
    }
    // Pixels the stepping places at or beyond dw are not written.
    for (unsigned k = 0; k < sw; ++k) {
      if (lo[k] >= dw) lo[k] = 1, hi[k] = 0;  // empty
      hi[k] = std::min(hi[k], dw - 1);
    }
    if (dw <= sw) build_bytes();
  }

  void build_bytes() {
    const unsigned bytes = (sw + 7) / 8;
    base.assign(bytes, 0);
    bits.assign(size_t(bytes) * 256, 0);
    for (unsigned k = 0; k < bytes; ++k) {
      std::array<u16, 8> single{};
      bool based = false;
      for (unsigned b = 0; b < 8 && 8 * k + b < sw; ++b) {
        const unsigned i = 8 * k + b;
        if (lo[i] > hi[i]) continue;
        if (!based) base[k] = lo[i] / 8, based = true;
        single[b] = u16(0x8000u >> (lo[i] - 8 * base[k]));
      }
      u16* t = &bits[size_t(k) * 256];
      for (unsigned v = 1; v < 256; ++v) {
        const unsigned low = unsigned(__builtin_ctz(v));  // bit 0 is pixel 7
        t[v] = u16(t[v & (v - 1)] | single[7 - low]);
      }
    }
  }

  void draw(u8* out, size_t out_bytes, const u8* in) const {
    const unsigned bytes = (sw + 7) / 8;
    if (!bits.empty()) {
      for (unsigned k = 0; k < bytes; ++k) {
        if (!in[k]) continue;
        const u16 m = bits[size_t(k) * 256 + in[k]];
        out[base[k]] |= u8(m >> 8);
        if (u8(m) && base[k] + 1 < out_bytes) out[base[k] + 1] |= u8(m);
      }
      return;
    }
    for (unsigned k = 0; k < bytes; ++k) {
      // Only the black pixels cost: fax lines are mostly white.
      for (unsigned b = in[k]; b != 0;) {
        const unsigned bit = unsigned(__builtin_clz(b)) - 24;
        b &= ~(0x80u >> bit);
        const unsigned i = k * 8 + bit;
        if (i >= sw) break;
        for (unsigned j = lo[i]; j <= hi[i]; ++j) out[j / 8] |= u8(0x80 >> (j % 8));
      }
    }
  }
};

// Copies scale band after band at one pair of widths: the map is kept for the next call.
const ColumnMap& column_map(unsigned sw, unsigned dw) {
  thread_local std::unique_ptr<ColumnMap> last;
  if (!last || last->sw != sw || last->dw != dw) last = std::make_unique<ColumnMap>(sw, dw);
  return *last;
}

}  // namespace

bool stretch_blt(u8* dst, unsigned dw, unsigned dh, size_t dst_stride, const u8* src, unsigned sw, unsigned sh,
                 size_t src_stride, bool or_rows) {
  if (!dst || !src || dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
  if (dw > kMaxStretchSize || dh > kMaxStretchSize || sw > kMaxStretchSize || sh > kMaxStretchSize) return false;
  std::memset(dst, 0, dst_stride * dh);
  const ColumnMap& columns = column_map(sw, dw);
  const size_t row_bytes = (dw + 7) / 8;
  std::vector<u8> scaled(row_bytes);
  unsigned scaled_row = sh;  // the source row held in `scaled`; none yet
  unsigned drawn_row = dh;   // the destination row last drawn into; none yet
  auto draw = [&](unsigned s, unsigned r) {
    if (r >= dh) return;  // rows the stepping places beyond dh are not written
    if (scaled_row != s) {
      std::fill(scaled.begin(), scaled.end(), 0);
      columns.draw(scaled.data(), row_bytes, src + size_t(s) * src_stride);
      scaled_row = s;
    }
    u8* out = dst + size_t(r) * dst_stride;
    for (size_t k = 0; k < row_bytes; ++k) out[k] |= scaled[k];
    drawn_row = r;
  };
  long long e = sh / 2;
  if (sh < dh) e -= dh - sh;
  unsigned s = 0, r = 0;
  for (;;) {
    if (e >= 0) {
      if (or_rows || drawn_row != r) draw(s, r);
      if (s == sh - 1) break;
      ++s;
      e -= dh;
    } else {
      ++r;
      if (sh < dh) draw(s, r);
      e += sh;
    }
  }
  return true;
}

}  // namespace brivon::imaging
