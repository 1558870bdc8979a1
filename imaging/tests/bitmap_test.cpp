// Bitmaps: sizes and contents made from pages, quarter and half turns, the isolated-pixel filter,
// saving as pages, and the bitmap object's own operations.
#include <gtest/gtest.h>

#include "bitmap.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

// Owns one handle and destroys it when the scope ends, also when an ASSERT leaves the test early;
// after a refused creation that handle is null. Do not copy it, as both copies would destroy the
// same handle.
struct Bitmap {
  ImgBitmap* bm;
  explicit Bitmap(ImgBitmap* b) : bm(b) {}
  ~Bitmap() { ImgBitmapDestroy(bm); }
};

ImgBitmapInfo describe(const ImgBitmap* bm) {
  ImgBitmapInfo info{};
  EXPECT_EQ(ImgBitmapDescribe(bm, &info), 1);
  return info;
}

// A page with a black 2 × 2 block every 16 pixels and lines.
Page blocks(unsigned width, unsigned lines) {
  Page p = white_page(width, lines);
  // A block that would not fit whole is left out: 40 lines give blocks at 0, 16 and 32, while 33
  // lines give none at 32.
  for (unsigned y = 0; y + 1 < lines; y += 16)
    for (unsigned x = 0; x + 1 < width; x += 16) p.set(x, y), p.set(x + 1, y), p.set(x, y + 1), p.set(x + 1, y + 1);
  return p;
}

struct SizeCase {
  const char* name;
  u32 mode;
  ImgRect rect;
  // A width of 0 stands for a size that must be refused with no bitmap returned; the height is
  // then not looked at.
  int width, height;
};

class BitmapSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BitmapSize, FollowsTheMode) {
  // Written by the first case and shared by the later ones. The lambda returns a value, so it can
  // use EXPECT but not ASSERT.
  static const auto path = [] {
    const auto p = temp_dir() / "page.tif";
    EXPECT_TRUE(write_file(p, IMG_TIFF_II, {blocks(1728, 2200)}, page_params(0, COMP_G4)));
    return p;
  }();
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  ImgBitmapInfo info{};
  Bitmap b(ImgCreateBitmap(img, &GetParam().rect, GetParam().mode, 0, 0, 0, &info));
  // Closed before the checks, so the bitmap has to stand without its file.
  ImgCloseFile(img);
  if (GetParam().width == 0) {
    EXPECT_EQ(b.bm, nullptr);
    return;
  }
  ASSERT_NE(b.bm, nullptr);
  EXPECT_EQ(info.width, GetParam().width);
  EXPECT_EQ(info.height, GetParam().height);
  // Rows fill whole 32-bit words: 864 pixels give 27 words or 108 bytes, and 100 pixels give 4
  // words or 16 bytes.
  EXPECT_EQ(info.row_bytes, (GetParam().width + 31) / 32 * 4);
  EXPECT_EQ(info.planes, 1);
  EXPECT_EQ(info.bits_pixel, 1);
}

// The fit modes take one side from the rectangle and the other from the page's proportions: 442 -
// 10 = 432 wide gives 2200 × 432 / 1728 = 550 lines, and 560 - 10 = 550 lines gives 432 wide. Fit
// width outranks half, and page size outranks quarter. With mode 0 the rectangle counts as it is,
// right and bottom edges excluded, and an empty, inverted or 40000 pixel wide one is refused.
INSTANTIATE_TEST_SUITE_P(
    Create, BitmapSize,
    ::testing::Values(SizeCase{"Half", IMGBM_HALF, {0, 0, 0, 0}, 864, 1100},  // row size 108
                      SizeCase{"FitWidth", IMGBM_FIT_WIDTH | IMGBM_HALF, {10, 0, 442, 5}, 432, 550},
                      SizeCase{"FitHeight", IMGBM_FIT_HEIGHT, {0, 10, 5, 560}, 432, 550},
                      SizeCase{"PageSize", IMGBM_PAGE_SIZE | IMGBM_QUARTER, {0, 0, 0, 0}, 1728, 2200},
                      SizeCase{"Quarter", IMGBM_QUARTER, {0, 0, 0, 0}, 432, 550},
                      SizeCase{"Rectangle", 0, {5, 5, 105, 55}, 100, 50},
                      SizeCase{"EmptyRectangle", 0, {5, 5, 5, 55}, 0, 0},
                      SizeCase{"InvertedRectangle", 0, {5, 55, 105, 5}, 0, 0},
                      SizeCase{"HugeRectangle", 0, {0, 0, 40000, 10}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes rows from the top and pixels from the high bit: x = 10 is mask 0x20 in byte 1 of its row.
// A set bit is white, the reverse of a Page.
bool bitmap_white(const ImgBitmapInfo& info, int x, int y) {
  return info.bits[size_t(y) * size_t(info.row_bytes) + size_t(x) / 8] & (0x80 >> (x % 8));
}

TEST(BitmapCreate, BitsAreTheComplementedPageAndHalvesOrRows) {
  const auto dir = temp_dir();
  const Page page = blocks(100, 40);
  ASSERT_TRUE(write_file(dir / "p.tif", IMG_TIFF_II, {page}, page_params(0, COMP_G4)));
  ImgFile* img = ImgOpenFile((dir / "p.tif").c_str(), 0, 0);
  ImgBitmapInfo full{}, half{}, turned{};
  Bitmap a(ImgCreateBitmap(img, nullptr, IMGBM_PAGE_SIZE, 0, 0, 0, &full));
  Bitmap b(ImgCreateBitmap(img, nullptr, IMGBM_HALF, 0, 0, 0, &half));
  // The last argument, 1, asks for the quarter turn checked below, where (16, 0) must arrive at
  // (39, 16).
  Bitmap c(ImgCreateBitmap(img, nullptr, IMGBM_PAGE_SIZE, 0, 0, 1, &turned));
  ImgCloseFile(img);
  ASSERT_TRUE(a.bm && b.bm && c.bm);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) {
      const bool black = page.line(unsigned(y))[x / 8] & (0x80 >> (x % 8));
      ASSERT_EQ(bitmap_white(full, x, y), !black) << x << "," << y;
      ASSERT_EQ(bitmap_white(turned, 39 - y, x), !black) << x << "," << y;  // a quarter turn clockwise
      // Each 2 × 2 block at a multiple of 16 shrinks to one black pixel at a multiple of 8: the
      // block at (96, 32) becomes (48, 16).
      if (x < 50 && y < 20) {
        ASSERT_EQ(bitmap_white(half, x, y), !(x % 8 == 0 && y % 8 == 0)) << x << "," << y;
      }
    }
  EXPECT_EQ(turned.width, 40);
  EXPECT_EQ(turned.height, 100);
}

TEST(BitmapCreate, CachedBitsStayUntilAnotherPageIsSelected) {
  const auto dir = temp_dir();
  ASSERT_TRUE(write_file(dir / "p.tif", IMG_TIFF_II, {blocks(64, 32), blocks(32, 16)}, page_params(0, COMP_G4)));
  auto img = Image::open((dir / "p.tif").string(), 0, false);
  ASSERT_TRUE(img);
  auto bm = create_bitmap(**img, ImgRect{}, IMGBM_PAGE_SIZE | IMGBM_CACHE, 0);
  ASSERT_TRUE(bm);
  ASSERT_NE((*img)->cached_page_bits(), nullptr);
  auto again = create_bitmap(**img, ImgRect{}, IMGBM_HALF, 0);  // from the cache: the page was read whole
  ASSERT_TRUE(again);
  EXPECT_EQ(again->width(), 32u);
  EXPECT_FALSE(again->white(0, 0));
  // Selecting the other page must drop the cache, or later bitmaps would show the first page's
  // pixels.
  ASSERT_TRUE((*img)->select_page(1));
  EXPECT_EQ((*img)->cached_page_bits(), nullptr);
  EXPECT_FALSE(create_bitmap(**img, ImgRect{0, 0, 0, 0}, 0, 0));  // a failed bitmap drops no cache it has not
}

// ---- Turns

MonoBitmap random_bitmap(unsigned w, unsigned h, unsigned seed) {
  const Page p = random_page(w, h, seed);
  // Filled with ones first, so the bits behind the width in a row's last byte stay set, as a half
  // turn leaves them too.
  MonoBitmap bm(w, h, 0xFF);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) bm.set_white(x, y, !(p.line(y)[x / 8] & (0x80 >> (x % 8))));
  return bm;
}

// Compares pixels inside the width only; the padding bits behind it may differ.
bool same_pixels(const MonoBitmap& a, const MonoBitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (unsigned y = 0; y < a.height(); ++y)
    for (unsigned x = 0; x < a.width(); ++x)
      if (a.white(x, y) != b.white(x, y)) return false;
  return true;
}

TEST(BitmapTurn, FourQuarterTurnsGiveTheOriginal) {
  for (auto [w, h] : {std::pair{13u, 7u}, {64u, 3u}, {1u, 40u}, {100u, 33u}}) {
    const MonoBitmap bm = random_bitmap(w, h, w * h);
    for (Turn t : {Turn::kClockwise, Turn::kCounterClockwise}) {
      MonoBitmap r = bm;
      for (int i = 0; i < 4; ++i) r = turned(r, t);
      EXPECT_TRUE(same_pixels(r, bm)) << w << "x" << h;
    }
    EXPECT_TRUE(same_pixels(turned(turned(bm, Turn::kClockwise), Turn::kCounterClockwise), bm));
    EXPECT_TRUE(same_pixels(turned(turned(bm, Turn::kHalf), Turn::kHalf), bm));
    // None of these checks can tell clockwise from counter-clockwise, since swapping the two would
    // pass them as well; the next test fixes the directions.
    EXPECT_TRUE(same_pixels(turned(turned(bm, Turn::kClockwise), Turn::kClockwise), turned(bm, Turn::kHalf)));
  }
}

TEST(BitmapTurn, PixelsGoWhereTheMappingSays) {
  MonoBitmap bm(10, 3);
  bm.set_white(0, 0, false);
  const MonoBitmap cw = turned(bm, Turn::kClockwise), ccw = turned(bm, Turn::kCounterClockwise),
                   half = turned(bm, Turn::kHalf);
  EXPECT_FALSE(cw.white(2, 0));   // (0, 0) -> (H - 1 - y, x)
  EXPECT_FALSE(ccw.white(0, 9));  // (0, 0) -> (y, W - 1 - x)
  EXPECT_FALSE(half.white(9, 2)); // column 0 to column 9, also when the width is not a multiple of 8
  EXPECT_EQ(half.row(0)[1] & 0x3F, 0x3F);  // bits beyond the width are set
}

struct TurnCase {
  int current, wanted;
  Turn turn;
};

// From orientations 0 to 3 the turn follows wanted minus current, modulo 4: 1 is clockwise, 2
// half, 3 counter-clockwise, so 3 to 0 is -3, which counts as 1. The values 4, 5 and 6 do not
// follow that rule: 5 to 5 still gives a counter-clockwise turn, not none. 7 is refused.
TEST(BitmapTurn, OrientationsChooseTheTurn) {
  const TurnCase cases[] = {{0, 1, Turn::kClockwise},        {1, 0, Turn::kCounterClockwise},
                            {0, 3, Turn::kCounterClockwise}, {3, 0, Turn::kClockwise},
                            {1, 2, Turn::kClockwise},        {1, 3, Turn::kHalf},
                            {2, 0, Turn::kHalf},             {2, 2, Turn::kNone},
                            {4, 0, Turn::kClockwise},        {5, 5, Turn::kCounterClockwise},
                            {6, 1, Turn::kHalf}};
  for (const TurnCase& c : cases) {
    auto t = turn_between(c.current, c.wanted);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, c.turn) << c.current << " -> " << c.wanted;
  }
  EXPECT_FALSE(turn_between(7, 0));
}

TEST(BitmapTurn, RotateBitmapReportsItsStatus) {
  // With a row size of 0 and no bits, the create call works out the row size itself and starts
  // with a white bitmap.
  ImgBitmapInfo want{0, 30, 5, 0, 1, 1, nullptr};
  ImgBitmap* bm = ImgBitmapCreate(&want);
  ASSERT_NE(bm, nullptr);
  int status = -1;
  // The turn hands back a handle that takes the place of the one passed in, so no Bitmap holder is
  // used here: it would keep the first one.
  bm = ImgRotateBitmap(bm, 0, 1, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(describe(bm).width, 5);
  EXPECT_EQ(describe(bm).height, 30);
  // A refused turn gives the same handle back, still alive, so it still has to be destroyed.
  EXPECT_EQ(ImgRotateBitmap(bm, 7, 0, &status), bm);
  EXPECT_EQ(status, IMGERR_PARAM);
  ImgBitmapDestroy(bm);
  EXPECT_EQ(ImgRotateBitmap(bm, 0, 1, &status), bm);  // a destroyed handle is not a bitmap
  EXPECT_EQ(status, IMGERR_NOT_BITMAP);
  EXPECT_EQ(ImgFilterBitmap(bm, 0), IMGERR_NOT_BITMAP);
  EXPECT_EQ(ImgBitmapDescribe(bm, &want), 0);
}

// ---- The filter

struct FilterCase {
  const char* name;
  unsigned w, h;
  std::vector<std::pair<unsigned, unsigned>> black;
  // Pixels still black afterwards; one listed in black but not here must have turned white.
  std::vector<std::pair<unsigned, unsigned>> stay;
};

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, RemovesIsolatedPixelsOnly) {
  const FilterCase& c = GetParam();
  MonoBitmap bm(c.w, c.h);
  for (auto [x, y] : c.black) bm.set_white(x, y, false);
  filter_bitmap(bm);
  MonoBitmap want(c.w, c.h);
  for (auto [x, y] : c.stay) want.set_white(x, y, false);
  EXPECT_TRUE(same_pixels(bm, want));
}

// A black pixel directly beside or above another keeps it, but one touching by a corner does not:
// (1, 1) and (2, 2) both go. Lone pixels in the first or last row or column stay, as Edges shows,
// and with two rows both rows are such borders.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, Filter,
    ::testing::Values(FilterCase{"LonePixel", 5, 5, {{2, 2}}, {}},
                      FilterCase{"Pair", 5, 5, {{2, 2}, {3, 2}}, {{2, 2}, {3, 2}}},
                      FilterCase{"DiagonalNeighboursDoNotCount", 5, 5, {{1, 1}, {2, 2}}, {}},
                      FilterCase{"Edges", 5, 5, {{0, 2}, {4, 2}, {2, 0}, {2, 4}}, {{0, 2}, {4, 2}, {2, 0}, {2, 4}}},
                      FilterCase{"TwoRowsOnly", 5, 2, {{2, 0}, {2, 1}}, {{2, 0}, {2, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Saving

TEST(BitmapSave, PcxPagesStoreTheBitmapsBits) {
  const auto dir = temp_dir();
  const MonoBitmap src = random_bitmap(40, 6, 3);
  ImgBitmapInfo in{0, 40, 6, int32_t(src.row_bytes()), 1, 1, const_cast<u8*>(src.bits().data())};
  Bitmap b(ImgBitmapCreate(&in));
  ASSERT_NE(b.bm, nullptr);
  ImgParams p = page_params(0, COMP_PCX_FILE);
  ASSERT_EQ(ImgSaveBitmap(b.bm, 0, (dir / "b.pcx").c_str(), IMG_PCX, &p), 0);
  // The call writes the width and the invert flag into the caller's parameters, so p is filled
  // anew before the next save.
  EXPECT_EQ(p.width, 40);
  EXPECT_EQ(p.flags & IMGF_INVERT, IMGF_INVERT);
  // PCX stores 1 for white, as the bitmap does: the run-length data decodes to its rows.
  const auto pages = read_file(dir / "b.pcx");
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].lines, 6u);
  for (unsigned y = 0; y < 6; ++y)
    for (unsigned x = 0; x < 40; ++x)
      ASSERT_EQ(!(pages[0].line(y)[x / 8] & (0x80 >> (x % 8))), src.white(x, y)) << x << "," << y;

  p = page_params(0, COMP_PCX);  // not a TIFF coding
  EXPECT_EQ(ImgSaveBitmap(b.bm, 0, (dir / "b.tif").c_str(), IMG_TIFF_II, &p), IMGERR_PARAM);
  // The missing directory is reported even though p was built with a coding that TIFF refuses.
  EXPECT_EQ(ImgSaveBitmap(b.bm, 0, (dir / "no/b.tif").c_str(), IMG_TIFF_II, &p), IMGERR_CREATE);
}

TEST(BitmapObject, BitsInAndOut) {
  ImgBitmapInfo info{0, 20, 2, 0, 1, 1, nullptr};
  Bitmap b(ImgBitmapCreate(&info));
  ASSERT_NE(b.bm, nullptr);
  const ImgBitmapInfo d = describe(b.bm);
  EXPECT_EQ(d.row_bytes, 4);
  Bytes bits(100, 0);
  EXPECT_EQ(ImgBitmapGetBits(b.bm, 3, bits.data()), 3);
  // The return value is the number of bytes copied, limited to what the bitmap holds: two rows of
  // 4 bytes make 8.
  EXPECT_EQ(ImgBitmapGetBits(b.bm, 100, bits.data()), 8);
  EXPECT_EQ(Bytes(bits.begin(), bits.begin() + 8), Bytes(8, 0xFF));  // white
  const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(ImgBitmapSetBits(b.bm, long(in.size()), in.data()), 8);
  // d was taken before the bits were set, so its pointer must lead to the bitmap's live store and
  // not to a copy.
  EXPECT_EQ(d.bits[7], 8);
  info.width = 0;
  EXPECT_EQ(ImgBitmapCreate(&info), nullptr);
  info.width = 20;
  info.bits = bits.data();
  info.row_bytes = 2;  // rows shorter than the width
  EXPECT_EQ(ImgBitmapCreate(&info), nullptr);
}

}  // namespace
}  // namespace brivon::imaging::testing
