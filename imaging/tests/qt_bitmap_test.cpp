// The QImage view of bitmaps: no copy, the row size Qt needs, white where bits are set.
#include "brivon/imaging/qt_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivon::imaging {
namespace {

TEST(QtBitmap, WrapsTheBitsWithoutCopying) {
  ImgBitmapInfo info{0, 37, 3, 0, 1, 1, nullptr};
  ImgBitmap* bm = ImgBitmapCreate(&info);
  ASSERT_NE(bm, nullptr);
  ImgBitmapInfo d{};
  ASSERT_EQ(ImgBitmapDescribe(bm, &d), 1);
  d.bits[d.row_bytes * 1 + 4] &= 0x7F;  // pixel (32, 1) black
  const QImage wrapped = wrapBitmap(bm);
  ASSERT_FALSE(wrapped.isNull());
  EXPECT_EQ(wrapped.constBits(), d.bits);  // the bitmap's own bits
  EXPECT_EQ(wrapped.bytesPerLine(), d.row_bytes);
  EXPECT_EQ(wrapped.bytesPerLine() % 4, 0);
  EXPECT_EQ(wrapped.width(), 37);
  EXPECT_EQ(wrapped.pixel(32, 1), qRgb(0, 0, 0));
  EXPECT_EQ(wrapped.pixel(31, 1), qRgb(255, 255, 255));
  EXPECT_EQ(wrapped.pixel(36, 2), qRgb(255, 255, 255));

  const QImage copied = copyBitmap(bm);
  EXPECT_NE(copied.constBits(), d.bits);
  EXPECT_EQ(copied, wrapped);
  ImgBitmapDestroy(bm);
  EXPECT_TRUE(wrapBitmap(bm).isNull());  // no longer a bitmap
  EXPECT_EQ(copied.pixel(32, 1), qRgb(0, 0, 0));
}

}  // namespace
}  // namespace brivon::imaging
