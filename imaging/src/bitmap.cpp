/*
 * Builds 1-bit display bitmaps from page lines, turns, filters and saves them, and keeps track of
 * the handles given out. create_bitmap takes the page from the image's cache or reads it afresh,
 * copies or stretches it, inverts it to set-means-white, then filters and turns it. save_bitmap
 * goes the other way, writing the rows to a new file with the invert flag. Handles pass through
 * adopt_bitmap, live_bitmap and destroy_bitmap, which share one set under a mutex.
 */
#include "bitmap.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "stretch.h"

namespace brivon::imaging {
namespace {

// Guards the set below, not the pixels of the bitmaps in it.
std::mutex live_mutex;
// Lookups compare addresses and never dereference them, so a stale pointer can be asked about.
std::unordered_set<const ImgBitmap*> live;

// The handle's current page, read whole into rows of the bitmap row size (1 = black).
Result<Image::PageBits> read_page_bits(Image& img) {
  auto sel = img.select_page(img.current_page());
  if (!sel || !*sel || !img.page_readable()) return make_error(kErrBits, "bitmap: the page cannot be read");
  Image::PageBits pb;
  pb.page = img.current_page();
  pb.width = img.params().width;
  // The same row size as MonoBitmap, so a page of equal size can be copied byte for byte. Width
  // 100 gives 131 / 32 = 4 words, 16 bytes.
  pb.stride = MonoBitmap::row_bytes_for(pb.width);
  // Even rows from now on, for later band reads on the handle too.
  img.set_flags(u16(img.params().flags | IMGF_WORD_ROWS));
  const unsigned length = img.params().length;
  pb.bits.assign(size_t(pb.stride) * (length + 2), 0);
  unsigned y = 0;
  // Reading stops when no line comes back, not at the stated length, so a page with more lines
  // than it declares is read whole.
  for (;; ++y) {
    // The row must exist before read_band fills it. With length 100 there are 102 rows, and y =
    // 102 grows them to 166.
    if (size_t(y + 1) * pb.stride > pb.bits.size()) pb.bits.resize(pb.bits.size() + size_t(pb.stride) * 64, 0);
    if (img.read_band(pb.bits.data() + size_t(y) * pb.stride, 1) == 0) break;
  }
  // Lines the data did not reach stay white.
  pb.lines = std::max(length, y);
  // create_bitmap divides by the line count, so it must not be zero.
  if (pb.lines == 0) return make_error(kErrBits, "bitmap: the page has no lines");
  pb.bits.resize(size_t(pb.stride) * pb.lines, 0);
  return pb;
}

Turn orientation_turn(int orientation) {
  switch (orientation) {
    case 1: case 4: return Turn::kClockwise;
    case 3: case 5: return Turn::kCounterClockwise;
    case 2: case 6: return Turn::kHalf;
    default: return Turn::kNone;
  }
}

}  // namespace

// With w = 3 and h = 2, pixel (0, 0) goes to (1, 0) clockwise and to (0, 2) counter-clockwise.
MonoBitmap turned(const MonoBitmap& bm, Turn turn) {
  const unsigned w = bm.width(), h = bm.height();
  switch (turn) {
    case Turn::kNone: return bm;
    case Turn::kClockwise: case Turn::kCounterClockwise: {
      MonoBitmap out(h, w, 0);  // padding zero
      const bool cw = turn == Turn::kClockwise;
      for (unsigned y = 0; y < h; ++y) {
        const u8* in = bm.row(y);
        for (unsigned x = 0; x < w; ++x)
          if (in[x / 8] & (0x80 >> (x % 8))) {
            // Clockwise (x, y) goes to (h - 1 - y, x); counter-clockwise to (y, w - 1 - x).
            const unsigned nx = cw ? h - 1 - y : y, ny = cw ? x : w - 1 - x;
            out.row(ny)[nx / 8] |= u8(0x80 >> (nx % 8));
          }
      }
      return out;
    }
    case Turn::kHalf: {
      // Starting from white, only black pixels need copying. The quarter turns start from black
      // and copy the white ones.
      MonoBitmap out(w, h, 0xFF);  // bits of the row beyond the width are set
      for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x)
          if (!bm.white(x, y)) out.set_white(w - 1 - x, h - 1 - y, false);
      return out;
    }
  }
  return bm;
}

Result<Turn> turn_between(int current, int wanted) {
  if (current < 0 || current > 6) return make_error(kErrParam, "bitmap: orientation above 6");
  // These three fix the turn by themselves, whatever is wanted, so they come before the test for
  // equality.
  switch (current) {
    case 4: return Turn::kClockwise;
    case 5: return Turn::kCounterClockwise;
    case 6: return Turn::kHalf;
    default: break;
  }
  if (current == wanted) return Turn::kNone;
  // An odd sum means the two are a quarter turn apart. From 3 to 0 wraps round as clockwise, from
  // 0 to 3 as counter-clockwise.
  if ((current + wanted) % 2 != 0)
    return wanted - current == 1 || current - wanted == 3 ? Turn::kClockwise : Turn::kCounterClockwise;
  return Turn::kHalf;
}

void filter_bitmap(MonoBitmap& bm) {
  const unsigned w = bm.width(), h = bm.height();
  // Below three pixels either way there is no pixel away from the edges.
  if (h < 3 || w < 3) return;
  for (unsigned y = 1; y + 1 < h; ++y)
    for (unsigned x = 1; x + 1 < w; ++x)
      if (!bm.white(x, y) && bm.white(x - 1, y) && bm.white(x + 1, y) && bm.white(x, y - 1) && bm.white(x, y + 1))
        bm.set_white(x, y, true);
}

Result<MonoBitmap> create_bitmap(Image& img, const ImgRect& rect, u32 mode, int orientation) {
  std::unique_ptr<Image::PageBits>& cache = img.cached_page_bits();
  // Declared out here because page may point to it until the function ends.
  Image::PageBits own;
  const Image::PageBits* page = cache.get();
  if (!page) {
    auto read = read_page_bits(img);
    if (!read) return read.error();
    if (mode & IMGBM_CACHE) {
      cache = std::make_unique<Image::PageBits>(std::move(*read));
      page = cache.get();
    } else {
      own = std::move(*read);
      page = &own;
    }
  }
  const long long pw = page->width, pl = page->lines;
  const long long rw = (long long)rect.right - rect.left, rh = (long long)rect.bottom - rect.top;
  long long w = rw, h = rh;
  // The first matching flag wins. For a page of 1728 × 2200 and a rectangle 864 wide, h = 2200 ×
  // 864 / 1728 = 1100.
  if (mode & IMGBM_FIT_WIDTH) {
    h = pl * rw / pw;
  } else if (mode & IMGBM_FIT_HEIGHT) {
    w = pw * rh / pl;
  } else if (mode & IMGBM_PAGE_SIZE) {
    w = pw, h = pl;
  } else if (mode & IMGBM_HALF) {
    w = pw / 2, h = pl / 2;
  } else if (mode & IMGBM_QUARTER) {
    w = pw / 4, h = pl / 4;
  }
  // Division truncates, so a page 3 pixels wide is refused at quarter size (3 / 4 = 0). The
  // failure also drops the cached page.
  if (w <= 0 || h <= 0 || w > kMaxBitmapSize || h > kMaxBitmapSize) {
    cache.reset();
    return make_error(kErrBitmap, "bitmap: size out of range");
  }
  MonoBitmap bm(unsigned(w), unsigned(h), 0);
  if (w == pw && h == pl)
    std::copy_n(page->bits.begin(), std::min(page->bits.size(), bm.bits().size()), bm.bits().begin());
  else
    stretch_blt(bm.bits().data(), unsigned(w), unsigned(h), bm.row_bytes(), page->bits.data(), page->width,
                page->lines, page->stride, (mode & IMGBM_OR_ROWS) != 0);
  // Page bits are set for black, bitmap bits for white. This has to precede the filter, which
  // tests for white.
  for (u8& b : bm.bits()) b = u8(~b);
  if (mode & IMGBM_FILTER) filter_bitmap(bm);
  const Turn t = orientation_turn(orientation);
  return t == Turn::kNone ? std::move(bm) : turned(bm, t);
}

Status save_bitmap(const MonoBitmap& bm, const std::string& path, int file_type, ImgParams& params, Flavor flavor) {
  params.width = u16(std::min(bm.width(), 0xFFFFu));
  // Bitmap rows have white bits set, the opposite of band lines.
  params.flags |= IMGF_INVERT;
  params.color_bits = 1;
  auto img = Image::create(path, file_type, flavor);
  if (!img) return make_error(kErrCreate, img.error().message, img.error().detail);
  if (auto st = (*img)->create_page(params); !st) return make_error(kErrParam, st.error().message, st.error().detail);
  for (unsigned y = 0; y < bm.height(); ++y) (*img)->write_band(bm.row(y), bm.width(), 1);
  return (*img)->end_page();
}

ImgBitmap* adopt_bitmap(MonoBitmap bm) {
  auto* handle = new ImgBitmap{std::move(bm)};
  std::lock_guard lock(live_mutex);
  live.insert(handle);
  return handle;
}

ImgBitmap* live_bitmap(const ImgBitmap* handle) {
  std::lock_guard lock(live_mutex);
  return handle && live.count(handle) ? const_cast<ImgBitmap*>(handle) : nullptr;
}

void destroy_bitmap(ImgBitmap* handle) {
  {
    std::lock_guard lock(live_mutex);
    // Erasing under the lock lets just one of two concurrent calls go on to delete the handle.
    if (!handle || live.erase(handle) == 0) return;
  }
  delete handle;
}

}  // namespace brivon::imaging
