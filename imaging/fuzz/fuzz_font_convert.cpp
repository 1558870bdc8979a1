// Any bytes as a bitmap font, then a line and a short text drawn with it. Input: three control
// bytes (compression and flags, width, fill order and y resolution), a text length byte, the
// text, then the font file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "font.h"
#include "image.h"
#include "store.h"
#include "text_fax.h"

using namespace brivon::imaging;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const unsigned kComps[] = {COMP_NONE, COMP_MH, COMP_G3, COMP_G4, COMP_RLE4, COMP_RLE8, COMP_PCX, 7, 9};
  ImgParams p{};
  p.compression = uint16_t(kComps[data[0] % 9]);
  p.flags = uint16_t(((data[0] >> 4) & 1 ? IMGF_2D : 0) | ((data[0] >> 5) & 1 ? IMGF_EOL_ALIGN : 0) |
                     ((data[0] >> 6) & 1 ? IMGF_RESOLUTION : 0) | ((data[0] >> 7) & 1 ? IMGF_INVERT : 0) |
                     ((data[2] >> 2) & 1 ? IMGF_LINE_PAIRS : 0));
  // Narrow pages, the fax widths and the limit.
  const unsigned w = data[1];
  p.width = uint16_t(w == 255 ? 2560 : w == 254 ? 1728 : w == 253 ? 2561 : w);
  p.fill_order = uint16_t(data[2] & 1 ? 2 : 1);
  p.y_res = uint16_t(data[2] & 2 ? 98 : 196);
  const size_t text_len = std::min<size_t>(data[3], size - 4);
  const std::string text(reinterpret_cast<const char*>(data + 4), text_len);
  auto font = parse_font({data + 4 + text_len, size - 4 - text_len});
  if (!font) return 0;

  std::vector<brivon::u8> out(1 << 16);
  (void)convert_line(text, p, *font, out);

  // The text as a file of pages, coded the way the compression asks when a TIFF takes it.
  if (p.compression < COMP_NONE || p.compression > COMP_G4) p.compression = COMP_G4;
  auto dst = Image::create_memory(IMG_TIFF_II);
  if (!dst) return 0;
  const auto store = make_memory_store(std::vector<brivon::u8>(text.begin(), text.end()), false);
  (void)convert_text(*store, **dst, *font, p, nullptr);
  return 0;
}
