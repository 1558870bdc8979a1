// The image library's monochrome bitmaps as QImages, for display. Header-only; GUI code only
// (pixkit itself has no Qt).
//
// A bitmap's rows are 32-bit aligned and a set bit is white, so a QImage of Format_Mono with the
// colour table {black, white} can use the bits where they are.
#pragma once

#include <QImage>

#include "brivon/imaging/pixkit.h"

namespace brivon::imaging {

// A QImage over the bitmap's own bits, without copying: valid while the bitmap lives and is not
// turned by ImgRotateBitmap. Drawing into the image changes the bitmap. Null for a handle the
// library does not know.
inline QImage wrapBitmap(const ImgBitmap* bitmap) {
  ImgBitmapInfo info{};
  if (!bitmap || !ImgBitmapDescribe(bitmap, &info) || !info.bits) return QImage();
  // The non-const constructor: a const one would make the image read-only and copy on change.
  QImage image(info.bits, info.width, info.height, info.row_bytes, QImage::Format_Mono);
  image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  return image;
}

// A QImage holding a copy of the bits: independent of the bitmap.
inline QImage copyBitmap(const ImgBitmap* bitmap) { return wrapBitmap(bitmap).copy(); }

}  // namespace brivon::imaging
