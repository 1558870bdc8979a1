// Pages written through the band interface read back bit for bit, for every container and every
// coding, fill order and EOL alignment the container takes.
#include <gtest/gtest.h>

#include "support.h"

namespace brivon::imaging::testing {
namespace {

struct Case {
  std::string name;
  int type;
  unsigned compression;
  unsigned fill_order;
  unsigned flags;
};

// Builds 37 cases: 14 for each of the two TIFF byte orders, one each for DCX and PCX, and 7 for
// MG3. The names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
std::vector<Case> all_cases() {
  std::vector<Case> cases;
  struct Coding {
    const char* name;
    unsigned comp;
    unsigned flags;
  };
  const Coding tiff_codings[] = {{"None", COMP_NONE, 0}, {"MH", COMP_MH, 0}, {"G3", COMP_G3, 0},
                                 {"G3_2D", COMP_G3, IMGF_2D}, {"G4", COMP_G4, 0}};
  for (int type : {IMG_TIFF_II, IMG_TIFF_MM}) {
    const std::string t = type == IMG_TIFF_II ? "TiffII_" : "TiffMM_";
    for (const Coding& c : tiff_codings)
      for (unsigned fill : {1u, 2u}) {
        const std::string n = t + c.name + "_Fill" + std::to_string(fill);
        cases.push_back({n, type, c.comp, fill, c.flags});
        if (c.comp == COMP_G3) cases.push_back({n + "_EolAlign", type, c.comp, fill, c.flags | IMGF_EOL_ALIGN});
      }
  }
  cases.push_back({"Dcx", IMG_DCX, COMP_PCX, 1, 0});
  cases.push_back({"Pcx", IMG_PCX, COMP_PCX_FILE, 1, 0});
  const Coding mg3_codings[] = {{"MH", COMP_MH, 0}, {"G3", COMP_G3, 0}, {"G3_2D", COMP_G3, IMGF_2D}, {"G4", COMP_G4, 0}};
  for (const Coding& c : mg3_codings) {
    // MG3 is covered in fill order 2 alone, and its EOL alignment is tried with MH too, unlike in
    // TIFF.
    cases.push_back({std::string("Mg3_") + c.name, IMG_MG3, c.comp, 2, c.flags});
    if (c.comp != COMP_G4)
      cases.push_back({std::string("Mg3_") + c.name + "_EolAlign", IMG_MG3, c.comp, 2, c.flags | IMGF_EOL_ALIGN});
  }
  return cases;
}

class RoundTrip : public ::testing::TestWithParam<Case> {};

TEST_P(RoundTrip, PagesReadBackUnchanged) {
  const Case& c = GetParam();
  std::vector<Page> pages;
  // The PCX case has a single page and the MG3 pages share one width. The others mix widths; 13
  // and 1729 end inside a byte. Page equality compares whole bytes, so the unused bits at the end
  // of a line must come back as 0.
  if (c.type == IMG_PCX) {
    pages = {random_page(1729, 41, 1)};
  } else if (c.type == IMG_MG3) {
    pages = {random_page(1728, 60, 2), white_page(1728, 3), random_page(1728, 17, 3)};
  } else {
    pages = {random_page(1728, 60, 4), random_page(2560, 23, 5), random_page(13, 9, 6), white_page(1729, 2)};
  }
  const auto path = temp_dir() / "file";
  // The width of 0 is a placeholder: write_file puts in the width of each page.
  ASSERT_TRUE(write_file(path, c.type, pages, page_params(0, c.compression, c.fill_order, c.flags)));
  // No type is passed, so the library has to recognise the container from the file; ImgGetFileType
  // below checks the answer.
  const std::vector<Page> back = read_file(path);
  // This must stop the test on a mismatch, because the loop indexes back by the positions in
  // pages.
  ASSERT_EQ(back.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(back[i].width, pages[i].width) << "page " << i;
    EXPECT_EQ(back[i].lines, pages[i].lines) << "page " << i;
    EXPECT_TRUE(back[i] == pages[i]) << "page " << i << " differs";
  }

  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(ImgGetFileType(img), c.type);
  ImgParams p{};
  ASSERT_EQ(ImgQueryParams(img, 0, &p), 1);
  // For MG3 the query has to succeed, but the length it reports is not compared.
  if (c.type != IMG_MG3) {
    EXPECT_EQ(p.length, pages[0].lines);
  }
  if (c.type == IMG_TIFF_II || c.type == IMG_TIFF_MM) {
    EXPECT_EQ(p.compression, c.compression);
    // Uncompressed pages report fill order 1 even when they were written with 2.
    EXPECT_EQ(p.fill_order, c.compression == COMP_NONE ? 1u : c.fill_order);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.x_res, 204);
    EXPECT_EQ(p.y_res, 196);
  }
  ImgCloseFile(img);
}

INSTANTIATE_TEST_SUITE_P(All, RoundTrip, ::testing::ValuesIn(all_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brivon::imaging::testing
