#include "api.h"

#include <new>

#include "store.h"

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

}  // namespace

ImgFile* open_file(const char* path, int file_type, int writable, Flavor flavor) {
  if (!path) return nullptr;
  return guarded<ImgFile*>(nullptr, [&]() -> ImgFile* {
    auto r = Image::open(path, int(as16(file_type)), writable != 0, flavor);
    if (!r) return nullptr;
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
    return r && *r ? 1 : 0;
  });
}

int query_params(ImgFile* img, int page, ImgParams* out) {
  Image* im = image(img);
  if (!im || !out) return 0;
  return guarded(0, [&] {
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
  return guarded(0, [&] { return int(im->read_band(buffer, unsigned(max_lines)) & 0xFFFF); });
}

int write_band(ImgFile* img, const unsigned char* buffer, int band_width, int lines) {
  Image* im = image(img);
  if (!im || !buffer || lines <= 0) return lines & 0xFFFF;
  return guarded(0, [&] { return int(im->write_band(buffer, as16(band_width), unsigned(lines)) & 0xFFFF); });
}

int detect_file_type(const char* path, Flavor flavor) {
  if (!path) return 0;
  return guarded(0, [&] {
    auto store = open_disk_store(path, OpenMode::kRead);
    return store ? imaging::detect_file_type(**store, flavor) : 0;
  });
}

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
  return guarded(0, [&] { return im->enum_tags(selector, continue_enum != 0, *out) ? 1 : 0; });
}

}  // namespace brivon::imaging::api
