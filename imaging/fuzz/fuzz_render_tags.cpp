// Any bytes as an image file whose text tags are drawn into its first page (ImgRenderFile without
// files): page 0 read whole, every tag expanded and drawn, the page written to a new file.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "font.h"
#include "image.h"
#include "render.h"

using namespace brivon::imaging;

namespace {

// An 8 × 10 font of solid glyphs for codes 32 to 255.
BitmapFont box_font() {
  BitmapFont f;
  f.first = 32;
  f.last = 255;
  f.width = 8;
  f.height = 10;
  f.glyphs.assign(size_t(f.last - f.first + 1) * f.height, 0xFF);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const BitmapFont font = box_font();
  auto img = Image::open_memory(std::vector<brivon::u8>(data, data + size), IMG_NONE, false);
  if (!img) return 0;
  ImgParams given{};
  given.compression = COMP_G4;
  given.fill_order = 1;
  // Both modes: full lines, and line pairs with half-height text.
  given.flags = size % 2 ? IMGF_RESOLUTION : 0;
  given.y_res = 98;
  ImgStampInfo info{};
  info.p_number = 3;
  std::tm now{};
  now.tm_hour = 13;
  auto page = render_page(**img, font, given, info, now);
  if (!page) return 0;
  auto dst = Image::create_memory(IMG_TIFF_II);
  if (dst) (void)write_rendered(**dst, *page);
  return 0;
}
