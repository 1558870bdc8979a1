// Text to fax: the line reader, the font loader and search, page geometry, half mode, and the
// rows ImgConvertFile and ImgConvertLine draw and code.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "codec/fax_codec.h"
#include "fax_lines.h"
#include "font.h"
#include "pcx.h"
#include "store.h"
#include "support.h"
#include "text_fax.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

// ---- The line reader

struct LinesCase {
  const char* name;
  std::string text;
  std::vector<std::pair<std::string, bool>> lines;  // text, ended by a form feed
};

class LineReader : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineReader, BuildsLinesColumnByColumn) {
  // The reader gets its text from a memory store, so control characters reach it without passing
  // through a file.
  const auto store = make_memory_store(Bytes(GetParam().text.begin(), GetParam().text.end()), false);
  TextLineReader reader(*store);
  std::vector<std::pair<std::string, bool>> got;
  while (auto line = reader.next()) got.emplace_back(line->text, line->form_feed);
  EXPECT_EQ(got, GetParam().lines);
}

// Tab stops lie every 8 columns, and a tab on a stop moves a full 8. A backspace blanks the
// character it steps over but does not shorten the line: "ab", three backspaces and "c" leave "c"
// and a space. A carriage return moves to column 0 and erases nothing. With 125 characters a tab
// adds 3 spaces up to column 128, which fills the line, so "yz" starts the next. A final line feed
// or form feed adds no empty line after it.
INSTANTIATE_TEST_SUITE_P(
    Text, LineReader,
    ::testing::Values(
        LinesCase{"Empty", "", {}},
        LinesCase{"OnlyLineFeed", "\n", {{"", false}}},
        LinesCase{"NoFinalLineFeed", "ab\ncd", {{"ab", false}, {"cd", false}}},
        LinesCase{"Tab", "a\tb", {{"a       b", false}}},
        LinesCase{"TabOnBoundary", "12345678\tx", {{"12345678        x", false}}},
        LinesCase{"Backspace", "abc\bd", {{"abd", false}}},
        LinesCase{"BackspaceAtColumnZero", "\bab\b\b\bc", {{"c ", false}}},
        LinesCase{"CarriageReturnOverwrites", "abc\rX", {{"Xbc", false}}},
        LinesCase{"CrLf", "ab\r\ncd\r\n", {{"ab", false}, {"cd", false}}},
        LinesCase{"FormFeed", "a\fb\f", {{"a", true}, {"b", true}}},
        LinesCase{"LongLineSplitsAt128", std::string(200, 'x'), {{std::string(128, 'x'), false}, {std::string(72, 'x'), false}}},
        LinesCase{"TabStopsAt128", std::string(125, 'x') + "\tyz",
                  {{std::string(125, 'x') + "   ", false}, {"yz", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Fonts

u32 pattern_glyph(unsigned code, unsigned row) { return (code * 2654435761u) ^ (row * 40503u) ^ (1u << (row % 11)); }
u32 box_glyph(unsigned code, unsigned row) { return code == 'A' ? (row == 0 ? 0xFFFFFFFFu : 1u) : 0; }  // top row, right edge

// Points the library's global font search at a fresh directory for the lifetime of the object. The
// directory member is initialised before the constructor body passes its path on.
struct FontDir {
  std::filesystem::path dir = temp_dir();
  FontDir() { ImgSetFontPath(dir.c_str()); }
  ~FontDir() { ImgSetFontPath(nullptr); }
  void add(const char* name, const Bytes& bytes) { write_bytes(dir / name, bytes); }
};

ImgParams text_params(unsigned width, unsigned comp, const char* font, unsigned fill = 1, unsigned flags = 0) {
  ImgParams p = page_params(width, comp, fill, flags);
  // page_params returns a zeroed struct, so the byte that strncpy leaves untouched at the end
  // terminates the name.
  std::strncpy(p.font_file, font, sizeof p.font_file - 1);
  return p;
}

struct BadFont {
  const char* name;
  Bytes bytes;
  int code;
};

// Takes its bytes by value: the shared kGood stays intact while each case gets a changed copy.
Bytes with_u16(Bytes b, size_t at, unsigned v) {
  put_u16le(b, at, u16(v));
  return b;
}

class FontErrors : public ::testing::TestWithParam<BadFont> {};

TEST_P(FontErrors, AreRefusedWithTheirCode) {
  FontDir fonts;
  fonts.add("t.fnt", GetParam().bytes);
  const ImgParams p = text_params(1728, COMP_G3, "t.fnt");
  u8 out[64];
  // The -1 shows that a refused call still stores a length of 0 instead of leaving the variable
  // alone.
  int n = -1;
  EXPECT_EQ(ImgConvertLine("abc", &p, out, sizeof out, &n), GetParam().code);
  if (GetParam().code != 0) {
    EXPECT_EQ(n, 0);
  }
}

// The file is 56 + 95 * 12 = 1196 bytes long: the header, then 95 glyphs of 12 one-byte rows.
const Bytes kGood = font_bytes(32, 126, 8, 12, solid_glyph);

// Each case breaks one thing in the good font. 0x4A1A is stored low byte first, so it keeps the
// first signature byte and changes the second. FirstAboveLast sets the first code to 127, one
// above the last, 126. ShorterThanGlyphs lacks just the final byte, so the size check has to be
// exact.
INSTANTIATE_TEST_SUITE_P(
    Font, FontErrors,
    ::testing::Values(BadFont{"Good", kGood, 0},
                      BadFont{"Signature", with_u16(kGood, 0, 0x4A1A), IMGERR_BAD_FONT},
                      BadFont{"ShorterThanHeader", Bytes(kGood.begin(), kGood.begin() + 40), IMGERR_BAD_FONT},
                      BadFont{"FirstAboveLast", with_u16(kGood, 48, 127), IMGERR_BAD_FONT},
                      BadFont{"WidthZero", with_u16(kGood, 52, 0), IMGERR_BAD_FONT},
                      BadFont{"HeightZero", with_u16(kGood, 54, 0), IMGERR_BAD_FONT},
                      BadFont{"AbsurdWidth", with_u16(kGood, 52, 3000), IMGERR_BAD_FONT},
                      BadFont{"AbsurdHeight", with_u16(kGood, 54, 60000), IMGERR_BAD_FONT},
                      BadFont{"ShorterThanGlyphs", Bytes(kGood.begin(), kGood.end() - 1), IMGERR_BAD_FONT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Font, GlyphBlockBeyond16BitsIsReadWhole) {
  // 256 codes of 2 × 200 bytes: 102400 bytes, which a 16-bit size would take as 36864.
  const auto font = parse_font(font_bytes(0, 255, 16, 200, pattern_glyph));
  ASSERT_TRUE(font) << font.error().text();
  // The last row of the last glyph sits at the very end of the block, so it is wrong or out of
  // reach if the size was cut to 16 bits.
  const u8* g = font->glyph(255) + 199 * 2;
  EXPECT_EQ(unsigned(g[0] << 8 | g[1]), pattern_glyph(255, 199) & 0xFFFF);
}

TEST(Font, MissingFontIsNotFound) {
  FontDir fonts;
  const ImgParams p = text_params(1728, COMP_G3, "nowhere.fnt");
  u8 out[8];
  EXPECT_EQ(ImgConvertLine("a", &p, out, sizeof out, nullptr), IMGERR_NO_FONT);
}

TEST(Font, SearchTakesTheFileNamePartThroughPathThenTheFontDirectory) {
  const char* old = std::getenv("PATH");
  // A copy is needed, since setenv may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("PATH", "/opt/a:/opt/b/::/opt/c\\", 1);
  set_font_directory("/fonts/");
  const auto c = font_candidates("C:\\fonts\\cour12.fnt");
  // The font directory and PATH are put back before the first ASSERT, because a failing ASSERT
  // leaves the function at once.
  set_font_directory(nullptr);
  ::setenv("PATH", saved.c_str(), 1);
  ASSERT_GE(c.size(), 4u);
  // PATH entries come first, in their order, then the font directory. The empty entry between the
  // two colons is skipped, and a trailing slash or backslash is not doubled. Of the Windows path,
  // the part after the last backslash remains.
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 4),
            (std::vector<std::string>{"/opt/a/cour12.fnt", "/opt/b/cour12.fnt", "/opt/c/cour12.fnt",
                                      "/fonts/cour12.fnt"}));
  // Beside the code that loads it, where the build puts the default font.
  EXPECT_NE(std::find_if(c.begin() + 4, c.end(), [](const std::string& s) { return s.ends_with("/cour12.fnt"); }),
            c.end());

  // Found in a PATH directory under a name that cannot be opened as given.
  const auto dir = temp_dir();
  write_bytes(dir / "p.fnt", kGood);
  ::setenv("PATH", ("/nonexistent:" + dir.string() + "/").c_str(), 1);
  // The directory that is searched first does not exist, so the search must go on to the next
  // entry.
  const ImgParams p = text_params(1728, COMP_G3, "C:\\fonts\\p.fnt");
  u8 out[8];
  EXPECT_EQ(ImgConvertLine("a", &p, out, sizeof out, nullptr), 0);
  ::setenv("PATH", saved.c_str(), 1);
}

TEST(Font, SearchTriesTheInstalledFolderFromTheCodeThenBesideTheCode) {
  // This copy of the search is linked into the test program: its folder is the program's, taken
  // from /proc/self/exe however the program was started.
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  ::unsetenv("PATH");
  const auto c = font_candidates("cour12.fnt");
  ::setenv("PATH", saved.c_str(), 1);
  const auto installed = std::find(c.begin(), c.end(), (bin.parent_path() / "share/brivon/cour12.fnt").string());
  const auto beside = std::find(c.begin(), c.end(), (bin / "cour12.fnt").string());
  ASSERT_NE(installed, c.end());
  ASSERT_NE(beside, c.end());
  EXPECT_LT(installed, beside);
}

TEST(Font, DefaultFontIsFoundBesideTheLibrary) {
  // An empty font name asks for the default font; no font directory is set here, so it has to come
  // from the built-in places.
  ImgParams p = text_params(1728, COMP_G4, "");
  Bytes out(4096);
  int n = 0;
  ASSERT_EQ(ImgConvertLine("Hello", &p, out.data(), int(out.size()), &n), 0);
  EXPECT_GT(n, 10);
  const auto font = load_font("");
  ASSERT_TRUE(font) << font.error().text();
  EXPECT_EQ(font->width, 16u);
  EXPECT_EQ(font->height, 24u);
  EXPECT_EQ(font->first, 32u);
  EXPECT_EQ(font->last, 255u);
}

// ---- Pages

struct Converted {
  int code;
  std::vector<Page> pages;
  std::vector<std::pair<u32, u32>> calls;
};

// The callback takes two numbers and no context pointer, so record() reaches its list through this
// global. It is set just around the ImgConvertFile call, and conversions must not overlap.
std::vector<std::pair<u32, u32>>* calls_seen = nullptr;
int record(u32 a, u32 b) {
  calls_seen->emplace_back(a, b);
  return 0;
}

// Runs one whole conversion in its own directory. The pages are read back before the function
// returns, and the caller's parameters are changed in a copy.
Converted convert(const std::string& text, const Bytes& font, ImgParams p) {
  FontDir fonts;
  fonts.add("t.fnt", font);
  std::strcpy(p.font_file, "t.fnt");
  write_bytes(fonts.dir / "in.txt", Bytes(text.begin(), text.end()));
  const auto out = fonts.dir / "out.tif";
  Converted c;
  calls_seen = &c.calls;
  c.code = ImgConvertFile(out.c_str(), (fonts.dir / "in.txt").c_str(), IMG_TIFF_II, &p, record);
  calls_seen = nullptr;
  c.pages = read_file(out);
  return c;
}

bool black(const Page& p, unsigned x, unsigned y) { return p.line(y)[x / 8] & (0x80 >> (x % 8)); }

TEST(TextPages, A24RowFontGives89RowsPerPage) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "x\n";
  const Bytes font = font_bytes(32, 126, 8, 24, solid_glyph);
  Converted fine = convert(text, font, page_params(1728, COMP_G4));
  ASSERT_EQ(fine.code, 0);
  ASSERT_EQ(fine.pages.size(), 3u);
  EXPECT_EQ(fine.pages[0].lines, 89u * 24);  // the blank row and 88 text lines: 2136 lines
  EXPECT_EQ(fine.pages[1].lines, 89u * 24);
  EXPECT_EQ(fine.pages[2].lines, 25u * 24);
  // There is one call per text line, with the line's index and the rows now on the page, the blank
  // top row included. Index 0 gives 1 + 1 = 2 and index 86 gives 1 + 87 = 88. The next line fills
  // row 89 and ends the page, so it reports 0. The 200 lines split into 88 + 88 + 24, which leaves
  // 24 + 1 = 25 rows for the third page.
  ASSERT_EQ(fine.calls.size(), 200u);
  EXPECT_EQ(fine.calls[0], (std::pair<u32, u32>(0, 2)));
  EXPECT_EQ(fine.calls[86], (std::pair<u32, u32>(86, 88)));
  EXPECT_EQ(fine.calls[87], (std::pair<u32, u32>(87, 0)));  // the page was just ended
  EXPECT_EQ(fine.calls[88], (std::pair<u32, u32>(88, 2)));

  // Standard resolution with IMGF_RESOLUTION: rows of 12 lines, still 89 of them.
  ImgParams p = page_params(1728, COMP_G4, 1, IMGF_RESOLUTION);
  p.y_res = 98;
  Converted half = convert(text, font, p);
  ASSERT_EQ(half.code, 0);
  ASSERT_EQ(half.pages.size(), 3u);
  EXPECT_EQ(half.pages[0].lines, 89u * 12);
  // Without IMGF_RESOLUTION the y resolution alone changes nothing.
  p.flags = 0;
  EXPECT_EQ(convert(text, font, p).pages[0].lines, 89u * 24);
}

TEST(TextPages, FormFeedEndsThePageAfterItsLine) {
  const Bytes font = font_bytes(32, 126, 8, 10, solid_glyph);
  Converted c = convert("one\ftwo\nthree\f", font, page_params(800, COMP_MH));
  ASSERT_EQ(c.code, 0);
  // The form feed at the very end closes the second page and does not open an empty third one.
  ASSERT_EQ(c.pages.size(), 2u);
  EXPECT_EQ(c.pages[0].lines, 20u);  // blank row, "one"
  EXPECT_EQ(c.pages[1].lines, 30u);  // blank row, "two", "three"
  EXPECT_EQ(convert("\n", font, page_params(800, COMP_MH)).pages.at(0).lines, 20u);  // two blank rows
}

TEST(TextPages, GlyphsSitAtTheMarginAndHalfModeOrsRowPairs) {
  const Bytes font = font_bytes(32, 126, 11, 6, box_glyph);
  Converted c = convert(" A", font, page_params(300, COMP_G3));
  ASSERT_EQ(c.code, 0);
  const Page& p = c.pages.at(0);
  ASSERT_EQ(p.lines, 12u);
  const unsigned x = 50 + 11;  // a space, then the A
  for (unsigned i = 0; i < 11; ++i) EXPECT_TRUE(black(p, x + i, 6)) << i;
  EXPECT_FALSE(black(p, x - 1, 6));
  EXPECT_FALSE(black(p, x + 11, 6));
  EXPECT_TRUE(black(p, x + 10, 7));
  EXPECT_FALSE(black(p, x + 9, 7));

  ImgParams half = page_params(300, COMP_G3, 1, IMGF_RESOLUTION);
  half.y_res = 98;
  c = convert(" A", font, half);
  const Page& h = c.pages.at(0);
  ASSERT_EQ(h.lines, 6u);
  EXPECT_TRUE(black(h, x, 3));      // glyph rows 0 and 1 ORed
  EXPECT_FALSE(black(h, x, 4));     // rows 2 and 3
  EXPECT_TRUE(black(h, x + 10, 4));
}

TEST(TextPages, CharactersAreDrawnWhileTheyFitTheWidth) {
  const std::string line(128, 'A');
  const Bytes font = font_bytes(32, 126, 16, 4, solid_glyph);
  Converted c = convert(line, font, page_params(1730, COMP_G4));
  const Page& p = c.pages.at(0);
  EXPECT_TRUE(black(p, 1729, 4));  // 105 characters, the last one ending at 1730

  FontDir fonts;
  fonts.add("t.fnt", font);
  // ImgConvertLine with COMP_NONE does not give raw pixels: its output is decoded with the PCX
  // line decoder below.
  const ImgParams lp = text_params(1730, COMP_NONE, "t.fnt");
  Bytes out(8192);
  int n = 0;
  ASSERT_EQ(ImgConvertLine(line.c_str(), &lp, out.data(), int(out.size()), &n), 0);
  const auto coded = make_memory_store(Bytes(out.begin(), out.begin() + n), false);
  InBuffer in(*coded, 0, u64(n));
  Bytes row(line_bytes(1730));
  ASSERT_TRUE(pcx_decode_line(in, row));
  Page one{1730, 1, row};
  EXPECT_TRUE(black(one, 50 + 104 * 16 - 1, 0));  // 104 characters: strictly below the width
  EXPECT_FALSE(black(one, 50 + 104 * 16, 0));

  const Bytes narrow = font_bytes(32, 126, 12, 4, solid_glyph);
  // With 12-pixel glyphs the line ends at 50 + 128 * 12 = 1586, well inside 1728, so all 128
  // characters of a text line are drawn.
  EXPECT_TRUE(black(convert(line, narrow, page_params(1728, COMP_G4)).pages.at(0), 50 + 128 * 12 - 1, 4));
}

TEST(TextPages, Refusals) {
  FontDir fonts;
  fonts.add("t.fnt", kGood);
  write_bytes(fonts.dir / "empty.txt", {});
  write_bytes(fonts.dir / "a.txt", {'a'});
  const auto out = fonts.dir / "out.tif";
  ImgParams p = text_params(1728, COMP_G4, "t.fnt");
  EXPECT_EQ(ImgConvertFile(out.c_str(), (fonts.dir / "empty.txt").c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_EMPTY);
  // An empty text is refused without leaving an output file behind.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_EQ(ImgConvertFile(out.c_str(), (fonts.dir / "none.txt").c_str(), IMG_TIFF_II, &p, nullptr), IMGERR_OPEN);
  EXPECT_EQ(ImgConvertFile((fonts.dir / "no/dir.tif").c_str(), (fonts.dir / "a.txt").c_str(), IMG_TIFF_II, &p,
                           nullptr),
            IMGERR_CREATE);
  EXPECT_EQ(ImgConvertFile(out.c_str(), (fonts.dir / "a.txt").c_str(), IMG_BMP, &p, nullptr), IMGERR_CREATE);
  // Converting a text onto itself would destroy it.
  EXPECT_EQ(ImgConvertFile((fonts.dir / "a.txt").c_str(), (fonts.dir / "a.txt").c_str(), IMG_TIFF_II, &p, nullptr),
            IMGERR_CREATE);
  // The error code alone would not show whether the text had already been truncated, so its bytes
  // are checked as well.
  EXPECT_EQ(read_bytes(fonts.dir / "a.txt"), Bytes{'a'});
  // A width the pages cannot have, a coding the container does not write.
  ImgParams bad = p;
  bad.width = 0;
  EXPECT_EQ(ImgConvertFile(out.c_str(), (fonts.dir / "a.txt").c_str(), IMG_TIFF_II, &bad, nullptr), IMGERR_PARAM);
  bad = p;
  bad.compression = 0;
  EXPECT_EQ(ImgConvertFile(out.c_str(), (fonts.dir / "a.txt").c_str(), IMG_TIFF_II, &bad, nullptr), IMGERR_PARAM);
  // COMP_PCX is refused for a TIFF file, although ImgConvertLine produces it, as the Pcx case
  // further down shows.
  bad.compression = COMP_PCX;
  EXPECT_EQ(ImgConvertFile(out.c_str(), (fonts.dir / "a.txt").c_str(), IMG_TIFF_II, &bad, nullptr), IMGERR_PARAM);
  u8 line[8];
  bad.compression = 9;
  EXPECT_EQ(ImgConvertLine("a", &bad, line, sizeof line, nullptr), IMGERR_PARAM);
}

// With the default font: pages of a text file written in the given bytes.
std::vector<Page> default_font_pages(const std::string& text) {
  FontDir files;
  write_bytes(files.dir / "in.txt", Bytes(text.begin(), text.end()));
  const auto out = files.dir / "out.tif";
  // FontDir serves here just for its temporary directory; its constructor set the font path, which
  // must be cleared again so that the default font is found.
  ImgSetFontPath(nullptr);  // the font beside the library
  const ImgParams p = text_params(1728, COMP_G4, "");
  EXPECT_EQ(ImgConvertFile(out.c_str(), (files.dir / "in.txt").c_str(), IMG_TIFF_II, &p, nullptr), 0);
  return read_file(out);
}

TEST(TextEncoding, Utf8LetterDrawsAsItsWindows1252Twin) {
  // The leading EF BB BF is the byte order mark and draws nothing. C3 B6 becomes F6, the dash E2
  // 80 94 becomes 97 and the euro sign E2 82 AC becomes 80. The omega CE A9 has no place in
  // Windows-1252 and is drawn as a question mark.
  const std::string utf8 = "\xEF\xBB\xBFG\xC3\xB6teborg \xE2\x80\x94 \xE2\x82\xAC 12\n"
                           "H\xC3\xA5kan \xC3\xA9t\xC3\xA9 \xCE\xA9\n";
  const std::string cp1252 = "G\xF6teborg \x97 \x80 12\nH\xE5kan \xE9t\xE9 ?\n";
  const auto want = default_font_pages(cp1252);
  ASSERT_EQ(want.size(), 1u);
  EXPECT_EQ(default_font_pages(utf8), want);
  // The comparison sees those glyphs: without them the page differs.
  EXPECT_NE(default_font_pages("G teborg     12\nH kan  t  ?\n"), want);
}

TEST(TextEncoding, TextThatIsNotUtf8IsDrawnAsWindows1252) {
  // The pair C3 B6 is valid UTF-8, but the FF after it is not: every byte is one Windows-1252 glyph,
  // so the file draws as the UTF-8 text of the same characters does.
  const std::string not_utf8 = "G\xC3\xB6teborg \xFF\n";
  // Read byte by byte, C3, B6 and FF are three separate characters, whose UTF-8 forms are C3 83,
  // C2 B6 and C3 BF.
  const std::string same_in_utf8 = "G\xC3\x83\xC2\xB6teborg \xC3\xBF\n";
  EXPECT_EQ(default_font_pages(not_utf8), default_font_pages(same_in_utf8));
}


// ---- ImgConvertLine codings

struct LineCase {
  const char* name;
  unsigned comp;
  unsigned flags;
  unsigned fill;
};

class ConvertLine : public ::testing::TestWithParam<LineCase> {};

// The text row as the font's glyph function paints it, pixel by pixel.
Page painted(const std::string& text, unsigned width, unsigned gw, unsigned gh, bool half) {
  // Half mode joins row pairs, and an odd last row gets a line to itself: 7 rows become 4.
  Page p = white_page(width, half ? (gh + 1) / 2 : gh);
  unsigned pen = 50;
  for (char ch : text) {
    // This is the strict limit of ImgConvertLine: a character that would end exactly at the width
    // is left out.
    if (pen + gw >= width) break;
    const unsigned code = u8(ch);
    // Spaces and codes outside the font leave no ink, yet the pen moves on below, so the text
    // after them keeps its place.
    if (code != ' ' && code >= 32 && code <= 126)
      for (unsigned r = 0; r < gh; ++r)
        for (unsigned c = 0; c < gw; ++c)
          if (pattern_glyph(code, r) & (1u << (gw - 1 - c))) p.set(pen + c, half ? r / 2 : r);
    pen += gw;
  }
  return p;
}

TEST_P(ConvertLine, RowsDecodeToTheDrawnText) {
  const LineCase& c = GetParam();
  FontDir fonts;
  fonts.add("t.fnt", font_bytes(32, 126, 11, 7, pattern_glyph));
  const std::string text = "Fax \xC8 me, 0123!";  // 0xC8 is never drawn by ImgConvertLine
  ImgParams p = text_params(333, c.comp, "t.fnt", c.fill, c.flags);
  const bool half = c.flags & IMGF_RESOLUTION;
  if (half) p.y_res = 98;
  Bytes out(8192);
  int n = 0;
  ASSERT_EQ(ImgConvertLine(text.c_str(), &p, out.data(), int(out.size()), &n), 0);
  out.resize(size_t(n));
  // The expected page is painted straight from the glyph function, without the font file or the
  // library's drawing code, so a mistake in those cannot hide on both sides of the comparison.
  const Page want = painted(text, 333, 11, 7, half);
  Page got = white_page(333, want.lines);
  if (c.comp == COMP_PCX) {
    const auto coded = make_memory_store(out, false);
    InBuffer in(*coded, 0, out.size());
    // The rows follow one another in a single buffer, so each call must leave the reader at the
    // start of the next row.
    for (unsigned y = 0; y < got.lines; ++y) ASSERT_TRUE(pcx_decode_line(in, std::span(got.line(y), got.stride())));
  } else {
    codec::CodecParams cp;
    cp.width = 333;
    cp.fill_order = int(c.fill);
    cp.eol_align = c.flags & IMGF_EOL_ALIGN;
    cp.scheme = c.comp == COMP_MH ? codec::Scheme::kMH
                : c.comp == COMP_G4 ? codec::Scheme::kG4
                : (c.flags & IMGF_2D) ? codec::Scheme::kG3Lib2D
                                      : codec::Scheme::kG3;
    EXPECT_EQ(codec::decode_page(cp, out, got.bits, got.lines), got.lines);
    if (c.comp == COMP_G3) {
      // Fill order 2 stores each byte with its bits reversed; undoing that lets the checks below
      // read the codes from the top bit down.
      auto byte = [&](size_t i) { return c.fill == 2 ? reverse_bits(out[i]) : out[i]; };
      if (!(c.flags & IMGF_EOL_ALIGN)) {
        // An EOL starts with eleven zero bits, so data that began with one would have a first byte
        // of 0.
        EXPECT_NE(byte(0), 0) << "no EOL in front of the first row";
      }
      // Every row is followed by an EOL: the data ends with one (000000000001), then fill bits.
      u32 tail = u32(byte(n - 3)) << 16 | u32(byte(n - 2)) << 8 | byte(n - 1);
      while (tail && !(tail & 1)) tail >>= 1;
      // Shifting out the trailing zeros puts the EOL's 1 bit at the bottom, with its eleven zeros
      // just above. Three bytes are enough: 12 bits of EOL and up to 7 fill bits make 19 of the
      // 24.
      EXPECT_EQ(tail & 0xFFF, 1u);
    }
  }
  EXPECT_TRUE(got == want);
}

INSTANTIATE_TEST_SUITE_P(Codings, ConvertLine,
                         ::testing::Values(LineCase{"Pcx", COMP_PCX, 0, 1}, LineCase{"MH", COMP_MH, 0, 1},
                                           LineCase{"MH_Fill2", COMP_MH, 0, 2}, LineCase{"G3", COMP_G3, 0, 1},
                                           LineCase{"G3_Fill2", COMP_G3, 0, 2},
                                           LineCase{"G3_EolAlign", COMP_G3, IMGF_EOL_ALIGN, 1},
                                           LineCase{"G3_2D", COMP_G3, IMGF_2D, 1}, LineCase{"G4", COMP_G4, 0, 1},
                                           LineCase{"G4_Fill2", COMP_G4, 0, 2},
                                           LineCase{"G4_Half", COMP_G4, IMGF_RESOLUTION, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConvertLineOutput, IsCutAtTheCapacity) {
  FontDir fonts;
  fonts.add("t.fnt", font_bytes(32, 126, 11, 7, pattern_glyph));
  const ImgParams p = text_params(1728, COMP_G3, "t.fnt");
  Bytes all(8192), some(10, 0xEE);
  int n_all = 0, n_some = 0;
  ASSERT_EQ(ImgConvertLine("a long enough line of text", &p, all.data(), int(all.size()), &n_all), 0);
  // Makes sure that the buffer of 10 bytes below is really too small for this text.
  ASSERT_GT(n_all, 10);
  ASSERT_EQ(ImgConvertLine("a long enough line of text", &p, some.data(), 10, &n_some), 0);
  // A cut result is not an error: the call returns 0, and the length is what was stored, not what
  // the whole row would need. The bytes match the start of the full output.
  EXPECT_EQ(n_some, 10);
  EXPECT_EQ(some, Bytes(all.begin(), all.begin() + 10));
  ImgParams none = p;
  none.compression = COMP_RLE4;  // accepted, nothing produced
  EXPECT_EQ(ImgConvertLine("abc", &none, all.data(), int(all.size()), &n_all), 0);
  // n_all was above 10 before this call, so the 0 was written by it.
  EXPECT_EQ(n_all, 0);
}

}  // namespace
}  // namespace brivon::imaging::testing
