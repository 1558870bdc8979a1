// Any bytes, opened as every container (and by detection), every page selected and read to its
// end. A damaged file may give errors, never a crash, a hang or a read outside a buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image.h"

using namespace brivon::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<brivon::u8> bytes(data, data + size);
  std::vector<brivon::u8> band(kMaxLineBytes * 2 * 32);
  // Keeps one input quick: damaged pages may claim 65535 lines each.
  unsigned budget = 20000;
  for (int type : {IMG_NONE, IMG_TIFF_II, IMG_DCX, IMG_PCX, IMG_MG3, IMG_BMP, IMG_RAW}) {
    auto img = Image::open_memory(bytes, type, false, type == IMG_MG3 ? Flavor::k16 : Flavor::k32);
    if (!img) continue;
    Image& im = **img;
    for (unsigned page = 0; page < im.page_count() && page < 64 && budget > 0; ++page) {
      auto sel = im.select_page(page);
      if (!sel) continue;
      im.set_flags(im.params().flags ^ (page % 2 ? IMGF_LINE_PAIRS | IMGF_WORD_ROWS : IMGF_INVERT));
      for (unsigned n; budget > 0 && (n = im.read_band(band.data(), 32)) > 0;) budget -= std::min(budget, n);
    }
    if (im.file_type() == IMG_RAW)
      while (im.read_band(band.data(), unsigned(band.size())) > 0) {
      }
  }
  return 0;
}
