// The page model through the C interface: handles, selection, bands and their flags, page
// padding, tags, and the refusals of each container.
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "brivon/base/bytes.h"
#ifdef BRIVON_HAVE_PIXKIT16
#include "brivon/imaging/pixkit16.h"
#endif
#include "image.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

// Owns the C handle and closes it at the end of the scope, also when a failed ASSERT returns
// early. Several tests put it in an inner block so that the file is closed before it is opened
// again. The conversion lets it be passed straight to the Img functions.
struct Handle {
  ImgFile* img;
  explicit Handle(ImgFile* i) : img(i) {}
  ~Handle() { ImgCloseFile(img); }
  operator ImgFile*() const { return img; }
};

// The parameters carry width 0 because the pages may differ in width; the Select test gets 200
// back for its second page. EXPECT is used here since ASSERT contains a plain return, which does
// not compile in a function that returns a value.
std::filesystem::path tiff_with(const std::vector<Page>& pages, unsigned comp = COMP_G4, unsigned y_res = 196) {
  const auto path = temp_dir() / "f.tif";
  ImgParams p = page_params(0, comp);
  p.y_res = u16(y_res);
  EXPECT_TRUE(write_file(path, IMG_TIFF_II, pages, p));
  return path;
}

TEST(Open, UnknownFilesAndWrongTypesGiveNull) {
  const auto dir = temp_dir();
  write_bytes(dir / "text", Bytes{'h', 'e', 'l', 'l', 'o'});
  EXPECT_EQ(ImgOpenFile((dir / "text").c_str(), 0, 0), nullptr);
  EXPECT_EQ(ImgOpenFile((dir / "missing").c_str(), 0, 0), nullptr);
  const auto pcx = dir / "p.pcx";
  ASSERT_TRUE(write_file(pcx, IMG_PCX, {white_page(16, 1)}, page_params(16, COMP_PCX_FILE)));
  // With type 0 the kind is found from the file; an explicit type must agree with the content, so
  // a PCX file is refused as TIFF or GIF.
  EXPECT_EQ(ImgOpenFile(pcx.c_str(), IMG_TIFF_II, 0), nullptr);
  EXPECT_EQ(ImgOpenFile(pcx.c_str(), IMG_GIF, 0), nullptr);
  EXPECT_EQ(ImgCreateFile((dir / "x.bmp").c_str(), IMG_BMP), nullptr);
  EXPECT_EQ(ImgCreateFile((dir / "x.gif").c_str(), IMG_GIF), nullptr);
  EXPECT_EQ(ImgCreateFile((dir / "x").c_str(), 77), nullptr);
  // MG3 files are prepared by their maker: a missing file or another kind is not extended.
  EXPECT_EQ(ImgCreateFile((dir / "missing.mg3").c_str(), IMG_MG3), nullptr);
  EXPECT_EQ(ImgCreateFile((dir / "text").c_str(), IMG_MG3), nullptr);
  // A refused create must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.bmp"));
}

TEST(Open, NothingIsSelectedUntilSelectPage) {
  const auto dir = temp_dir();
  ASSERT_TRUE(write_file(dir / "d.dcx", IMG_DCX, {white_page(16, 1)}, page_params(16, COMP_PCX)));
  ASSERT_TRUE(write_file(dir / "p.pcx", IMG_PCX, {white_page(16, 1)}, page_params(16, COMP_PCX_FILE)));
  Handle dcx(ImgOpenFile((dir / "d.dcx").c_str(), 0, 0)), pcx(ImgOpenFile((dir / "p.pcx").c_str(), 0, 0));
  ASSERT_TRUE(dcx.img && pcx.img);
  // The width belongs to a page and is 0 until one is selected, while the compression is known
  // from the container as soon as the file is open.
  EXPECT_EQ(ImgGetWidth(dcx), 0);
  EXPECT_EQ(ImgGetComp(dcx), COMP_PCX);
  EXPECT_EQ(ImgGetComp(pcx), COMP_PCX_FILE);
  EXPECT_EQ(ImgGetVersion(), 0x01140007u);
}

TEST(Select, PageNumbersAndQueryParams) {
  const auto path = tiff_with({white_page(100, 3), white_page(200, 4)});
  Handle img(ImgOpenFile(path.c_str(), 0, 0));
  ASSERT_NE(img.img, nullptr);
  EXPECT_EQ(ImgGetPageCount(img), 2);
  // Page numbers start at 0, so 2 is already past the end of a two-page file.
  EXPECT_EQ(ImgSelectPage(img, 2), 0);
  ASSERT_EQ(ImgSelectPage(img, 0), 1);
  ImgParams p{};
  // Querying a page also selects it: page 0 was current before this call, and page 1 is
  // afterwards.
  ASSERT_EQ(ImgQueryParams(img, 1, &p), 1);
  EXPECT_EQ(p.width, 200);
  EXPECT_EQ(p.length, 4);
  EXPECT_EQ(ImgGetCurrentPage(img), 1);
  ImgParams untouched{};
  // 77 is a marker: a query that fails must leave the caller's structure alone.
  untouched.width = 77;
  EXPECT_EQ(ImgQueryParams(img, 5, &untouched), 0);
  EXPECT_EQ(untouched.width, 77);

  const auto pcx = temp_dir() / "p.pcx";
  ASSERT_TRUE(write_file(pcx, IMG_PCX, {white_page(16, 2)}, page_params(16, COMP_PCX_FILE)));
  Handle one(ImgOpenFile(pcx.c_str(), 0, 0));
  EXPECT_EQ(ImgSelectPage(one, 9), 1);  // one page, whatever the number
  EXPECT_EQ(ImgGetLength(one), 2);
}

// IMGF_FULL_PAGE fills a short page up to a length that depends on the vertical resolution, 1070
// lines at 98 and 2140 at 196. It never shortens: 2500 lines stay 2500.
TEST(Write, FullPagePadsToTheResolutionsPageLength) {
  struct Row {
    unsigned y_res, lines, flags, want;
  };
  for (const Row r : {Row{98, 10, 0, 1070}, Row{196, 10, 0, 2140}, Row{196, 2500, 0, 2500},
                      Row{98, 10, IMGF_INVERT, 1070}, Row{98, 11, IMGF_LINE_PAIRS, 1070}}) {
    SCOPED_TRACE(::testing::Message() << "y " << r.y_res << " lines " << r.lines << " flags " << r.flags);
    const auto path = temp_dir() / "full.tif";
    Page page = random_page(64, r.lines, 3);
    ImgParams p = page_params(64, COMP_MH, 1, IMGF_FULL_PAGE | r.flags);
    p.y_res = u16(r.y_res);
    ASSERT_TRUE(write_file(path, IMG_TIFF_II, {page}, p));
    const std::vector<Page> back = read_file(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].lines, r.want);
    // The padding is white, whatever the caller's band polarity.
    const unsigned written = r.flags & IMGF_LINE_PAIRS ? 2 * r.lines : r.lines;
    for (unsigned y = std::min(written, r.want); y < back[0].lines; ++y)
      ASSERT_EQ(back[0].line(y)[0] | back[0].line(y)[7], 0) << "line " << y;
  }
}

// Opens for reading through the C++ class, with the kind detected. A failure is recorded with the
// error's text and null is returned, so the test goes on to the caller.
std::unique_ptr<Image> open_image(const std::filesystem::path& path) {
  auto r = Image::open(path, 0, false);
  EXPECT_TRUE(r) << (r ? "" : r.error().text());
  return r ? std::move(*r) : nullptr;
}

TEST(Bands, LinePairsOrTwoLinesAndKeepTheOddLastLine) {
  Page page = white_page(16, 7);
  // Each line gets a bit of its own, so a byte of the result tells which lines were joined in it.
  for (unsigned y = 0; y < 7; ++y) page.line(y)[0] = u8(1 << y);
  auto img = open_image(tiff_with({page}, COMP_NONE));
  ASSERT_TRUE(img->select_page(0).value());
  img->set_flags(IMGF_LINE_PAIRS);
  std::array<u8, 16> band{};
  ASSERT_EQ(img->read_band(band.data(), 8), 4u);
  EXPECT_EQ(band[0], 0x03);
  EXPECT_EQ(band[2], 0x0C);
  EXPECT_EQ(band[4], 0x30);
  EXPECT_EQ(band[6], 0x40);  // line 7 alone
  // The position counts lines of the page, not rows handed out, hence 7 and not 4.
  EXPECT_EQ(img->current_line(), 7u);
  EXPECT_EQ(img->read_band(band.data(), 8), 0u);
}

TEST(Bands, InvertAndWordRowsOnReading) {
  // 1729 pixels need 217 bytes, an odd number, so IMGF_WORD_ROWS makes each row 218 bytes long.
  Page page = random_page(1729, 3, 8);
  auto img = open_image(tiff_with({page}));
  ASSERT_TRUE(img->select_page(0).value());
  img->set_flags(IMGF_INVERT | IMGF_WORD_ROWS);
  // The 0xAA filling shows whether the reader really sets the padding byte: it must come back as
  // 0, neither left as it was nor complemented.
  std::vector<u8> band(3 * 218, 0xAA);
  ASSERT_EQ(img->read_band(band.data(), 3), 3u);
  for (unsigned y = 0; y < 3; ++y) {
    // Stops before byte 216, which holds one pixel and seven unused bits.
    for (unsigned i = 0; i < 216; ++i) ASSERT_EQ(band[y * 218 + i], u8(~page.line(y)[i])) << y << " " << i;
    EXPECT_EQ(band[y * 218 + 217], 0);  // the padding byte
  }
}

TEST(Bands, WritingPadsNarrowBandsCutsWideOnesAndHonoursFlags) {
  const auto path = temp_dir() / "w.tif";
  ImgFile* img = ImgCreateFile(path.c_str(), IMG_TIFF_II);
  ASSERT_NE(img, nullptr);
  ImgParams p = page_params(20, COMP_NONE, 1, 0);
  ASSERT_EQ(ImgCreatePage(img, &p), 1);
  // On a page of 20 pixels (3 bytes a line) only the top 6 bits count and the rest of the line
  // becomes white: FC 00 00. The wide band below is cut to FF FF F0.
  const std::array<u8, 1> narrow{0xFF};         // 6 pixels of a band 6 wide
  const std::array<u8, 4> wide{0xFF, 0xFF, 0xFF, 0xFF};  // 32 pixels, cut to 20
  EXPECT_EQ(ImgWriteBand(img, narrow.data(), 6, 1), 1);
  EXPECT_EQ(ImgWriteBand(img, wide.data(), 32, 1), 1);
  ImgEndPage(img);
  // The flags must be set before ImgCreatePage, which takes them along with the page's other
  // parameters.
  p.flags = IMGF_INVERT | IMGF_LINE_PAIRS;
  ASSERT_EQ(ImgCreatePage(img, &p), 1);
  std::array<u8, 3> line{0x0F, 0xFF, 0x00};
  // Width 0 means that the band is as wide as the page. 0F FF 00 is complemented to F0 00 FF and
  // cut to 20 pixels, F0 00 F0. The result counts the caller's lines, so it is 1 although two are
  // stored.
  EXPECT_EQ(ImgWriteBand(img, line.data(), 0, 1), 1);
  EXPECT_EQ(line[0], 0x0F);  // the caller's band is left as it was
  ImgEndPage(img);
  ImgCloseFile(img);
  const std::vector<Page> back = read_file(path);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].bits, (Bytes{0xFC, 0x00, 0x00, 0xFF, 0xFF, 0xF0}));
  EXPECT_EQ(back[1].bits, (Bytes{0xF0, 0x00, 0xF0, 0xF0, 0x00, 0xF0}));  // written twice, complemented
}

TEST(Bands, SetLengthStopsReading) {
  auto path = tiff_with({random_page(64, 20, 1)});
  Handle img(ImgOpenFile(path.c_str(), 0, 0));
  ASSERT_EQ(ImgSelectPage(img, 0), 1);
  // The page has 20 lines and the buffer has room for 30, so only the length set here can end the
  // reading at 5.
  ImgSetLength(img, 5);
  std::vector<u8> band(8 * 30);
  EXPECT_EQ(ImgReadBand(img, band.data(), 30), 5);
}

TEST(Refusals, PagesEachContainerRefuses) {
  const auto dir = temp_dir();
  ImgParams pcx = page_params(16, COMP_PCX_FILE);
  {
    Handle img(ImgCreateFile((dir / "p.pcx").c_str(), IMG_PCX));
    ASSERT_EQ(ImgCreatePage(img, &pcx), 1);
    ImgEndPage(img);
    EXPECT_EQ(ImgCreatePage(img, &pcx), 0);  // one page only
  }
  {
    // A DCX file takes 1023 pages. The next one is refused without harm to the count, and the
    // pages are numbered 0 to 1022 when the file is opened again.
    Handle img(ImgCreateFile((dir / "d.dcx").c_str(), IMG_DCX));
    const std::array<u8, 2> line{};
    for (int i = 0; i < 1023; ++i) {
      ASSERT_EQ(ImgCreatePage(img, &pcx), 1) << i;
      ImgWriteBand(img, line.data(), 0, 1);
      ImgEndPage(img);
    }
    EXPECT_EQ(ImgCreatePage(img, &pcx), 0);
    EXPECT_EQ(ImgGetPageCount(img), 1023);
  }
  Handle dcx(ImgOpenFile((dir / "d.dcx").c_str(), 0, 0));
  EXPECT_EQ(ImgGetPageCount(dcx), 1023);
  EXPECT_EQ(ImgSelectPage(dcx, 1022), 1);

  // ImgCreateFile extends an MG3 file that already exists, so its start has to be on disk first.
  // The two refused pages below leave the handle usable, as the third is accepted.
  write_bytes(dir / "f.mg3", mg3_start());
  Handle mg3(ImgCreateFile((dir / "f.mg3").c_str(), IMG_MG3));
  ASSERT_NE(mg3.img, nullptr);
  ImgParams p = page_params(1728, COMP_NONE);
  EXPECT_EQ(ImgCreatePage(mg3, &p), 0);
  p = page_params(1700, COMP_G4);
  EXPECT_EQ(ImgCreatePage(mg3, &p), 0);  // MG3 pages are 1728 wide
  p = page_params(1728, COMP_G4);
  EXPECT_EQ(ImgCreatePage(mg3, &p), 1);

  Handle tif(ImgCreateFile((dir / "t.tif").c_str(), IMG_TIFF_II));
  p = page_params(2561, COMP_G4);
  EXPECT_EQ(ImgCreatePage(tif, &p), 0);
  p = page_params(100, COMP_PCX);
  EXPECT_EQ(ImgCreatePage(tif, &p), 0);
}

TEST(Refusals, ReadOnlyHandlesTakeNoPagesAndNoTags) {
  const auto path = tiff_with({white_page(64, 2)});
  Handle img(ImgOpenFile(path.c_str(), 0, 0));
  ImgParams p = page_params(64, COMP_G4);
  // The last argument of ImgOpenFile was 0, so pages and tags are both refused, and the file still
  // holds its single page.
  EXPECT_EQ(ImgCreatePage(img, &p), 0);
  ImgTag tag{};
  tag.kind = 1;
  EXPECT_EQ(ImgCreateTag(img, &tag), 0);
  EXPECT_EQ(read_file(path).size(), 1u);
}

TEST(Append, PagesAddedThroughAWritableOpen) {
  const auto path = tiff_with({random_page(64, 5, 1)});
  {
    Handle img(ImgOpenFile(path.c_str(), 0, 1));
    // The added page has its own width and compression, unlike those of the page already there;
    // neither may affect how the other is read.
    ImgParams p = page_params(80, COMP_G3, 2, IMGF_2D);
    ASSERT_EQ(ImgCreatePage(img, &p), 1);
    const Page page = random_page(80, 6, 2);
    ImgWriteBand(img, page.bits.data(), 0, 6);
    ImgEndPage(img);
  }
  const std::vector<Page> back = read_file(path);
  ASSERT_EQ(back.size(), 2u);
  // random_page gives the same pixels for the same size and seed, so the expected pages can simply
  // be made again.
  EXPECT_EQ(back[0], random_page(64, 5, 1));
  EXPECT_EQ(back[1], random_page(80, 6, 2));
}

TEST(Mg3, EveryLineUpToTheEndOfTheDataIsRead) {
  // Short lines at the bottom of a page lie in its last bytes: all of them come back.
  for (const auto& [comp, flags] : {std::pair{COMP_MH, 0}, {COMP_G3, IMGF_2D}, {COMP_G4, 0}}) {
    SCOPED_TRACE(comp);
    Page page = random_page(1728, 50, 11);
    std::fill(page.bits.begin() + 40 * 216, page.bits.end(), 0);
    const auto path = temp_dir() / "f.mg3";
    ASSERT_TRUE(write_file(path, IMG_MG3, {page}, page_params(1728, unsigned(comp), 2, unsigned(flags))));
    const std::vector<Page> back = read_file(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].lines, 50u);
    EXPECT_EQ(back[0], page);
  }
}

ImgTag text_tag(u32 selector, const char* text) {
  ImgTag t{};
  t.kind = 1;
  t.selector = selector;
  // The structure starts zeroed and the last byte is never copied to, so a text that is too long
  // is cut but still terminated.
  std::strncpy(t.text, text, sizeof t.text - 1);
  return t;
}

TEST(Tags, EnumerationSkipsFreedSlotsAndMatchesSelectors) {
  const auto path = tiff_with({white_page(64, 2)});
  {
    Handle img(ImgOpenFile(path.c_str(), 0, 1));
    // The four tags get the ids 1 to 4 in order of creation, with the selectors 0, 5, 0, 5.
    for (u32 s : {0u, 5u, 0u, 5u}) {
      ImgTag t = text_tag(s, "x");
      ASSERT_EQ(ImgCreateTag(img, &t), 1);
    }
    EXPECT_EQ(ImgDeleteTag(img, 2), 1);
    // A freed id is not found a second time, and 0 is not an id of a tag made here.
    EXPECT_EQ(ImgDeleteTag(img, 2), 0);
    EXPECT_EQ(ImgDeleteTag(img, 0), 0);
    ImgTag bad = text_tag(0, "y");
    bad.kind = 6;
    // A tag of a refused kind must not reach the file, not even in part, so the bytes are compared
    // before and after.
    const auto before = read_bytes(path);
    EXPECT_EQ(ImgCreateTag(img, &bad), 0);
    EXPECT_EQ(read_bytes(path), before);
    ImgTag changed = text_tag(5, "changed");
    changed.id = 4;
    EXPECT_EQ(ImgSetTag(img, 4, &changed), 1);
    EXPECT_EQ(ImgSetTag(img, 2, &changed), 0);
  }
  Handle img(ImgOpenFile(path.c_str(), 0, 0));
  EXPECT_EQ(ImgGetTagCount(img), 3);
  std::vector<u32> ids;
  ImgTag t{};
  // The third argument is 0 to start and 1 to go on. Selector -1 matches any tag; id 2 was
  // deleted, which leaves 1, 3 and 4.
  for (int more = ImgEnumTags(img, -1, 0, &t); more; more = ImgEnumTags(img, -1, 1, &t)) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<u32>{1, 3, 4}));
  ids.clear();
  // Ids 2 and 4 had selector 5, and only 4 is left.
  for (int more = ImgEnumTags(img, 5, 0, &t); more; more = ImgEnumTags(img, 5, 1, &t)) ids.push_back(t.id);
  EXPECT_EQ(ids, (std::vector<u32>{4}));
  ASSERT_EQ(ImgGetTag(img, 4, &t), 1);
  EXPECT_STREQ(t.text, "changed");
  EXPECT_EQ(ImgGetTag(img, 2, &t), 0);
  // Tags do not disturb reading when the page is selected again.
  ASSERT_EQ(ImgSelectPage(img, 0), 1);
  std::array<u8, 16> band{};
  EXPECT_EQ(ImgReadBand(img, band.data(), 2), 2);
}

TEST(Tags, APageAddedBehindTheTagsHidesThem) {
  const auto path = tiff_with({white_page(64, 2)});
  {
    Handle img(ImgOpenFile(path.c_str(), 0, 1));
    ImgTag t = text_tag(0, "stamp");
    ASSERT_EQ(ImgCreateTag(img, &t), 1);
    ImgParams p = page_params(64, COMP_G4);
    // The page goes behind the tag just stored. Once the file is opened again both pages are
    // counted, but the tag is no longer found.
    ASSERT_EQ(ImgCreatePage(img, &p), 1);
    EXPECT_EQ(ImgCreateTag(img, &t), 0);  // not while a page is being written
    ImgEndPage(img);
  }
  Handle img(ImgOpenFile(path.c_str(), 0, 0));
  EXPECT_EQ(ImgGetPageCount(img), 2);
  EXPECT_EQ(ImgGetTagCount(img), 0);
}

// A TIFF file whose first IFD carries the legacy annotation field 32768.
Bytes legacy_tiff(const std::string& long_text) {
  Bytes b = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
  auto le16 = [&](unsigned v) { b.push_back(u8(v)), b.push_back(u8(v >> 8)); };
  auto le32 = [&](u32 v) { le16(v & 0xFFFF), le16(v >> 16); };
  auto entry = [&](unsigned tag, unsigned type, u32 count, u32 value) { le16(tag), le16(type), le32(count), le32(value); };
  // 8 bytes of header, 2 for the entry count, six entries of 12 and 4 for the next-IFD offset make
  // 86. The page's single byte lies at 86 and the block starts at 87, so the 6 here must agree
  // with the entry count written below.
  const u32 ifd_end = 8 + 2 + 12 * 6 + 4;
  const u32 data_at = ifd_end, block_at = ifd_end + 1;
  Bytes block;
  auto b16 = [&](unsigned v) { block.push_back(u8(v)), block.push_back(u8(v >> 8)); };
  block.resize(4);  // L, filled below
  block.push_back(0);
  b16(1);
  block.resize(block.size() + 45, 0xEE);  // one skipped record
  b16(2);
  // An entry is 9 bytes of filler, five 16-bit values, the last being the text's length, and then
  // the text without a terminator.
  auto legacy_entry = [&](unsigned x, unsigned y, const std::string& text) {
    block.resize(block.size() + 9, 0x55);
    b16(x), b16(y), b16(30), b16(40), b16(unsigned(text.size()));
    block.insert(block.end(), text.begin(), text.end());
  };
  legacy_entry(10, 20, "Received");
  legacy_entry(11, 21, long_text);
  // The length leaves out its own 4 bytes. With texts of 8 and 300 characters the block is 54 + 27
  // + 319 = 400 bytes, so 396 is stored.
  put_u32le(block, 0, u32(block.size() - 4));
  le16(6);
  // TIFF wants the fields in ascending order. In little-endian order a 16-bit value written as 32
  // bits still lies in the first bytes of its field, where it belongs.
  entry(256, 3, 1, 8);
  entry(257, 3, 1, 1);
  entry(259, 3, 1, 1);
  entry(273, 4, 1, data_at);
  entry(279, 4, 1, 1);
  entry(32768, 7, u32(block.size()), block_at);
  le32(0);
  b.push_back(0x81);  // the page: one line
  b.insert(b.end(), block.begin(), block.end());
  return b;
}

TEST(Tags, LegacyBlockEntriesComeBackAsTextTags) {
  const auto path = temp_dir() / "legacy.tif";
  write_bytes(path, legacy_tiff(std::string(300, 'z')));
  // Opened for writing, so the refusal of ImgCreateTag below comes from the block and not from a
  // read-only handle.
  Handle img(ImgOpenFile(path.c_str(), 0, 1));
  ASSERT_NE(img.img, nullptr);
  EXPECT_EQ(ImgGetTagCount(img), 2);
  ImgTag t{};
  ASSERT_EQ(ImgEnumTags(img, 99, 0, &t), 1);  // the selector is not used here
  EXPECT_EQ(t.kind, 1u);
  // Ids of block entries start at 0, unlike those of ordinary tags, which start at 1.
  EXPECT_EQ(t.id, 0u);
  EXPECT_EQ(t.x, 10);
  EXPECT_EQ(t.y, 20);
  EXPECT_EQ(t.coord3, 30u);
  EXPECT_EQ(t.coord4, 40u);
  // The block names no font, so the reader supplies Courier 12.
  EXPECT_EQ(t.font_size, 12u);
  EXPECT_STREQ(t.font_name, "Courier");
  EXPECT_STREQ(t.text, "Received");
  ASSERT_EQ(ImgEnumTags(img, 99, 1, &t), 1);
  EXPECT_EQ(t.id, 1u);
  // The 300 characters are cut to 256, and the text is still terminated.
  EXPECT_EQ(std::string(t.text), std::string(256, 'z'));
  EXPECT_EQ(ImgEnumTags(img, 99, 1, &t), 0);
  EXPECT_EQ(ImgGetTag(img, 0, &t), 0);  // the block is read-only
  ImgTag n = text_tag(0, "new");
  EXPECT_EQ(ImgCreateTag(img, &n), 0);  // an ordinary area would stay hidden behind the block
  ASSERT_EQ(ImgSelectPage(img, 0), 1);
  std::array<u8, 1> line{};
  EXPECT_EQ(ImgReadBand(img, line.data(), 1), 1);
  EXPECT_EQ(line[0], 0x81);
}

TEST(Raw, BytesInAndOut) {
  const auto path = temp_dir() / "r.txt";
  {
    Handle img(ImgCreateFile(path.c_str(), IMG_RAW));
    const std::string text = "Hello, fax";
    // A raw file has no pages: the line count is a number of bytes, and writing needs no
    // ImgCreatePage, which is refused here.
    EXPECT_EQ(ImgWriteBand(img, reinterpret_cast<const u8*>(text.data()), 0, int(text.size())), 10);
    ImgParams p = page_params(16, COMP_NONE);
    EXPECT_EQ(ImgCreatePage(img, &p), 0);
  }
  auto img = Image::open(path, IMG_RAW, false);
  ASSERT_TRUE(img);
  EXPECT_EQ((*img)->raw_size(), 10u);
  std::array<u8, 16> buf{};
  EXPECT_EQ((*img)->read_band(buf.data(), 4), 4u);
  // Asks for more than is left and gets the remaining 10 - 4 = 6 bytes.
  EXPECT_EQ((*img)->read_band(buf.data() + 4, 16), 6u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 10), "Hello, fax");
  EXPECT_EQ((*img)->page_count(), 0u);
}

TEST(Flavor16, SoftwareTextOfThe16BitBuild) {
  const auto path = temp_dir() / "s.tif";
  {
    auto img = Image::create(path, IMG_TIFF_II, Flavor::k16);
    ASSERT_TRUE(img);
    ImgParams p = page_params(64, COMP_G3, 1, IMGF_2D);
    ASSERT_TRUE((*img)->create_page(p));
    const Page page = random_page(64, 9, 4);
    (*img)->write_band(page.bits.data(), 0, 9);
    ASSERT_TRUE((*img)->end_page());
  }
  const Bytes b = read_bytes(path);
  // The software text lies at byte 234 of the file and ends with a zero byte, which is where the
  // string constructor stops.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[234])), "PIXKIT16 V1.20.007");
  // Its tag-less 2-D G3 is this library's own too.
  EXPECT_EQ(read_file(path).at(0), random_page(64, 9, 4));
}

#ifdef BRIVON_HAVE_PIXKIT16
TEST(Flavor16, UpperCaseExportsOfPixkit16) {
  EXPECT_EQ(IMGGETVERSION(), 0x01140007u);
  const auto dir = temp_dir();
  const Page page = random_page(1728, 12, 3);
  ASSERT_TRUE(write_file(dir / "f.mg3", IMG_MG3, {page}, page_params(1728, COMP_G4, 2)));
  EXPECT_EQ(IMGDETECTFILETYPE((dir / "f.mg3").c_str()), 0);  // MG3 opens by its explicit type only
  EXPECT_EQ(IMGOPENFILE((dir / "f.mg3").c_str(), 0, 0), nullptr);
  // Detection gives 0 for this file, so opening with type 0 fails as well; only the explicit type
  // works.
  ImgFile* mg3 = IMGOPENFILE((dir / "f.mg3").c_str(), IMG_MG3, 0);
  ASSERT_NE(mg3, nullptr);
  ASSERT_EQ(IMGSELECTPAGE(mg3, 0), 1);
  std::vector<u8> band(216 * 12);
  EXPECT_EQ(IMGREADBAND(mg3, band.data(), 12), 12);
  EXPECT_EQ(band, page.bits);
  IMGCLOSEFILE(mg3);

  // The same text as with Flavor::k16 is expected from the upper-case functions. They have their
  // own close function, whereas Handle would call ImgCloseFile.
  ImgFile* tif = IMGCREATEFILE((dir / "s.tif").c_str(), IMG_TIFF_II);
  ASSERT_NE(tif, nullptr);
  ImgParams p = page_params(1728, COMP_G3);
  ASSERT_EQ(IMGCREATEPAGE(tif, &p), 1);
  EXPECT_EQ(IMGWRITEBAND(tif, page.bits.data(), 0, 12), 12);
  EXPECT_EQ(IMGENDPAGE(tif), 1);
  IMGCLOSEFILE(tif);
  const Bytes b = read_bytes(dir / "s.tif");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[234])), "PIXKIT16 V1.20.007");
}
#endif

}  // namespace
}  // namespace brivon::imaging::testing
