/*
 * Turns calls with raw handles and pointers into calls on Image, MonoBitmap and the whole-file
 * operations, and their results back into handles, counts, 1 or 0, or IMGERR_* codes. A typical
 * call checks its pointers, cuts file types and page numbers to 16 bits, and runs the work inside
 * guarded(), so that a failed allocation becomes an ordinary failure result. A file handle is used
 * as given once it is not null, whereas the bitmap functions that read or change a bitmap first
 * look it up with live_bitmap(). The Flavor argument is only passed down, which lets the same
 * functions serve both builds.
 */
#include "api.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "bitmap.h"
#include "copy.h"
#include "font.h"
#include "render.h"
#include "store.h"
#include "stretch.h"
#include "text_fax.h"

namespace brivon::imaging::api {
namespace {

template <typename R, typename F>
R guarded(R on_memory_failure, F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return on_memory_failure;
  }
}

Image* image(ImgFile* img) { return img ? img->image.get() : nullptr; }

// Page numbers and line counts are 16-bit values.
unsigned as16(int v) { return unsigned(v) & 0xFFFF; }

// The whole-file operations: 0 or an IMGERR_* code.
template <typename F>
int result_of(F&& body) noexcept {
  return guarded(int(IMGERR_MEMORY), [&]() -> int {
    const Status st = body();
    return st ? 0 : result_code(st.error());
  });
}

}  // namespace

ImgFile* open_file(const char* path, int file_type, int writable, Flavor flavor) {
  if (!path) return nullptr;
  return guarded<ImgFile*>(nullptr, [&]() -> ImgFile* {
    auto r = Image::open(path, int(as16(file_type)), writable != 0, flavor);
    if (!r) return nullptr;
    // The result r owns the image until the handle has been allocated, so a failure of new still
    // closes the file.
    return new ImgFile{std::move(*r)};
  });
}

ImgFile* create_file(const char* path, int file_type, Flavor flavor) {
  if (!path) return nullptr;
  return guarded<ImgFile*>(nullptr, [&]() -> ImgFile* {
    auto r = Image::create(path, int(as16(file_type)), flavor);
    if (!r) return nullptr;
    return new ImgFile{std::move(*r)};
  });
}

// A null handle is accepted, as delete does nothing with it.
void close_file(ImgFile* img) { delete img; }

int create_page(ImgFile* img, const ImgParams* params) {
  Image* im = image(img);
  if (!im || !params) return 0;
  return guarded(0, [&] { return im->create_page(*params) ? 1 : 0; });
}

int end_page(ImgFile* img) {
  Image* im = image(img);
  if (!im) return 0;
  return guarded(0, [&] { return im->end_page() ? 1 : 0; });
}

int select_page(ImgFile* img, int page) {
  Image* im = image(img);
  if (!im) return 0;
  return guarded(0, [&] {
    auto r = im->select_page(as16(page));
    // Two ways to fail are folded into 0: an error in r, and a result without error whose value is
    // false.
    return r && *r ? 1 : 0;
  });
}

int query_params(ImgFile* img, int page, ImgParams* out) {
  Image* im = image(img);
  if (!im || !out) return 0;
  return guarded(0, [&] {
    // The current page is answered from the parameters at hand, which also covers a page still
    // being written. Any other page has to be selected first, and nothing here goes back to the
    // earlier one: a caller in the middle of reading page 0 who asks about page 2 must select page
    // 0 again.
    const bool current = (im->writing() || im->selected()) && im->current_page() == as16(page);
    if (!current) {
      auto r = im->select_page(as16(page));
      if (!r || !*r) return 0;
    }
    *out = im->params();
    return 1;
  });
}

int read_band(ImgFile* img, unsigned char* buffer, int max_lines) {
  Image* im = image(img);
  if (!im || !buffer || max_lines <= 0) return 0;
  // The count is returned in 16 bits, so max_lines should stay at 65535 or below; 65536 lines
  // would come back as 0, which looks like the end of the page.
  return guarded(0, [&] { return int(im->read_band(buffer, unsigned(max_lines)) & 0xFFFF); });
}

int write_band(ImgFile* img, const unsigned char* buffer, int band_width, int lines) {
  Image* im = image(img);
  // With no handle or buffer, nothing is written and the given count comes back in 16 bits: 10
  // lines return 10, and -1 returns 65535.
  if (!im || !buffer || lines <= 0) return lines & 0xFFFF;
  return guarded(0, [&] { return int(im->write_band(buffer, as16(band_width), unsigned(lines)) & 0xFFFF); });
}

int detect_file_type(const char* path, Flavor flavor) {
  if (!path) return 0;
  return guarded(0, [&] {
    auto store = open_disk_store(path, OpenMode::kRead);
    // A file that cannot be opened gives 0, the value of IMG_NONE, just as a null path does.
    return store ? imaging::detect_file_type(**store, flavor) : 0;
  });
}

// These getters return 0 without a handle, which for the current page is also a valid answer.
int get_width(ImgFile* img) { return image(img) ? image(img)->params().width : 0; }
int get_length(ImgFile* img) { return image(img) ? image(img)->params().length : 0; }
int set_length(ImgFile* img, int lines) {
  if (!image(img)) return 0;
  image(img)->set_length(as16(lines));
  return 1;
}
int get_comp(ImgFile* img) { return image(img) ? image(img)->params().compression : 0; }
int get_color_bits(ImgFile* img) { return image(img) ? image(img)->params().color_bits : 0; }
int get_page_count(ImgFile* img) { return image(img) ? int(image(img)->page_count()) : 0; }
int get_current_page(ImgFile* img) { return image(img) ? int(image(img)->current_page()) : 0; }
int get_file_type(ImgFile* img) { return image(img) ? image(img)->file_type() : 0; }
int get_tag_count(ImgFile* img) { return image(img) ? int(image(img)->tag_count()) : 0; }

int create_tag(ImgFile* img, ImgTag* tag) {
  Image* im = image(img);
  if (!im || !tag) return 0;
  // The caller's own record is passed on, not a copy, so that the id assigned to the new tag can
  // reach it.
  return guarded(0, [&] { return im->create_tag(*tag) ? 1 : 0; });
}

int delete_tag(ImgFile* img, uint32_t id) {
  Image* im = image(img);
  if (!im) return 0;
  return guarded(0, [&] { return im->delete_tag(id) ? 1 : 0; });
}

int get_tag(ImgFile* img, uint32_t id, ImgTag* out) {
  Image* im = image(img);
  if (!im || !out) return 0;
  return guarded(0, [&] { return im->get_tag(id, *out) ? 1 : 0; });
}

int set_tag(ImgFile* img, uint32_t id, const ImgTag* tag) {
  Image* im = image(img);
  if (!im || !tag) return 0;
  return guarded(0, [&] { return im->set_tag(id, *tag) ? 1 : 0; });
}

int enum_tags(ImgFile* img, int32_t selector, int continue_enum, ImgTag* out) {
  Image* im = image(img);
  if (!im || !out) return 0;
  // A listing starts with continue_enum 0 and goes on with nonzero values until a call returns 0.
  return guarded(0, [&] { return im->enum_tags(selector, continue_enum != 0, *out) ? 1 : 0; });
}

void set_font_path(const char* directory) {
  guarded(0, [&] {
    set_font_directory(directory);
    return 0;
  });
}

int convert_file(const char* dst, const char* text, int file_type, const ImgParams* params, ImgProgressProc callback,
                 Flavor flavor) {
  if (!params) return IMGERR_PARAM;
  // The text file is judged before the destination: with both null the result is IMGERR_OPEN.
  if (!dst || !text) return !text ? IMGERR_OPEN : IMGERR_CREATE;
  return result_of([&] { return imaging::convert_file(dst, text, int(as16(file_type)), *params, callback, flavor); });
}

int convert_line(const char* text, const ImgParams* params, unsigned char* out, int capacity, int* out_length) {
  // Cleared before the checks, so that every error return leaves a length of 0.
  if (out_length) *out_length = 0;
  if (!params || !text) return IMGERR_PARAM;
  return result_of([&]() -> Status {
    // The length is bounded by the field because a name filling all 64 bytes of font_file has no
    // terminator.
    auto font = load_font({params->font_file, ::strnlen(params->font_file, sizeof params->font_file)});
    if (!font) return font.error();
    // A null buffer or a capacity of 0 or less becomes an empty span, so the conversion sees no
    // room rather than a bad pointer.
    const size_t room = out && capacity > 0 ? size_t(capacity) : 0;
    auto n = imaging::convert_line(text, *params, *font, std::span(out, room));
    if (!n) return n.error();
    if (out_length) *out_length = int(*n);
    return {};
  });
}

int copy_file(const char* dst, const char* src, int file_type, const ImgParams* params, ImgProgressProc callback,
              Flavor flavor) {
  if (!params) return IMGERR_PARAM;
  if (!src) return IMGERR_OPEN;
  if (!dst) return IMGERR_CREATE;
  return result_of([&] { return imaging::copy_file(dst, src, int(as16(file_type)), *params, callback, flavor); });
}

void stretch_blt(unsigned char* dst, int dst_width, int dst_height, const unsigned char* src, int src_width,
                 int src_height, int mode) {
  // Tested while the sizes are still signed; -1 converted to unsigned would become a huge width.
  if (dst_width <= 0 || dst_height <= 0 || src_width <= 0 || src_height <= 0) return;
  guarded(0, [&] {
    // Row distances are computed from the widths, so both buffers must have their lines packed at
    // line_bytes(). Only bit 0 of mode counts: 2 acts like 0.
    imaging::stretch_blt(dst, unsigned(dst_width), unsigned(dst_height), line_bytes(unsigned(dst_width)), src,
                         unsigned(src_width), unsigned(src_height), line_bytes(unsigned(src_width)), (mode & 1) != 0);
    return 0;
  });
}

int render_file(const char* dst, const char* src, int file_type, const ImgParams* params, const ImgStampInfo* info,
                Flavor flavor) {
  if (!params || !info) return IMGERR_PARAM;
  if (!src) return IMGERR_OPEN;
  if (!dst) return IMGERR_CREATE;
  return result_of([&] { return imaging::render_file(dst, src, int(as16(file_type)), *params, *info, flavor); });
}

namespace {

void describe(const MonoBitmap& bm, ImgBitmapInfo& out) {
  out = ImgBitmapInfo{};
  out.width = int32_t(bm.width());
  out.height = int32_t(bm.height());
  out.row_bytes = int32_t(bm.row_bytes());
  out.planes = 1;
  out.bits_pixel = 1;
  // Points into the bitmap's own storage, so writing through it changes the bitmap. The pointer
  // must not be used after the bitmap is turned or destroyed.
  out.bits = const_cast<unsigned char*>(bm.bits().data());
}

}  // namespace

ImgBitmap* create_bitmap(ImgFile* img, const ImgRect* rect, uint32_t mode, int orientation, ImgBitmapInfo* info) {
  Image* im = image(img);
  if (!im) return nullptr;
  return guarded<ImgBitmap*>(nullptr, [&]() -> ImgBitmap* {
    auto bm = imaging::create_bitmap(*im, rect ? *rect : ImgRect{}, mode, orientation);
    if (!bm) return nullptr;
    ImgBitmap* handle = adopt_bitmap(std::move(*bm));
    // Described after the move, so the bits pointer comes from the object the handle keeps.
    if (info) describe(handle->bitmap, *info);
    return handle;
  });
}

ImgBitmap* rotate_bitmap(ImgBitmap* bitmap, int current, int wanted, int* status) {
  int code = 0;
  // The same pointer is returned on failure too; only status tells whether the turn took place.
  ImgBitmap* result = bitmap;
  ImgBitmap* live = live_bitmap(bitmap);
  if (!live) {
    code = IMGERR_NOT_BITMAP;
  } else {
    code = guarded(int(IMGERR_MEMORY), [&] {
      auto turn = turn_between(current, wanted);
      if (!turn) return int(IMGERR_PARAM);
      // The turned bits replace the old ones in the same object: the handle stays the one to use.
      if (*turn != Turn::kNone) live->bitmap = turned(live->bitmap, *turn);
      return 0;
    });
  }
  if (status) *status = code;
  return result;
}

int filter_bitmap(ImgBitmap* bitmap) {
  ImgBitmap* live = live_bitmap(bitmap);
  if (!live) return IMGERR_NOT_BITMAP;
  imaging::filter_bitmap(live->bitmap);
  return 0;
}

int save_bitmap(ImgBitmap* bitmap, const char* path, int file_type, ImgParams* params, Flavor flavor) {
  ImgBitmap* live = live_bitmap(bitmap);
  if (!live) return IMGERR_NOT_BITMAP;
  if (!params) return IMGERR_PARAM;
  if (!path) return IMGERR_CREATE;
  // The params record is not const and is handed down itself, so the save can change the caller's
  // values.
  return result_of([&] { return imaging::save_bitmap(live->bitmap, path, int(as16(file_type)), *params, flavor); });
}

ImgBitmap* bitmap_create(const ImgBitmapInfo* info) {
  // Planes and bits_pixel may be 0 as well as 1, so a zeroed record with just a width and height
  // is accepted.
  if (!info || info->width <= 0 || info->height <= 0 || info->width > int32_t(kMaxBitmapSize) ||
      info->height > int32_t(kMaxBitmapSize) || info->planes > 1 || info->bits_pixel > 1)
    return nullptr;
  return guarded<ImgBitmap*>(nullptr, [&]() -> ImgBitmap* {
    MonoBitmap bm(unsigned(info->width), unsigned(info->height));
    if (info->bits) {
      // For width 10 a source row needs at least 2 bytes, while the bitmap's rows take 4. With
      // row_bytes 2, 2 bytes are copied and the padding keeps its initial value; with row_bytes 8,
      // 4 are copied and the source still advances by 8.
      const size_t from = info->row_bytes > 0 ? size_t(info->row_bytes) : bm.row_bytes();
      if (from < (size_t(info->width) + 7) / 8) return nullptr;
      for (unsigned y = 0; y < bm.height(); ++y)
        std::copy_n(info->bits + y * from, std::min<size_t>(from, bm.row_bytes()), bm.row(y));
    }
    return adopt_bitmap(std::move(bm));
  });
}

int bitmap_describe(const ImgBitmap* bitmap, ImgBitmapInfo* out) {
  ImgBitmap* live = live_bitmap(bitmap);
  if (!live || !out) return 0;
  describe(live->bitmap, *out);
  return 1;
}

long bitmap_get_bits(const ImgBitmap* bitmap, long count, void* out) {
  ImgBitmap* live = live_bitmap(bitmap);
  // Negative counts are refused before the cast to size_t, which would make them enormous.
  if (!live || !out || count <= 0) return 0;
  const auto& bits = live->bitmap.bits();
  const size_t n = std::min(size_t(count), bits.size());
  std::copy_n(bits.begin(), n, static_cast<unsigned char*>(out));
  return long(n);
}

long bitmap_set_bits(ImgBitmap* bitmap, long count, const void* in) {
  ImgBitmap* live = live_bitmap(bitmap);
  if (!live || !in || count <= 0) return 0;
  auto& bits = live->bitmap.bits();
  // A count beyond the bitmap is cut to its size, and a smaller one replaces only the first bytes.
  // The data is in the bitmap's own layout, row padding included.
  const size_t n = std::min(size_t(count), bits.size());
  std::copy_n(static_cast<const unsigned char*>(in), n, bits.begin());
  return long(n);
}

void bitmap_destroy(ImgBitmap* bitmap) { destroy_bitmap(bitmap); }

}  // namespace brivon::imaging::api
