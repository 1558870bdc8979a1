// Text tags: the escape expansion and ImgRenderFile drawing them into a file's first page.
#include <cstring>

#include <gtest/gtest.h>

#include "escapes.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

// The struct starts zeroed, so fields not set here are empty. strcpy has no bound: every argument
// must fit its field together with the terminator. p is unsigned because one case passes
// 4000000000, which a 32-bit int cannot hold.
ImgStampInfo stamp(const char* first, const char* last, const char* alt, const char* f, unsigned p = 7) {
  ImgStampInfo s{};
  std::strcpy(s.s_text, "S-TEXT");
  std::strcpy(s.first_name, first);
  std::strcpy(s.last_name, last);
  std::strcpy(s.alt_name, alt);
  std::strcpy(s.f_text, f);
  std::strcpy(s.amp_text, "amp&");
  s.p_number = p;
  return s;
}

// tm counts years from 1900 and months from 0, so this date prints as 03/07/2024. Nothing
// normalises the value: the weekday and the day of the year stay 0.
std::tm at(int hour, int minute) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;  // March
  t.tm_mday = 7;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

struct EscapeCase {
  const char* name;
  std::string text;
  ImgStampInfo info;
  std::tm now;
  std::string want;
};

class Escapes : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escapes, Expand) {
  EXPECT_EQ(expand_escapes(GetParam().text, GetParam().info, GetParam().now), GetParam().want);
}

// These three walk the fallback of the name tags: first and last name, then the alternate name,
// then f_text. kAltOnly keeps the last name "xyz" and still gives "acme", so an empty first name
// is enough to move on to the alternate.
const ImgStampInfo kNamed = stamp("abc", "xyz", "acme", "555 1234");
const ImgStampInfo kAltOnly = stamp("", "xyz", "acme", "555 1234");
const ImgStampInfo kNoNames = stamp("", "", "", "555 1234");

// Hour 13 prints as 01 and noon as 12, but midnight stays 00. Dates ignore a width, while texts
// are padded on the right and numbers on the left. An unknown letter between tildes vanishes with
// its tildes, whereas a tilde that starts no tag is kept. A width with any non-digit is dropped
// whole, so "5x" does not count as 5. CutAt511 adds up as 400 characters from the first tag and 6
// + 105 = 111 from the second.
INSTANTIATE_TEST_SUITE_P(
    Tags, Escapes,
    ::testing::Values(
        EscapeCase{"TimeAfternoon", "~t~", kNamed, at(13, 5), "01:05p"},
        EscapeCase{"TimeAfterMidnight", "~t~", kNamed, at(0, 30), "00:30a"},
        EscapeCase{"TimeNoon", "~T~", kNamed, at(12, 0), "12:00p"},
        EscapeCase{"Date", "~d~ ~D:20~|", kNamed, at(9, 0), "03/07/2024 03/07/2024|"},
        EscapeCase{"NamePadded", "~n:10~|", kNamed, at(9, 0), "abc xyz   |"},
        EscapeCase{"NameUpper", "~N~", kNamed, at(9, 0), "ABC XYZ"},
        EscapeCase{"NameFromAlternate", "~n~", kAltOnly, at(9, 0), "acme"},
        EscapeCase{"NameFromFText", "~n~", kNoNames, at(9, 0), "555 1234"},
        EscapeCase{"LongName", "~l~", kNamed, at(9, 0), "abc xyz @ 555 1234"},
        EscapeCase{"LongNameUpper", "~L~", kAltOnly, at(9, 0), "ACME @ 555 1234"},
        EscapeCase{"LongNameIsTheFText", "~L~", kNoNames, at(9, 0), "555 1234"},
        EscapeCase{"NumberRightAligned", "~p:3~", kNamed, at(9, 0), "  7"},
        EscapeCase{"NumberZeroPadded", "~P:05~", kNamed, at(9, 0), "00007"},
        EscapeCase{"NumberIsUnsigned", "~p~", stamp("", "", "", "", 4000000000u), at(9, 0), "4000000000"},
        EscapeCase{"Texts", "~s~/~S:8~/~f~/~F~/~&~", kNamed, at(9, 0), "S-TEXT/S-TEXT  /555 1234/555 1234/amp&"},
        EscapeCase{"UnknownLetter", "[~x~]", kNamed, at(9, 0), "[]"},
        EscapeCase{"LoneTilde", "a~b", kNamed, at(9, 0), "a~b"},
        EscapeCase{"TildeAtTheEnd", "ab~", kNamed, at(9, 0), "ab~"},
        EscapeCase{"UnfinishedWidthEnds", "x~n:5", kNamed, at(9, 0), "x"},
        // The width is digits only: anything else is ignored, never a format.
        EscapeCase{"FormatInWidth", "~s:%n%s%x~|~p:-3~|~p:5x~", kNamed, at(9, 0), "S-TEXT|7|7"},
        EscapeCase{"Latin1Upper", "~N~", stamp("\xE9t\xE9", "\xFF", "", ""), at(9, 0), "\xC9T\xC9 \x9F"},
        EscapeCase{"CutAt511", "~s:400~~s:400~", kNamed, at(9, 0),
                   "S-TEXT" + std::string(394, ' ') + "S-TEXT" + std::string(105, ' ')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EscapesField, UnterminatedFieldsStopAtTheirWidth) {
  ImgStampInfo s{};
  // No terminator is left in s_text, so the copy has to stop at the field's 32 bytes. A 33rd
  // character, or an r, would show a read past its end.
  std::memset(s.s_text, 'q', sizeof s.s_text);
  std::memset(s.first_name, 'r', sizeof s.first_name);
  EXPECT_EQ(expand_escapes("~s~", s, at(1, 1)), std::string(32, 'q'));
}

// ---- ImgRenderFile

struct Fonts {
  std::filesystem::path dir = temp_dir();
  Fonts() {
    // Solid 8 by 10 glyphs turn each drawn character into a plain box, so the expected pages can
    // be written as rectangles.
    write_bytes(dir / "t.fnt", font_bytes(32, 126, 8, 10, solid_glyph));
    ImgSetFontPath(dir.c_str());
  }
  // The font directory is global library state; left set, it would carry over into later tests.
  ~Fonts() { ImgSetFontPath(nullptr); }
};

// The defaults, kind 1 and selector 0, are the combination that gets drawn. Since t starts zeroed
// and strncpy stops one byte short, text stays terminated even when it is cut.
ImgTag text_tag(int x, int y, const char* text, unsigned kind = 1, unsigned selector = 0) {
  ImgTag t{};
  t.kind = kind;
  t.selector = selector;
  t.x = x;
  t.y = y;
  std::strncpy(t.text, text, sizeof t.text - 1);
  std::strcpy(t.font_name, "Courier");
  return t;
}

std::filesystem::path tagged(const std::filesystem::path& dir, unsigned lines, const std::vector<ImgTag>& tags,
                             unsigned y_res = 196) {
  const auto path = dir / "in.tif";
  ImgParams p = page_params(0, COMP_G4);
  p.y_res = u16(y_res);
  // The second page is there to be left out: rendered() accepts an output of exactly one page.
  // EXPECT is used because ASSERT needs a function that returns void.
  EXPECT_TRUE(write_file(path, IMG_TIFF_II, {white_page(200, lines), white_page(100, 5)}, p));
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 1);
  // The loop copies each tag because the list is const and ImgCreateTag is handed the address of a
  // modifiable one.
  for (ImgTag t : tags) EXPECT_EQ(ImgCreateTag(img, &t), 1);
  ImgCloseFile(img);
  return path;
}

// Black boxes: row ranges [y, y + h) of columns [x, x + w).
Page boxes(unsigned width, unsigned lines, const std::vector<std::array<unsigned, 4>>& rects) {
  // Page::set does not check bounds, so the rectangles must lie inside the page.
  Page p = white_page(width, lines);
  for (auto [x, y, w, h] : rects)
    for (unsigned r = y; r < y + h; ++r)
      for (unsigned c = x; c < x + w; ++c) p.set(c, r);
  return p;
}

// Renders with t.fnt to out.tif beside the input. Unless the output holds exactly one page, an
// empty Page comes back, which equals no expected page; pass code to see the library's result.
Page rendered(const std::filesystem::path& in, ImgParams p, int* code = nullptr) {
  std::strcpy(p.font_file, "t.fnt");
  const ImgStampInfo info = stamp("abc", "xyz", "", "555");
  const auto out = in.parent_path() / "out.tif";
  const int r = ImgRenderFile(out.c_str(), in.c_str(), IMG_TIFF_II, &p, &info, nullptr);
  if (code) *code = r;
  const auto pages = read_file(out);
  return pages.size() == 1 ? pages[0] : Page{};
}

TEST(Render, DrawsTheTextTagsOfTheFirstPage) {
  Fonts fonts;
  // "A~p~" expands to "A7", as stamp() numbers pages 7 by default. In "XYZ" the Z would end at 177
  // + 24 = 201, past the width of 200. The positions near INT32_MAX would overflow an int if the
  // glyph size were simply added to them.
  const auto in = tagged(fonts.dir, 60, {text_tag(10, 2, "A~p~"), text_tag(0, 20, "B\nC\r\nD"),
                                         text_tag(177, 40, "XYZ"),  // the Z does not fit: the pen stops
                                         text_tag(0, 40, "no", 2), text_tag(0, 40, "no", 1, 5),
                                         text_tag(-8, 40, "no"), text_tag(0, -3, "no"),
                                         text_tag(INT32_MAX - 2, 40, "no"), text_tag(0, INT32_MAX - 4, "no"),
                                         text_tag(0, 50, "no"),  // 50 + 10 is not above 60 lines
                                         text_tag(0, 49, " ")});
  const Page got = rendered(in, page_params(0, COMP_G4));
  const Page want = boxes(200, 60, {{10, 2, 16, 10}, {0, 20, 8, 10}, {0, 30, 8, 10}, {0, 50, 8, 10}, {177, 40, 16, 10}});
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.lines, want.lines);
  EXPECT_TRUE(got == want);
}

TEST(Render, HalfModeReadsLinePairsAndHalvesTheText) {
  Fonts fonts;
  // The odd 61st line has no partner and makes an output line of its own, hence 31 lines. The
  // text's start at 20 and its row height of 10 are halved as well, giving boxes at 10 and 15.
  const auto in = tagged(fonts.dir, 61, {text_tag(0, 20, "A\nB")});
  ImgParams p = page_params(0, COMP_G4, 1, IMGF_RESOLUTION);
  p.y_res = 98;
  const Page got = rendered(in, p);
  EXPECT_TRUE(got == boxes(200, 31, {{0, 10, 8, 5}, {0, 15, 8, 5}}));
}

TEST(Render, GlyphRowsBelowThePageAreCut) {
  Fonts fonts;
  const auto in = tagged(fonts.dir, 25, {text_tag(0, 5, "A\nB")});
  EXPECT_TRUE(rendered(in, page_params(0, COMP_G4)) == boxes(200, 25, {{0, 5, 8, 10}, {0, 15, 8, 10}}));
}

TEST(Render, Refusals) {
  Fonts fonts;
  int code = 0;
  write_bytes(fonts.dir / "note.txt", {'h', 'i'});
  rendered(fonts.dir / "note.txt", page_params(0, COMP_G4), &code);
  EXPECT_EQ(code, IMGERR_OPEN);
  const auto in = tagged(fonts.dir, 30, {});
  ImgParams p = page_params(0, COMP_G4);
  const ImgStampInfo info{};
  std::strcpy(p.font_file, "missing.fnt");
  EXPECT_EQ(ImgRenderFile((fonts.dir / "o.tif").c_str(), in.c_str(), IMG_TIFF_II, &p, &info, nullptr),
            IMGERR_NO_FONT);
  write_bytes(fonts.dir / "bad.fnt", {1, 2, 3});
  std::strcpy(p.font_file, "bad.fnt");
  EXPECT_EQ(ImgRenderFile((fonts.dir / "o.tif").c_str(), in.c_str(), IMG_TIFF_II, &p, &info, nullptr),
            IMGERR_BAD_FONT);
  // A first page without lines cannot be selected.
  std::strcpy(p.font_file, "t.fnt");
  ASSERT_TRUE(write_file(fonts.dir / "zero.tif", IMG_TIFF_II, {white_page(100, 0)}, page_params(0, COMP_G4)));
  EXPECT_EQ(ImgRenderFile((fonts.dir / "o.tif").c_str(), (fonts.dir / "zero.tif").c_str(), IMG_TIFF_II, &p, &info,
                          nullptr),
            IMGERR_EMPTY);
  // The font is valid by now, so the refusal comes from the output being the input itself.
  EXPECT_EQ(ImgRenderFile(in.c_str(), in.c_str(), IMG_TIFF_II, &p, &info, nullptr), IMGERR_CREATE);
  EXPECT_EQ(ImgRenderFile((fonts.dir / "o.tif").c_str(), in.c_str(), IMG_TIFF_II, &p, nullptr, nullptr), IMGERR_PARAM);
}

}  // namespace
}  // namespace brivon::imaging::testing
