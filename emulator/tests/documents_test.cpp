// How many pages a document becomes, the text layout the image library uses, the received-image
// writer, wildcards and the server's time.
#include <gtest/gtest.h>

#include <string>

#include "state/directories.h"
#include "state/documents.h"
#include "state/fax_image.h"
#include "state/local_epoch.h"

namespace brivon::emulator::state {
namespace {

using Bytes = std::vector<u8>;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Collects what layout_text passes to its callback, one call for each page. The lines are copied
// because the callback receives them only by reference.
std::vector<std::vector<std::string>> layout(std::string_view text) {
  std::vector<std::vector<std::string>> pages;
  const Bytes b = bytes(text);
  layout_text(b, [&](const std::vector<std::string>& lines) { pages.push_back(lines); });
  return pages;
}

// lines_per_page has one entry for each page; an empty list means that the text makes no page.
struct TextCase {
  const char* name;
  std::string text;
  std::vector<size_t> lines_per_page;
};

TEST(TextLayout, PagesAndLinesAsTheImageLibraryMakesThem) {
  const TextCase cases[] = {
      {"empty", "", {}},
      {"only_a_line_feed", "\n", {1}},
      {"last_line_without_line_feed", "a\nb", {2}},
      {"a_full_page", repeat("x\n", 88), {88}},
      {"one_line_more", repeat("x\n", 89), {88, 1}},
      {"form_feed_ends_the_page_after_its_line", "a\fb\n", {1, 1}},
      {"form_feed_at_the_end", "a\nb\f", {2}},
      {"200_columns_become_two_lines", std::string(200, 'x'), {2}},
      {"128_columns_and_a_line_feed", std::string(128, 'x') + "\nz", {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto pages = layout(c.text);
    std::vector<size_t> got;
    for (const auto& p : pages) got.push_back(p.size());
    EXPECT_EQ(got, c.lines_per_page);
    // A text without pages must make count_pages fail instead of returning 0.
    EXPECT_EQ(count_pages(kTypeText, bytes(c.text)).ok(), !c.lines_per_page.empty());
  }
  // A tab fills up to the next multiple of eight, so b lands in column 8. Backspace and carriage
  // return only move the column, and the next character replaces what stood there.
  EXPECT_EQ(layout("a\tb\n")[0][0], "a       b");
  EXPECT_EQ(layout("abc\bd\n")[0][0], "abd");
  EXPECT_EQ(layout("abc\rX\n")[0][0], "Xbc");
  EXPECT_EQ(layout(std::string(200, 'x'))[0][1].size(), 72u);
}

TEST(TextLayout, Utf8TextIsLaidOutAsItsWindows1252Twin) {
  // 127 characters and a euro sign: in UTF-8 the line holds 130 bytes but still 128 columns.
  const std::string line = std::string(127, 'x') + "\xE2\x82\xAC";
  // The byte order mark is dropped, and the three bytes of the euro sign become the single byte
  // 0x80.
  EXPECT_EQ(layout("\xEF\xBB\xBF" + line + "\n"), layout(std::string(127, 'x') + "\x80\n"));
  // Counted as 130 separate bytes the text would wrap to a second line; as 128 columns it fits on
  // one.
  EXPECT_EQ(layout(line).at(0).size(), 1u);
  // Not UTF-8: every byte is a column.
  EXPECT_EQ(layout("\xC3\xA5\xFF").at(0).at(0), "\xC3\xA5\xFF");
}

// Byte order mark, the number 42 and the offset of the first IFD, with both numbers in the chosen
// byte order.
Bytes tiff_header(bool big, u32 first_ifd) {
  return big ? Bytes{'M', 'M', 0, 42, u8(first_ifd >> 24), u8(first_ifd >> 16), u8(first_ifd >> 8), u8(first_ifd)}
             : Bytes{'I', 'I', 42, 0, u8(first_ifd), u8(first_ifd >> 8), u8(first_ifd >> 16), u8(first_ifd >> 24)};
}

struct PageCase {
  const char* name;
  u16 type;
  Bytes file;
  int pages;  // -1: unreadable
};

TEST(PageCount, EveryDocumentType) {
  // Two empty IFDs: at 8 -> 14 -> end (little-endian), one in big-endian order.
  Bytes two = tiff_header(false, 8);
  // An empty IFD takes six bytes, a u16 entry count of 0 and a u32 offset of the next one. The
  // first, at 8, leads to 8 + 6 = 14, and the second ends the chain with 0.
  two.insert(two.end(), {0, 0, 14, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Bytes one_big = tiff_header(true, 8);
  one_big.insert(one_big.end(), {0, 0, 0, 0, 0, 0});
  Bytes loop = tiff_header(false, 8);
  // The next offset is 8 again, so the IFD leads back to itself and following the chain without a
  // check would never end.
  loop.insert(loop.end(), {0, 0, 8, 0, 0, 0});
  Bytes past_end = tiff_header(false, 400);
  Bytes dcx = {0xB1, 0x68, 0xDE, 0x3A};
  // Three page offsets and a 0 that ends the table. The file is then grown to 4400 bytes so that
  // the last page, at 4300, lies inside it.
  for (u32 off : {4100u, 4200u, 4300u, 0u}) dcx.insert(dcx.end(), {u8(off), u8(off >> 8), 0, 0});
  dcx.resize(4400, 0);
  Bytes dcx_bad = dcx;
  dcx_bad[5] = 0x80;  // first page at 0x8004, past the end
  Bytes pcx(128, 0);
  pcx[0] = 0x0A;
  pcx[8] = 15;   // xmax 15: 16 pixels
  pcx[66] = 2;   // 2 bytes per line
  // MG3: u16 10, two pages (header "G3" u16 64, u32 N at +64, N bytes, u32 0), end record.
  Bytes mg3 = {10, 0, 1, 2};
  // Each page takes 64 + 4 + 8 + 4 = 80 bytes.
  for (int p = 0; p < 2; ++p) {
    Bytes header(64, 0);
    header[0] = 0x47;
    header[1] = 0x33;
    header[2] = 64;
    mg3.insert(mg3.end(), header.begin(), header.end());
    mg3.insert(mg3.end(), {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0});
  }
  mg3.insert(mg3.end(), {0x67, 0x40, 0x40, 0x00});
  mg3.resize(mg3.size() + 60, 0);
  // For PCL, text after the last form feed counts as a page, but a bare line end does not.
  // PostScript counts showpage and gives at least 1.
  const PageCase cases[] = {
      {"tiff_two_pages", kTypeTiff, two, 2},
      {"tiff_big_endian", kTypeTiff, one_big, 1},
      {"tiff_loop", kTypeTiff, loop, -1},
      {"tiff_ifd_past_the_end", kTypeTiff, past_end, -1},
      {"tiff_not_tiff", kTypeTiff, bytes("hello"), -1},
      {"dcx_three", kTypeDcx, dcx, 3},
      {"dcx_page_past_the_end", kTypeDcx, dcx_bad, -1},
      {"pcx", kTypePcx, pcx, 1},
      {"pcx_bad_line_length", kTypePcx, Bytes(128, 0x0A), -1},
      {"mg3_two", kTypeMg3, mg3, 2},
      {"mg3_without_pages", kTypeMg3, Bytes{10, 0, 1, 2, 3}, -1},
      {"bmp", kTypeBmp, bytes("BM...."), 1},
      {"gif", kTypeGif, bytes("GIF89a...."), 1},
      {"pcl_two_form_feeds_and_a_tail", kTypePcl5, bytes("\x1b" "E page\fpage\fend"), 3},
      {"pcl_ending_in_a_form_feed", kTypePcl4, bytes("page\f\r\n"), 1},
      {"postscript", kTypePostscript1, bytes("%!PS\nshowpage\nshowpage\n"), 2},
      {"postscript_without_showpage", kTypePostscript2, bytes("%!PS\n"), 1},
      {"unknown_type", 999, bytes("x"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pages = count_pages(c.type, c.file);
    ASSERT_EQ(pages.ok(), c.pages >= 0);
    if (pages) {
      EXPECT_EQ(int(*pages), c.pages);
    }
  }
}

TEST(FaxImage, DrawnAndCopiedPagesMakeOneTiff) {
  FaxTiffBuilder source;
  Bitmap b;
  b.fill(0, 0, 8, 1);
  source.add_page(b);
  source.add_page(text_page({"Hello", "", "x"}));
  const Bytes first = source.finish();
  auto ifds = tiff_ifd_offsets(first);
  ASSERT_TRUE(ifds.ok());
  ASSERT_EQ(ifds->size(), 2u);

  FaxTiffBuilder again;
  // Two copied pages and one blank page added afterwards make the three IFDs counted below.
  ASSERT_TRUE(again.add_tiff_pages(first).ok());
  again.add_page(Bitmap{});
  const Bytes second = again.finish();
  auto more = tiff_ifd_offsets(second);
  ASSERT_TRUE(more.ok());
  EXPECT_EQ(more->size(), 3u);
  // The first strip starts with the one black byte drawn above.
  const u32 strip = get_u32le(second, 8);  // written first, right behind the header
  // Eight black pixels are the byte 0xFF and the next three bytes are white, so the little-endian
  // read gives 0x000000FF. It reads the second file, so the strip has come through the copy
  // unchanged.
  EXPECT_EQ(strip, 0xFFu);
  EXPECT_FALSE(FaxTiffBuilder().add_tiff_pages(bytes("not a tiff")).ok());
}

TEST(Wildcards, StarAndQuestionMarkIgnoringCase) {
  EXPECT_TRUE(wildcard_match("_*.PER", "_001.per"));
  EXPECT_TRUE(wildcard_match("JSMITH???.PER", "jsmith000.PER"));
  EXPECT_FALSE(wildcard_match("JSMITH???.PER", "jsmith0000.PER"));
  EXPECT_TRUE(wildcard_match("*", ""));
  EXPECT_TRUE(wildcard_match("a*b*c", "aXbYbZc"));
  // The pattern must cover the whole name: nothing in it can take the Y after the last b.
  EXPECT_FALSE(wildcard_match("a*b", "aXbY"));
  EXPECT_FALSE(wildcard_match("?", ""));
}

TEST(LocalEpoch, DatesAsTheSystemCountsThem) {
  EXPECT_EQ(local_epoch(1970, 1, 1, 0, 0, 0), 0u);
  // 1996 is a leap year, so March begins 60 days after New Year. Noon on 29 February is 43200
  // seconds earlier, which gives the value on the next line.
  EXPECT_EQ(local_epoch(1996, 3, 1, 0, 0, 0), 825638400u);
  EXPECT_EQ(local_epoch(1996, 2, 29, 12, 0, 0), 825595200u);
}

}  // namespace
}  // namespace brivon::emulator::state
