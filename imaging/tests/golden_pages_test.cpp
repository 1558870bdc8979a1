// Golden pages made with the default font: a short letter through ImgConvertFile and a tag
// stamped by ImgRenderFile, compared with PBM files made once and checked by eye
// (tests/golden; BRIVON_WRITE_GOLDEN=1 writes them anew).
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "support.h"

namespace brivon::imaging::testing {
namespace {

void expect_golden(const Page& got, const char* name) {
  const auto path = golden_dir() / name;
  if (const char* w = std::getenv("BRIVON_WRITE_GOLDEN"); w && std::strcmp(w, "1") == 0) write_pbm(path, got);
  const Page want = read_pbm(path);
  ASSERT_NE(want.width, 0u) << path << " cannot be read";
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.lines, want.lines);
  EXPECT_TRUE(got == want) << "differs from " << path;
}

TEST(GoldenPages, LetterThroughTheDefaultFont) {
  const auto dir = temp_dir();
  // Windows-1252 text: a tab, an umlaut, a euro sign, a form feed ending the page.
  const std::string letter = "Brivon fax test\n\nDear Ms. M\xFCller,\n\tthe invoice\n"
                             "follows: 1 234,56 \x80 (#42).\fnot on the page\n";
  write_bytes(dir / "letter.txt", std::vector<u8>(letter.begin(), letter.end()));
  const ImgParams p = page_params(640, COMP_G4);
  ASSERT_EQ(ImgConvertFile((dir / "l.tif").c_str(), (dir / "letter.txt").c_str(), IMG_TIFF_II, &p, nullptr), 0);
  const auto pages = read_file(dir / "l.tif");
  ASSERT_EQ(pages.size(), 2u);
  expect_golden(pages[0], "letter.pbm");
}

TEST(GoldenPages, TagStampedOnAPage) {
  const auto dir = temp_dir();
  ASSERT_TRUE(write_file(dir / "in.tif", IMG_TIFF_II, {white_page(640, 90)}, page_params(0, COMP_G4)));
  ImgFile* img = ImgOpenFile((dir / "in.tif").c_str(), 0, 1);
  for (auto [x, y, text] : {std::tuple{20, 10, "From ~n~, page ~p:3~"}, std::tuple{20, 50, "~L~|"}}) {
    ImgTag t{};
    t.kind = 1;
    t.x = x;
    t.y = y;
    std::strcpy(t.text, text);
    ASSERT_EQ(ImgCreateTag(img, &t), 1);
  }
  ImgCloseFile(img);
  ImgStampInfo info{};
  std::strcpy(info.first_name, "Ann");
  std::strcpy(info.last_name, "Lee");
  std::strcpy(info.f_text, "+1 555 0100");
  info.p_number = 7;
  ImgParams p = page_params(0, COMP_G4);
  ASSERT_EQ(ImgRenderFile((dir / "out.tif").c_str(), (dir / "in.tif").c_str(), IMG_TIFF_II, &p, &info, nullptr), 0);
  const auto pages = read_file(dir / "out.tif");
  ASSERT_EQ(pages.size(), 1u);
  expect_golden(pages[0], "stamp.pbm");
}

}  // namespace
}  // namespace brivon::imaging::testing
