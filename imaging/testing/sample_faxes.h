// Small fax image files for the tests and benchmarks that view, print, save or fetch faxes:
// pages of 1728 pixels with a black band at the top (a quarter of the page) and a black square
// in the lower right corner, so that proportions and orientation can be seen and checked.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "brivon/imaging/pixkit.h"

namespace brivon::testing {

struct SampleFax {
  int pages = 3;
  int y_res = 196;         // 196 fine, 98 standard
  int file_type = IMG_TIFF_II;
  int compression = COMP_G4;
};

// The number of lines of an 11-inch page at the resolution.
inline int sample_lines(int y_res) { return y_res > 100 ? 2156 : 1078; }

inline bool write_sample_fax(const std::string& path, const SampleFax& s = {}) {
  ImgFile* f = ImgCreateFile(path.c_str(), s.file_type);
  if (!f) return false;
  const int lines = sample_lines(s.y_res);
  std::vector<unsigned char> line(216);
  for (int p = 0; p < s.pages; ++p) {
    ImgParams params{};
    params.width = 1728;
    params.compression = uint16_t(s.compression);
    params.color_bits = 1;
    params.fill_order = 1;
    params.x_res = 204;
    params.y_res = uint16_t(s.y_res);
    params.res_unit = 2;
    if (!ImgCreatePage(f, &params)) {
      ImgCloseFile(f);
      return false;
    }
    for (int y = 0; y < lines; ++y) {
      std::fill(line.begin(), line.end(), y < lines / 4 ? 0xFF : 0x00);
      // Page p + 1 has p + 1 marks below the band, one inch apart, so pages can be told apart.
      if (y >= lines / 4 && y < lines - lines / 8) {
        const int inch = s.y_res;
        const int row = (y - lines / 4) / inch;
        if (row < p + 1 && (y - lines / 4) % inch < inch / 2) std::fill(line.begin() + 10, line.begin() + 30, 0xFF);
      }
      if (y >= lines - lines / 8) std::fill(line.begin() + 180, line.end(), 0xFF);
      ImgWriteBand(f, line.data(), 1728, 1);
    }
    ImgEndPage(f);
  }
  ImgCloseFile(f);
  return true;
}

}  // namespace brivon::testing
