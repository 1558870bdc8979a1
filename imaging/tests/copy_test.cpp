// ImgStretchBlt's stepping, and ImgCopyFile over containers, codings, resolution changes and
// width scaling, against pages computed here pixel by pixel.
#include <cstring>

#include <gtest/gtest.h>

#include "support.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

// ---- ImgStretchBlt

struct StretchCase {
  const char* name;
  int sw, sh;
  Bytes src;
  int dw, dh, mode;
  Bytes want;
};

class Stretch : public ::testing::TestWithParam<StretchCase> {};

TEST_P(Stretch, ScalesByTheErrorTerms) {
  const StretchCase& c = GetParam();
  // The fill shows whether a refused call wrote anything: those cases want 0xA5 back untouched.
  Bytes dst(c.want.size(), 0xA5);
  ImgStretchBlt(dst.data(), c.dw, c.dh, c.src.data(), c.sw, c.sh, c.mode);
  EXPECT_EQ(dst, c.want);
}

// Reducing 0x81 to four pixels ORs the pairs 10 00 00 01 into 1001, or 0x90; enlarging 0x90
// repeats pixels into 11000011, or 0xC3. Mode 1 ORs the rows that fall together, while mode 0
// takes the first of each pair, so the 0xFF row is lost. Doubling two rows gives white, row 0, row
// 1, row 1, but two rows to three start with row 0 at once. Reducing 9 pixels to 2 loses the black
// ninth one.
INSTANTIATE_TEST_SUITE_P(
    Blt, Stretch,
    ::testing::Values(
        StretchCase{"ReduceOrsPixels", 8, 1, {0x81}, 4, 1, 0, {0x90}},
        StretchCase{"EnlargeRepeatsPixels", 4, 1, {0x90}, 8, 1, 0, {0xC3}},
        StretchCase{"HalveRowsOred", 8, 4, {0x00, 0xFF, 0x00, 0x00}, 8, 2, 1, {0xFF, 0x00}},
        StretchCase{"HalveRowsSampled", 8, 4, {0x00, 0xFF, 0x00, 0x00}, 8, 2, 0, {0x00, 0x00}},
        StretchCase{"DoubleRowsStartWhite", 8, 2, {0xF0, 0x0F}, 8, 4, 0, {0x00, 0xF0, 0x0F, 0x0F}},
        StretchCase{"TwoRowsToThree", 8, 2, {0xF0, 0x0F}, 8, 3, 0, {0xF0, 0x0F, 0x0F}},
        StretchCase{"ReduceBelowHalfDropsTheLastPixels", 9, 1, {0x00, 0x80}, 2, 1, 0, {0x00}},
        StretchCase{"ZeroSourceWidthIsRefused", 0, 1, {0xFF}, 8, 1, 0, {0xA5}},
        StretchCase{"ZeroSourceHeightIsRefused", 8, 0, {0xFF}, 8, 1, 0, {0xA5}},
        StretchCase{"NegativeSizeIsRefused", 8, 1, {0xFF}, -8, 1, 0, {0xA5}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The copy matrix

struct Target {
  const char* name;
  int type;
  unsigned comp;
  unsigned flags;
};

// Fine pages have a y_res of 196 and normal ones 98. Fine to normal ORs line pairs into one,
// normal to fine writes each line twice.
enum class Vertical { kNone, kFineToNormal, kNormalToFine };
enum class Fit { kNone, kHalve, kDouble };

struct CopyCase {
  std::string name;
  Target target;
  Vertical vertical;
  Fit fit;
};

bool pixel(const Page& p, unsigned x, unsigned y) { return p.line(y)[x / 8] & (0x80 >> (x % 8)); }

// What the copy must make of a page: lines as read (pairs ORed for fine to normal), each band of
// 32 scaled on its own lines, then written (twice each for normal to fine).
Page expected(const Page& src, Vertical v, Fit fit) {
  // The order matters: lines are merged before the bands are cut and doubled after the scaling. 33
  // lines merged to 17 are scaled as one band of 17, not as bands of 32 and 1.
  Page read = src;
  if (v == Vertical::kFineToNormal) {
    // Rounds up so that an odd last line is kept: 33 lines give 17, the last one ORed with
    // nothing.
    read = white_page(src.width, (src.lines + 1) / 2);
    for (unsigned y = 0; y < read.lines; ++y)
      for (unsigned i = 0; i < src.stride(); ++i)
        read.line(y)[i] = src.line(2 * y)[i] | (2 * y + 1 < src.lines ? src.line(2 * y + 1)[i] : 0);
  }
  Page scaled = read;
  if (fit != Fit::kNone) {
    const unsigned nw = fit == Fit::kHalve ? read.width / 2 : read.width * 2;
    scaled = white_page(nw, 0);
    // Scaling starts afresh in each band, so 70 lines go as 32, 32 and 6 and halve to 16 + 16 + 3
    // = 35.
    for (unsigned band = 0; band < read.lines; band += 32) {
      const unsigned n = std::min(32u, read.lines - band);
      // A band of one line still halves to one line, so 33 lines give 16 + 1 = 17. Longer odd
      // bands lose their last line: 3 lines give 1.
      const unsigned out = fit == Fit::kHalve ? std::max(1u, n / 2) : 2 * n;
      Page b = white_page(nw, out);
      for (unsigned r = 0; r < out; ++r)
        for (unsigned x = 0; x < nw; ++x) {
          // Halving ORs pixel pairs and samples the first row of a pair; doubling repeats pixels,
          // leaves the band's first row white and repeats every row but the first.
          const bool black = fit == Fit::kHalve
                                 ? pixel(read, 2 * x, band + 2 * r) || pixel(read, 2 * x + 1, band + 2 * r)
                                 : r > 0 && pixel(read, x / 2, band + r / 2);
          if (black) b.set(x, r);
        }
      scaled.bits.insert(scaled.bits.end(), b.bits.begin(), b.bits.end());
      scaled.lines += out;
    }
  }
  if (v != Vertical::kNormalToFine) return scaled;
  Page doubled = white_page(scaled.width, 2 * scaled.lines);
  // The white row that starts each doubled band is repeated here too, so after both steps such a
  // band begins with two white lines.
  for (unsigned y = 0; y < doubled.lines; ++y) std::memcpy(doubled.line(y), scaled.line(y / 2), scaled.stride());
  return doubled;
}

// Ten targets, three vertical changes and three fits make 90 cases; the two MG3 targets skip
// halving, which leaves 84. The name parts use letters, digits and underscores, as googletest
// requires of test names.
std::vector<CopyCase> copy_cases() {
  const Target targets[] = {
      {"TiffNone", IMG_TIFF_II, COMP_NONE, 0}, {"TiffMH", IMG_TIFF_II, COMP_MH, 0},
      {"TiffG3", IMG_TIFF_II, COMP_G3, 0},     {"TiffG3_2D", IMG_TIFF_II, COMP_G3, IMGF_2D},
      {"TiffG4", IMG_TIFF_II, COMP_G4, 0},     {"TiffMM_G4", IMG_TIFF_MM, COMP_G4, 0},
      {"Dcx", IMG_DCX, COMP_PCX, 0},           {"Pcx", IMG_PCX, COMP_PCX_FILE, 0},
      {"Mg3_G3", IMG_MG3, COMP_G3, 0},         {"Mg3_G4", IMG_MG3, COMP_G4, 0}};
  const std::pair<Vertical, const char*> verticals[] = {
      {Vertical::kNone, "Same"}, {Vertical::kFineToNormal, "FineToNormal"}, {Vertical::kNormalToFine, "NormalToFine"}};
  const std::pair<Fit, const char*> fits[] = {{Fit::kNone, ""}, {Fit::kHalve, "_Halve"}, {Fit::kDouble, "_Double"}};
  std::vector<CopyCase> out;
  for (const Target& t : targets)
    for (auto [v, vn] : verticals)
      for (auto [f, fname] : fits) {
        if (t.type == IMG_MG3 && f == Fit::kHalve) continue;  // MG3 pages are 1728 pixels wide
        out.push_back({std::string(t.name) + "_" + vn + fname, t, v, f});
      }
  return out;
}

class CopyMatrix : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyMatrix, PagesArriveAsComputed) {
  const CopyCase& c = GetParam();
  const auto dir = temp_dir();
  // Doubling starts at 864 so that the result is 1728 wide, the width MG3 pages need.
  const unsigned sw = c.fit == Fit::kDouble ? 864 : 1728;
  // 70 lines end in a band of 6 and 33 lines in a band of 1, so both pages test a short last band.
  const std::vector<Page> pages = {random_page(sw, 70, 11), random_page(sw, 33, 12)};
  ImgParams sp = page_params(0, COMP_G4);
  sp.y_res = c.vertical == Vertical::kNormalToFine ? 98 : 196;
  ASSERT_TRUE(write_file(dir / "src.tif", IMG_TIFF_II, pages, sp));

  ImgParams p{};
  p.compression = u16(c.target.comp);
  p.fill_order = c.target.type == IMG_MG3 ? 2 : 1;
  p.res_unit = 2;
  p.flags = u16(c.target.flags);
  // The new width scales the page only together with IMGF_FIT_WIDTH; alone it would cut or pad the
  // lines.
  if (c.fit != Fit::kNone) p.width = u16(c.fit == Fit::kHalve ? sw / 2 : sw * 2), p.flags |= IMGF_FIT_WIDTH;
  if (c.vertical != Vertical::kNone) {
    p.flags |= IMGF_RESOLUTION;
    p.y_res = c.vertical == Vertical::kFineToNormal ? 98 : 196;
  }
  // The MG3 target is given its start beforehand, and the copied pages go behind it.
  if (c.target.type == IMG_MG3) write_bytes(dir / "out", mg3_start());
  ASSERT_EQ(ImgCopyFile((dir / "out").c_str(), (dir / "src.tif").c_str(), c.target.type, &p, nullptr), 0);

  const std::vector<Page> back = read_file(dir / "out");
  const size_t want_pages = c.target.type == IMG_PCX ? 1 : 2;  // a PCX file keeps the first page
  ASSERT_EQ(back.size(), want_pages);
  for (size_t i = 0; i < want_pages; ++i) {
    const Page want = expected(pages[i], c.vertical, c.fit);
    EXPECT_EQ(back[i].width, want.width) << "page " << i;
    EXPECT_EQ(back[i].lines, want.lines) << "page " << i;
    EXPECT_TRUE(back[i] == want) << "page " << i << " differs";
  }
  ImgFile* img = ImgOpenFile((dir / "out").c_str(), 0, 0);
  ImgParams q{};
  ASSERT_EQ(ImgQueryParams(img, 0, &q), 1);
  // Unchanged copies keep the source's 196 and normal to fine must record its new 196, so 98 is
  // left for the reducing cases.
  EXPECT_EQ(q.y_res, c.vertical == Vertical::kFineToNormal ? 98 : 196);
  ImgCloseFile(img);
}

INSTANTIATE_TEST_SUITE_P(All, CopyMatrix, ::testing::ValuesIn(copy_cases()),
                         [](const auto& info) { return info.param.name; });

// ---- Copy behaviour

std::vector<std::pair<u32, u32>>* progress = nullptr;
// The callback gets two numbers and no pointer of the caller's, so it reaches the test's list
// through the progress variable, which has to be set before the copy starts.
int note(u32 a, u32 b) {
  progress->emplace_back(a, b);
  return 1;
}

TEST(Copy, ThreePageG4ToDcxReportsEveryBand) {
  const auto dir = temp_dir();
  const std::vector<Page> pages = {random_page(1728, 40, 1), random_page(1000, 5, 2), random_page(2560, 64, 3)};
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, pages, page_params(0, COMP_G4)));
  ImgParams p{};
  p.compression = COMP_PCX;
  p.fill_order = 1;
  p.res_unit = 2;
  std::vector<std::pair<u32, u32>> calls;
  progress = &calls;
  ASSERT_EQ(ImgCopyFile((dir / "out.dcx").c_str(), (dir / "in.tif").c_str(), IMG_DCX, &p, note), 0);
  // The list is local to this test, so the shared pointer must not go on pointing at it.
  progress = nullptr;
  EXPECT_EQ(read_file(dir / "out.dcx"), pages);
  // The first number holds the page count above the page index, the second the page's lines above
  // the lines done so far. A page of 40 lines reports 32 and then 40; one of 64 reports 32 and 64,
  // with no extra call at the end.
  const std::vector<std::pair<u32, u32>> want = {{0x30000, 40 << 16 | 32}, {0x30000, 40 << 16 | 40},
                                                 {0x30001, 5 << 16 | 5},   {0x30002, 64 << 16 | 32},
                                                 {0x30002, 64 << 16 | 64}};
  EXPECT_EQ(calls, want);
}

TEST(Copy, ResolutionsWithin20AreLeftAlone) {
  const auto dir = temp_dir();
  const Page page = random_page(200, 9, 4);
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {page}, page_params(0, COMP_G4)));
  ImgParams p = page_params(0, COMP_MH);
  p.flags = IMGF_RESOLUTION;
  // This value is recorded in the copy, but the lines must come through neither merged nor
  // repeated.
  p.y_res = 204;
  p.x_res = 0;  // kept from the source
  p.res_unit = 0;
  ASSERT_EQ(ImgCopyFile((dir / "out.tif").c_str(), (dir / "in.tif").c_str(), IMG_TIFF_II, &p, nullptr), 0);
  EXPECT_EQ(read_file(dir / "out.tif"), std::vector<Page>{page});
  ImgFile* img = ImgOpenFile((dir / "out.tif").c_str(), 0, 0);
  ImgParams q{};
  ASSERT_EQ(ImgQueryParams(img, 0, &q), 1);
  EXPECT_EQ(q.y_res, 204);
  EXPECT_EQ(q.x_res, 204);
  EXPECT_EQ(q.res_unit, 1);  // 0 becomes 1
  ImgCloseFile(img);
}

TEST(Copy, AGivenWidthWithoutFitWidthCutsOrPadsLines) {
  const auto dir = temp_dir();
  Page page = white_page(16, 2);
  for (unsigned x = 0; x < 16; ++x) page.set(x, 0);
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {page}, page_params(0, COMP_G4)));
  // Without IMGF_FIT_WIDTH the 16 black pixels are cut to 12, giving 0xFF 0xF0: the bits behind
  // the new width are cleared and a row still takes two bytes.
  ImgParams p = page_params(12, COMP_G4);
  ASSERT_EQ(ImgCopyFile((dir / "out.tif").c_str(), (dir / "in.tif").c_str(), IMG_TIFF_II, &p, nullptr), 0);
  const auto back = read_file(dir / "out.tif");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].width, 12u);
  EXPECT_EQ(back[0].bits, (Bytes{0xFF, 0xF0, 0x00, 0x00}));
}

TEST(Copy, TextSourcesNeedAFontName) {
  const auto dir = temp_dir();
  write_bytes(dir / "note.txt", {'H', 'i', '\n'});
  ImgParams p = page_params(1728, COMP_G4);
  EXPECT_EQ(ImgCopyFile((dir / "a.tif").c_str(), (dir / "note.txt").c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_OPEN);
  std::strcpy(p.font_file, "cour12.fnt");
  ASSERT_EQ(ImgCopyFile((dir / "b.tif").c_str(), (dir / "note.txt").c_str(), IMG_TIFF_II, &p, nullptr), 0);
  const auto back = read_file(dir / "b.tif");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].lines, 48u);  // the blank row and one text row of the default font

  // A damaged image is not taken for text.
  ASSERT_TRUE(write_file(dir / "bad.tif", IMG_TIFF_II, {random_page(100, 4, 1)}, page_params(0, COMP_G4)));
  auto bytes = read_bytes(dir / "bad.tif");
  // Position 4 of the header holds the offset of the first IFD. As p names a font by now, a file
  // taken for text would copy without an error, so IMGERR_OPEN shows that it was refused as an
  // image.
  put_u32le(bytes, 4, 0x7FFFFFF0);  // first IFD far behind the end
  write_bytes(dir / "bad.tif", bytes);
  EXPECT_EQ(ImgCopyFile((dir / "c.tif").c_str(), (dir / "bad.tif").c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_OPEN);
}

TEST(Copy, Refusals) {
  const auto dir = temp_dir();
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {random_page(2560, 40, 1)}, page_params(0, COMP_G4)));
  const auto in = (dir / "in.tif");
  ImgParams p = page_params(0, COMP_G4);
  p.compression = 0;
  EXPECT_EQ(ImgCopyFile((dir / "a.tif").c_str(), in.c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_PARAM);
  p.compression = COMP_PCX;  // not a TIFF coding
  EXPECT_EQ(ImgCopyFile((dir / "a.tif").c_str(), in.c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_PARAM);
  p.compression = COMP_G4;
  p.width = 10;  // 10 × 32 / 2560: no lines per band
  p.flags = IMGF_FIT_WIDTH;
  EXPECT_EQ(ImgCopyFile((dir / "a.tif").c_str(), in.c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_PARAM);
  // Set back so that the refusals below come from the files and not from the parameters.
  p.width = 0;
  p.flags = 0;
  EXPECT_EQ(ImgCopyFile(in.c_str(), in.c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_CREATE);  // onto itself
  // The target is the source here, so the refusal has to come before the target is emptied: the
  // page must still be there.
  EXPECT_EQ(read_file(in).size(), 1u);
  EXPECT_EQ(ImgCopyFile((dir / "x/a.tif").c_str(), in.c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_CREATE);
  EXPECT_EQ(ImgCopyFile((dir / "a.tif").c_str(), (dir / "none.tif").c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_OPEN);
  // A file without pages.
  write_bytes(dir / "empty.tif", {0x49, 0x49, 0x2A, 0x00, 0, 0, 0, 0});
  // The header is valid but its first IFD offset is 0, so the file has no page. That is reported
  // differently from a file that cannot be opened.
  EXPECT_EQ(ImgCopyFile((dir / "a.tif").c_str(), (dir / "empty.tif").c_str(), IMG_TIFF_II, &p, nullptr),
            IMGERR_EMPTY);
}

TEST(Copy, PagesThatCannotBeSelectedAreSkipped) {
  const auto dir = temp_dir();
  const Page keep = random_page(300, 20, 2);
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {random_page(1728, 30, 1), keep}, page_params(0, COMP_G4)));
  auto bytes = read_bytes(dir / "in.tif");
  // The IFD follows the 8-byte header. Past its 2-byte count and the first 12-byte entry, the
  // value field lies 8 bytes into the second entry, at position 30. A width of 0 makes the page
  // one that cannot be selected, yet the copy still returns 0.
  put_u32le(bytes, 8 + 2 + 12 + 8, 0);  // the first page's ImageWidth
  write_bytes(dir / "in.tif", bytes);
  ImgParams p = page_params(0, COMP_G4);
  ASSERT_EQ(ImgCopyFile((dir / "out.tif").c_str(), (dir / "in.tif").c_str(), IMG_TIFF_II, &p, nullptr), 0);
  EXPECT_EQ(read_file(dir / "out.tif"), std::vector<Page>{keep});
}

}  // namespace
}  // namespace brivon::imaging::testing
