/*
 * Gathers the selected page into one buffer of packed 1-bit lines and writes such a buffer as a
 * PNG through libpng. Both functions take the line size from line_bytes(width), so a buffer is
 * only readable with the width it was read with.
 */
#include "export/page_output.h"

#include <png.h>

#include <cstdio>

#include "container.h"

namespace brivon::imaging {

bool read_page(Image& img, std::vector<u8>& bits, unsigned& lines) {
  const unsigned stride = line_bytes(img.params().width);
  std::vector<u8> band(size_t(stride) * 32);
  bits.clear();
  lines = 0;
  // A 70-line page can arrive as 32, 32 and 6 lines; only the n lines delivered are copied, and a
  // band of 0 ends the loop.
  for (unsigned n; (n = img.read_band(band.data(), 32)) > 0; lines += n)
    bits.insert(bits.end(), band.begin(), band.begin() + ptrdiff_t(size_t(n) * stride));
  return !img.page_cut_short();
}

bool write_png(const std::filesystem::path& path, unsigned width, unsigned lines, const std::vector<u8>& bits) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  if (png && info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, f);
    // 1-bit grey: 0 is black, so band lines are complemented.
    png_set_IHDR(png, info, width, lines, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const unsigned stride = line_bytes(width);
    std::vector<u8> row(stride);
    for (unsigned y = 0; y < lines; ++y) {
      for (unsigned i = 0; i < stride; ++i) row[i] = u8(~bits[size_t(y) * stride + i]);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  // The close comes first in the expression so that it also runs after a failed write, and its own
  // error makes the result false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace brivon::imaging
