#include "stretch.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace brivon::imaging {
namespace {

// Which destination pixels each source pixel is ORed into: the horizontal stepping is the same
// for every row, so it is walked once.
struct ColumnMap {
  std::vector<unsigned> lo, hi;  // first and last destination pixel per source pixel, cut to dw

  ColumnMap(unsigned sw, unsigned dw) : lo(sw, 0), hi(sw, 0) {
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
  }

  void draw(u8* out, const u8* in, unsigned sw) const {
    for (unsigned byte = 0; byte < (sw + 7) / 8; ++byte) {
      const u8 b = in[byte];
      if (!b) continue;
      for (unsigned bit = 0; bit < 8; ++bit) {
        const unsigned i = byte * 8 + bit;
        if (i >= sw) break;
        if (!(b & (0x80 >> bit))) continue;
        for (unsigned j = lo[i]; j <= hi[i]; ++j) out[j / 8] |= u8(0x80 >> (j % 8));
      }
    }
  }
};

}  // namespace

bool stretch_blt(u8* dst, unsigned dw, unsigned dh, size_t dst_stride, const u8* src, unsigned sw, unsigned sh,
                 size_t src_stride, bool or_rows) {
  if (!dst || !src || dw == 0 || dh == 0 || sw == 0 || sh == 0) return false;
  if (dw > kMaxStretchSize || dh > kMaxStretchSize || sw > kMaxStretchSize || sh > kMaxStretchSize) return false;
  std::memset(dst, 0, dst_stride * dh);
  const ColumnMap columns(sw, dw);
  const size_t row_bytes = (dw + 7) / 8;
  std::vector<u8> scaled(row_bytes);
  unsigned scaled_row = sh;  // the source row held in `scaled`; none yet
  unsigned drawn_row = dh;   // the destination row last drawn into; none yet
  auto draw = [&](unsigned s, unsigned r) {
    if (r >= dh) return;  // rows the stepping places beyond dh are not written
    if (scaled_row != s) {
      std::fill(scaled.begin(), scaled.end(), 0);
      columns.draw(scaled.data(), src + size_t(s) * src_stride, sw);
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
