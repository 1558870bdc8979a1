// Monochrome bitmaps for display: our stand-in for the platform's bitmap object, and the
// operations that make them from pages, turn and filter them and save them as pages.
//
// A bitmap has one plane of one bit per pixel, most significant bit leftmost, and a set bit is
// WHITE (the opposite of band lines). Rows are ((width + 31) / 32) × 4 bytes apart: an even row
// size as the operations need, and 32-bit aligned rows so that a display toolkit can use the bits
// where they are.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "brivon/imaging/pixkit.h"
#include "errors.h"
#include "image.h"

namespace brivon::imaging {

constexpr unsigned kMaxBitmapSize = 32767;

class MonoBitmap {
 public:
  static constexpr unsigned row_bytes_for(unsigned width) { return (width + 31) / 32 * 4; }

  // White, or the given fill byte in every byte.
  MonoBitmap(unsigned width, unsigned height, u8 fill = 0xFF)
      : width_(width), height_(height), row_bytes_(row_bytes_for(width)), bits_(size_t(row_bytes_) * height, fill) {}

  unsigned width() const { return width_; }
  unsigned height() const { return height_; }
  unsigned row_bytes() const { return row_bytes_; }
  u8* row(unsigned y) { return bits_.data() + size_t(y) * row_bytes_; }
  const u8* row(unsigned y) const { return bits_.data() + size_t(y) * row_bytes_; }
  std::vector<u8>& bits() { return bits_; }
  const std::vector<u8>& bits() const { return bits_; }
  bool white(unsigned x, unsigned y) const { return row(y)[x / 8] & (0x80 >> (x % 8)); }
  void set_white(unsigned x, unsigned y, bool w) {
    u8& b = row(y)[x / 8];
    b = w ? u8(b | (0x80 >> (x % 8))) : u8(b & ~(0x80 >> (x % 8)));
  }

 private:
  unsigned width_, height_, row_bytes_;
  std::vector<u8> bits_;
};

enum class Turn { kNone, kClockwise, kCounterClockwise, kHalf };

// Quarter turns give a new bitmap (width and height exchanged); a half turn mirrors both ways.
MonoBitmap turned(const MonoBitmap& bm, Turn turn);
// ImgRotateBitmap's choice: kErrParam for a current orientation above 6.
Result<Turn> turn_between(int current, int wanted);
// Turns an isolated black pixel (its four neighbours white) white, row by row, top to bottom,
// away from the edges; changes are seen by the rows below.
void filter_bitmap(MonoBitmap& bm);

// ImgCreateBitmap on the handle's current page: null sizes, sizes above 32767 and pages that
// cannot be read are errors.
Result<MonoBitmap> create_bitmap(Image& img, const ImgRect& rect, u32 mode, int orientation);

// ImgSaveBitmap: `params` gets the bitmap's width, IMGF_INVERT and colour bits 1.
Status save_bitmap(const MonoBitmap& bm, const std::string& path, int file_type, ImgParams& params, Flavor flavor);

}  // namespace brivon::imaging

// The handle the exports give out; known handles only are taken back.
struct ImgBitmap {
  brivon::imaging::MonoBitmap bitmap;
};

namespace brivon::imaging {

ImgBitmap* adopt_bitmap(MonoBitmap bm);
// The bitmap behind a handle this library gave out and has not destroyed, else null.
ImgBitmap* live_bitmap(const ImgBitmap* handle);
void destroy_bitmap(ImgBitmap* handle);

}  // namespace brivon::imaging
