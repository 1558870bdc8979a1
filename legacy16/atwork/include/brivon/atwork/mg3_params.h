// The page parameters of the MG3 files the provider hands to At Work: fine fax pages, one-dimensional
// coding, least significant bit first.
#pragma once

#include "brivon/imaging/pixkit.h"

namespace brivon::atwork {

inline ImgParams mg3_params() {
  ImgParams p{};
  p.width = 1728;
  p.compression = 2;
  p.color_bits = 1;
  p.fill_order = 2;
  p.x_res = 204;
  p.y_res = 196;
  p.res_unit = 2;
  return p;
}

}  // namespace brivon::atwork
