// Small image files for the scheduling tests, written through the image library.
#pragma once

#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/imaging/pixkit.h"

namespace brivon::scheduling::testing {

// One white page of four lines.
inline bool write_image(const std::string& path, int file_type, unsigned width, unsigned compression) {
  ImgFile* img = ImgCreateFile(path.c_str(), file_type);
  if (img == nullptr) return false;
  ImgParams p{};
  p.width = u16(width);
  p.compression = u16(compression);
  p.color_bits = 1;
  p.fill_order = 1;
  p.x_res = 204;
  p.y_res = 196;
  p.res_unit = 2;
  const bool ok = ImgCreatePage(img, &p) == 1;
  std::vector<u8> band((width + 7) / 8 * 4, 0);
  if (ok) ImgWriteBand(img, band.data(), int(width), 4);
  ImgEndPage(img);
  ImgCloseFile(img);
  return ok;
}

}  // namespace brivon::scheduling::testing
