// Container bytes as the layout tables give them, typed in here: TIFF IFDs, PCX runs and
// headers, the DCX table, MG3 headers, the tag area and its trailer, BMP rows, detection order.
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "brivon/base/bytes.h"
#include "container.h"
#include "store.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

// The layout tests run the library's writer and compare raw file bytes with values built here, so
// a mistake shared by the library's writer and reader cannot hide. Expected bytes are put together
// in file order with small append helpers, or single fields are picked out at offsets worked out
// from the layout. The BMP and detection tests go the other way: they write hand-made bytes and
// check what opening, band reading and detection make of them. In page and band memory a set bit
// is black, so PCX and BMP pixels appear complemented.
void append(Bytes& b, std::initializer_list<u8> more) { b.insert(b.end(), more); }
// Only the low 16 bits are stored, low byte first; 1728 (0x06C0) becomes C0 06.
void le16(Bytes& b, unsigned v) { append(b, {u8(v), u8(v >> 8)}); }
void le32(Bytes& b, u32 v) { append(b, {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}); }
// One IFD entry: tag, type, count, value word (SHORT values in its low half).
void entry(Bytes& b, unsigned tag, unsigned type, u32 count, u32 value) {
  // The four fields add up to 12 bytes, the step used in the entry offsets below. Writing a SHORT
  // through le32 puts it in the first two bytes with zeros behind it, which is right for
  // little-endian files only.
  le16(b, tag);
  le16(b, type);
  le32(b, count);
  le32(b, value);
}

// The range must lie inside b, since nothing is clamped; a file that came out too short has to be
// caught by a size check first.
Bytes slice(const Bytes& b, size_t at, size_t n) { return Bytes(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + n)); }

// A 1728-pixel page of two white lines, modified Huffman, fill order 1, 204 × 196 per inch.
TEST(TiffLayout, MhPageIsByteExact) {
  const auto path = temp_dir() / "mh.tif";
  ASSERT_TRUE(write_file(path, IMG_TIFF_II, {white_page(1728, 2)}, page_params(1728, COMP_MH)));
  Bytes want = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};  // "II", 42, first IFD at 8
  // The entry count fixes each later offset: the IFD takes 2 + 16 * 12 + 4 = 198 bytes from 8, so
  // the data behind it begins at 206. One more entry would move the resolutions, the software text
  // and the strip by 12.
  le16(want, 16);                                                 // 16 entries
  entry(want, 254, 4, 1, 0);                                      // NewSubfileType
  entry(want, 256, 4, 1, 1728);                                   // ImageWidth
  entry(want, 257, 4, 1, 2);                                      // ImageLength, completed
  entry(want, 258, 3, 1, 1);                                      // BitsPerSample
  entry(want, 259, 3, 1, 2);                                      // Compression
  entry(want, 262, 3, 1, 0);                                      // PhotometricInterpretation
  entry(want, 263, 3, 1, 1);                                      // Threshholding
  entry(want, 266, 3, 1, 1);                                      // FillOrder
  entry(want, 273, 4, 1, 312);                                    // StripOffsets = 8 + 112 + 192
  entry(want, 277, 3, 1, 1);                                      // SamplesPerPixel
  entry(want, 278, 4, 1, 2);                                      // RowsPerStrip
  // Two lines of three bytes each, since each coded line is filled up to a whole byte.
  entry(want, 279, 4, 1, 6);                                      // StripByteCounts
  entry(want, 282, 5, 1, 206);                                    // XResolution at A + 6 + 12n
  entry(want, 283, 5, 1, 214);                                    // YResolution
  entry(want, 296, 3, 1, 2);                                      // ResolutionUnit
  // The 90 bytes are the 18 characters and 72 zeros appended below; 222 + 90 = 312 is where the
  // strip begins.
  entry(want, 305, 2, 90, 222);                                   // Software
  le32(want, 0);                                                  // no next IFD
  le32(want, 204), le32(want, 1), le32(want, 196), le32(want, 1);
  const char* software = "PIXKIT32 V1.20.007";
  want.insert(want.end(), software, software + 18);
  want.resize(want.size() + 72, 0);
  // A white run of 1728 is the make-up code 010011011 followed by the terminating code for zero,
  // 00110101. These 17 bits give 4D 9A and a last 1 bit, padded to 80.
  append(want, {0x4D, 0x9A, 0x80, 0x4D, 0x9A, 0x80});  // two all-white MH lines
  EXPECT_EQ(read_bytes(path), want);
}

// A G3 page has one entry more than the MH page, T4Options, so everything behind the IFD lies 12
// bytes further on: 8 + 2 + 17 * 12 + 4 = 218 for XResolution.
TEST(TiffLayout, G3PageOffsetsAndOptions) {
  const auto path = temp_dir() / "g3.tif";
  ASSERT_TRUE(write_file(path, IMG_TIFF_II, {white_page(1728, 1)},
                         page_params(1728, COMP_G3, 2, IMGF_2D | IMGF_EOL_ALIGN | IMGF_INVERT)));
  const Bytes b = read_bytes(path);
  EXPECT_EQ(get_u16le(b, 8), 17);
  // Entries start at 10, after the 8-byte header and the 2-byte count, and the value word is 8
  // bytes into an entry. Reading all 32 bits also works for a SHORT, as its upper half is zero.
  auto value = [&](unsigned i) { return get_u32le(b, 10 + 12 * i + 8); };
  EXPECT_EQ(get_u16le(b, 10 + 12 * 7), 266);
  EXPECT_EQ(value(7), 2u);           // FillOrder
  EXPECT_EQ(value(8), 324u);         // StripOffsets = 8 + 112 + 204
  EXPECT_EQ(value(12), 218u);        // XResolution
  EXPECT_EQ(value(13), 226u);        // YResolution
  EXPECT_EQ(get_u16le(b, 10 + 12 * 14), 292);
  // Bit 0 says two-dimensional coding and bit 2 says EOLs filled to a byte boundary, 1 + 4 = 5.
  // The invert flag leaves no trace in the tag.
  EXPECT_EQ(value(14), 5u);          // T4Options = flags & 7
  EXPECT_EQ(value(16), 234u);        // Software
  // Building the string from a pointer stops at the first zero, so this also shows that the text
  // is terminated within its field.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[234])), "PIXKIT32 V1.20.007");
}

TEST(TiffLayout, BigEndianFileIsBigEndianThroughout) {
  const auto path = temp_dir() / "mm.tif";
  ASSERT_TRUE(write_file(path, IMG_TIFF_MM, {white_page(1728, 2)}, page_params(1728, COMP_G4)));
  const Bytes b = read_bytes(path);
  // The last two bytes are the entry count, 17, which puts XResolution at 218 as in the
  // little-endian G3 file.
  EXPECT_EQ(slice(b, 0, 10), (Bytes{0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, 0x11}));
  // BitsPerSample: SHORT 1, the value in the first half of the value word.
  EXPECT_EQ(slice(b, 10 + 12 * 3, 12), (Bytes{0x01, 0x02, 0x00, 0x03, 0, 0, 0, 1, 0x00, 0x01, 0, 0}));
  // XResolution 204/1 at 8 + 6 + 204.
  EXPECT_EQ(slice(b, 218, 8), (Bytes{0, 0, 0, 204, 0, 0, 0, 1}));
  // Opening tells the two byte orders apart, whereas detection by path reports IMG_TIFF_II for
  // both, as the detection table below expects.
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(ImgGetFileType(img), IMG_TIFF_MM);
  ImgCloseFile(img);
}

TEST(TiffLayout, PagesChainInOrderAndTheLastLinkIsZero) {
  const auto path = temp_dir() / "three.tif";
  // A width of 0 in the parameters leaves each page its own width, which the ImageWidth check at
  // the end depends on.
  ASSERT_TRUE(write_file(path, IMG_TIFF_II, {white_page(100, 1), white_page(200, 2), white_page(300, 3)},
                         page_params(0, COMP_G4)));
  const Bytes b = read_bytes(path);
  std::vector<u32> ifds;
  // The link to the next IFD follows the last entry, at 2 + 12 * count from the start of the IFD.
  // The count is read from each IFD, so the walk does not depend on how many entries a page has.
  for (u32 at = get_u32le(b, 4); at != 0; at = get_u32le(b, at + 2 + 12 * get_u16le(b, at))) ifds.push_back(at);
  ASSERT_EQ(ifds.size(), 3u);
  EXPECT_EQ(ifds[0], 8u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(get_u32le(b, ifds[i] + 2 + 12 * 1 + 8), 100 * (i + 1));  // ImageWidth
}

TEST(PcxLayout, HeaderAndRunsOfTheTables) {
  const auto path = temp_dir() / "p.pcx";
  Page page = white_page(1728, 2);
  page.line(1)[0] = 0x3F;  // complemented C0: a run of one at or above C0 takes two bytes
  page.line(1)[1] = 0x40;  // complemented BF: one byte
  ImgParams params = page_params(1728, COMP_PCX_FILE);
  params.color_bits = 0;  // the library writes 1-bit pages whatever the record says
  ASSERT_TRUE(write_file(path, IMG_PCX, {page}, params));
  Bytes want = {0x0A, 2, 1, 1};
  // The limits are inclusive, so 1728 pixels and 2 lines are stored as 1727 and 1.
  le16(want, 0), le16(want, 0), le16(want, 1727), le16(want, 1);  // xmin, ymin, xmax, ymax
  le16(want, 204), le16(want, 196);
  append(want, {0, 0, 0, 0xFF, 0xFF, 0xFF});  // palette: entry 0 black, entry 1 white
  want.resize(64, 0);  // the other 14 entries
  append(want, {0, 1});
  // 1728 / 8 = 216 bytes for the single plane.
  le16(want, 216);  // bytes per line
  want.resize(128, 0);
  // A run byte is C0 plus a count of at most 63, followed by the value: 3 * 63 + 27 = 216, and C0
  // + 27 = DB. White is stored as FF because the page bits are complemented.
  append(want, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xDB, 0xFF});  // 216 × FF: 63, 63, 63, 27
  // Coding starts afresh on each line, so the FF run of the first line does not join this one.
  // Here 214 = 3 * 63 + 25, and C0 + 25 = D9.
  append(want, {0xC1, 0xC0, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD9, 0xFF});  // C0, BF, 214 × FF
  EXPECT_EQ(read_bytes(path), want);
}

// 1729 pixels need 216 bytes and one more bit, so 217. The writer keeps this odd count instead of
// rounding up to an even one, and the reader has to accept it.
TEST(PcxLayout, OddWidthHasItsBytesPerLineAndOpensAgain) {
  const auto path = temp_dir() / "p.pcx";
  ASSERT_TRUE(write_file(path, IMG_PCX, {random_page(1729, 5, 1)}, page_params(1729, COMP_PCX_FILE)));
  const Bytes b = read_bytes(path);
  EXPECT_EQ(get_u16le(b, 8), 1728);
  EXPECT_EQ(get_u16le(b, 66), 217);
  EXPECT_EQ(read_file(path).at(0), random_page(1729, 5, 1));
}

TEST(DcxLayout, TableEntriesPointAtPcxHeaders) {
  const auto path = temp_dir() / "d.dcx";
  ASSERT_TRUE(write_file(path, IMG_DCX, {white_page(64, 2), white_page(64, 3)}, page_params(64, COMP_PCX)));
  const Bytes b = read_bytes(path);
  EXPECT_EQ(slice(b, 0, 4), (Bytes{0xB1, 0x68, 0xDE, 0x3A}));
  EXPECT_EQ(get_u32le(b, 4), 4100u);  // behind the signature and the 1024 entries
  const u32 second = get_u32le(b, 8);
  // The first page is its 128-byte header and two coded lines of two bytes each, so the second
  // starts at 4232 with no gap.
  EXPECT_EQ(second, 4100u + 128 + 2 * 2);  // two lines of 8 white bytes: C8 FF each
  // A zero entry ends the table after the two pages.
  EXPECT_EQ(get_u32le(b, 12), 0u);
  EXPECT_EQ(b[4100], 0x0A);
  EXPECT_EQ(b[second], 0x0A);
  for (const u32 page : {4100u, second})
    EXPECT_EQ(slice(b, page + 16, 6), (Bytes{0, 0, 0, 0xFF, 0xFF, 0xFF})) << "palette of the page at " << page;
  EXPECT_EQ(get_u16le(b, second + 10), 2);  // ymax of the 3-line page
}

// A page record is a 64-byte header, a 32-bit data size, the data and a 32-bit zero, 72 bytes plus
// the data. Writing in two sessions shows that appending replaces the end record and continues the
// page numbers.
TEST(Mg3Layout, PageHeadersSizesAndEndRecord) {
  const auto path = temp_dir() / "f.mg3";
  Page page = white_page(1728, 1);
  ImgParams fine = page_params(1728, COMP_MH, 2);
  ASSERT_TRUE(write_file(path, IMG_MG3, {page}, fine));
  ImgFile* img = ImgCreateFile(path.c_str(), IMG_MG3);  // a second handle appends
  ASSERT_NE(img, nullptr);
  ImgParams standard = page_params(1728, COMP_G4, 2);
  // Set apart from the first page so that the resolution and coding fields of the two headers must
  // differ.
  standard.y_res = 98;
  ASSERT_EQ(ImgCreatePage(img, &standard), 1);
  ImgWriteBand(img, page.bits.data(), 0, 1);
  ImgEndPage(img);
  ImgCloseFile(img);

  const Bytes b = read_bytes(path);
  // Offsets are counted from the end of the start bytes, so the test does not depend on their
  // length.
  const size_t p1 = mg3_start().size();
  Bytes head1 = {0x47, 0x33, 0x40, 0x00, 0x00, 0x00, 0x01, 0x00};  // "G3", 64, 0, page 1
  le32(head1, 64), le32(head1, 0), le32(head1, 64), le32(head1, 1);  // fine; one-dimensional lines
  head1.resize(64, 0);
  EXPECT_EQ(slice(b, p1, 64), head1);
  // The data size comes from the file itself; the test pins the framing around the coded data, not
  // its length.
  const u32 n1 = get_u32le(b, p1 + 64);
  EXPECT_EQ(get_u32le(b, p1 + 68 + n1), 0u);
  // The second handle's page took the place of the first end record.
  const size_t p2 = p1 + 72 + n1;
  EXPECT_EQ(slice(b, p2, 8), (Bytes{0x47, 0x33, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00}));
  EXPECT_EQ(get_u32le(b, p2 + 16), 32u);  // standard resolution
  EXPECT_EQ(get_u32le(b, p2 + 20), 4u);   // T.6
  const u32 n2 = get_u32le(b, p2 + 64);
  Bytes end = {0x67, 0x40, 0x40, 0x00};
  end.resize(64, 0);
  EXPECT_EQ(slice(b, p2 + 72 + n2, 64), end);
  // The exact size proves that just one end record is left and that nothing follows it.
  EXPECT_EQ(b.size(), p2 + 72 + n2 + 64);

  img = ImgOpenFile(path.c_str(), IMG_MG3, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(ImgGetPageCount(img), 2);
  ImgParams q{};
  // Page indexes count from 0 here, while the page number stored in the header counts from 1.
  ASSERT_EQ(ImgQueryParams(img, 1, &q), 1);
  EXPECT_EQ(q.compression, COMP_G4);
  EXPECT_EQ(q.y_res, 98);
  EXPECT_EQ(q.width, 1728);
  EXPECT_EQ(q.fill_order, 2);
  ImgCloseFile(img);
}

// The tag area is appended behind the image data: a 16-bit count of slots, records of 349 bytes,
// and an 8-byte trailer that holds the offset of the area, so it can be found from the end of the
// file.
TEST(TagLayout, AreaRecordsAndTrailer) {
  const auto path = temp_dir() / "t.pcx";
  ASSERT_TRUE(write_file(path, IMG_PCX, {white_page(64, 2)}, page_params(64, COMP_PCX_FILE)));
  // Must be taken before the first tag is made, as the untagged length is where the area begins.
  const size_t area = read_bytes(path).size();
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 1);
  ASSERT_NE(img, nullptr);
  ImgTag tag{};
  tag.kind = 1;
  tag.selector = 7;
  tag.x = -3;
  std::strcpy(tag.text, "Page ~p");
  std::strcpy(tag.font_name, "Courier");
  ASSERT_EQ(ImgCreateTag(img, &tag), 1);
  EXPECT_EQ(tag.id, 1u);
  // The file is read while the handle is still open, so a tag has to be on disk when ImgCreateTag
  // returns.
  Bytes b = read_bytes(path);
  ASSERT_EQ(b.size(), area + 2 + 349 + 8);
  EXPECT_EQ(get_u16le(b, area), 1);
  Bytes record = {1, 0, 0, 0, 1, 0, 0, 0};  // kind 1, id 1
  record.resize(16, 0);
  // These three words lie at offsets 16, 20 and 24. The negative x is stored in two's complement,
  // FD FF FF FF.
  le32(record, 7), le32(record, 0), le32(record, u32(-3));  // selector, kept bytes, x
  record.resize(44, 0);
  const char* text = "Page ~p";
  record.insert(record.end(), text, text + 7);
  // The text field runs from 44 to 301, 257 bytes, and the font name takes the remaining 48; both
  // are filled up with zeros.
  record.resize(301, 0);
  const char* font = "Courier";
  record.insert(record.end(), font, font + 7);
  record.resize(349, 0);
  EXPECT_EQ(slice(b, area + 2, 349), record);
  Bytes trailer = {0x54, 0x41, 0x47, 0x2A};
  le32(trailer, u32(area));
  EXPECT_EQ(slice(b, b.size() - 8, 8), trailer);

  // The struct still carries id 1 from the first call, yet the new tag gets 2: the id is an output
  // and its old value is ignored.
  ASSERT_EQ(ImgCreateTag(img, &tag), 1);
  EXPECT_EQ(tag.id, 2u);
  ASSERT_EQ(ImgDeleteTag(img, 1), 1);
  const Bytes before = read_bytes(path);
  EXPECT_EQ(slice(before, area + 2, 349), Bytes(349, 0));  // freed slot zeroed
  ASSERT_EQ(ImgCreateTag(img, &tag), 1);
  // The slot is used again but the id is not: 1 was deleted, 2 is still in use, so the next is 3.
  EXPECT_EQ(tag.id, 3u);
  const Bytes after = read_bytes(path);
  EXPECT_EQ(after.size(), before.size());  // the freed slot was reused, trailer unchanged
  EXPECT_EQ(slice(after, after.size() - 8, 8), trailer);
  EXPECT_EQ(get_u32le(after, area + 2 + 4), 3u);
  // The count covers slots, so filling the freed one leaves it at 2.
  EXPECT_EQ(get_u16le(after, area), 2);
  ImgCloseFile(img);
}

// Builds a 14-byte file header and a 40-byte info header, hence 54, with the remaining header
// fields zero. Rows must come bottom-up and already padded to 4 bytes; the function neither orders
// nor pads them.
Bytes bmp_file(unsigned bits, unsigned width, unsigned height, const Bytes& palette, const Bytes& rows) {
  Bytes b = {'B', 'M'};
  le32(b, u32(54 + palette.size() + rows.size()));
  le32(b, 0);
  le32(b, u32(54 + palette.size()));  // pixel rows
  le32(b, 40);
  le32(b, width), le32(b, height);
  le16(b, 1), le16(b, bits);
  le32(b, 0);  // compression
  b.resize(54, 0);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(BmpRows, OneBitRowsAreFourBytesAndTheFirstLineIsTheLastRow) {
  const auto path = temp_dir() / "b.bmp";
  // Rows bottom-up, 4 bytes each; black is palette entry 0.
  write_bytes(path, bmp_file(1, 10, 3, {0, 0, 0, 0, 255, 255, 255, 0},
                             {0xFF, 0xC0, 0, 0, /*middle*/ 0xF0, 0x00, 0, 0, /*top*/ 0x00, 0x00, 0, 0}));
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(ImgSelectPage(img, 0), 1);
  EXPECT_EQ(ImgGetComp(img), COMP_NONE);
  EXPECT_EQ(ImgGetColorBits(img), 1);
  std::array<u8, 6> band{};
  ASSERT_EQ(ImgReadBand(img, band.data(), 3), 3);
  // Band lines are packed to 2 bytes for 10 pixels, without the BMP padding. The middle row F0 00
  // has 4 white and 6 black pixels and becomes 0F C0, with the 6 unused bits left at zero.
  EXPECT_EQ(band, (std::array<u8, 6>{0xFF, 0xC0, 0x0F, 0xC0, 0x00, 0x00}));
  ImgCloseFile(img);
}

// The palette is all zero, so the expected shades follow from the pixel values and not from
// palette colours. The 8 lines show the pattern row by row; it repeats after 4.
TEST(BmpRows, FourBitLevelsBecomePatterns) {
  const auto path = temp_dir() / "b4.bmp";
  Bytes rows;
  for (int y = 0; y < 8; ++y) append(rows, {0x22, 0x22, 0x22, 0x22});  // 8 pixels of level 2
  write_bytes(path, bmp_file(4, 8, 8, Bytes(64, 0), rows));
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(ImgSelectPage(img, 0), 1);
  std::array<u8, 8> band{};
  ASSERT_EQ(ImgReadBand(img, band.data(), 8), 8);
  // Pattern 88 00 00 00 88 00 00 00: set bits are white.
  EXPECT_EQ(band, (std::array<u8, 8>{0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF}));
  ImgCloseFile(img);
}

TEST(BmpRows, Rle4RowsAreDecoded) {
  const auto path = temp_dir() / "r4.bmp";
  // Bottom row: 8 pixels alternating levels 15 and 0; top row: an absolute run 15 15 0 0, the
  // rest skipped (level 0).
  Bytes b = bmp_file(4, 8, 2, Bytes(64, 0), {8, 0xF0, 0, 0, 0, 4, 0xFF, 0x00, 0, 0, 0, 1});
  // Offset 30 is the compression field, which bmp_file leaves at 0 for plain rows.
  put_u32le(b, 30, 2);  // RLE4
  write_bytes(path, b);
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  ASSERT_NE(img, nullptr);
  ASSERT_EQ(ImgSelectPage(img, 0), 1);
  EXPECT_EQ(ImgGetComp(img), COMP_RLE4);
  std::array<u8, 2> band{};
  ASSERT_EQ(ImgReadBand(img, band.data(), 2), 2);
  // The top row comes first: 15 15 and six zeros give 00111111, 3F. The bottom row alternates
  // white and black, 01010101, 55.
  EXPECT_EQ(band, (std::array<u8, 2>{0x3F, 0x55}));  // level 15 is white, level 0 black
  ImgCloseFile(img);
}

// Each case has two expected results because the 16-bit flavor does not know MG3 and answers
// IMG_NONE where the other answers IMG_MG3.
struct DetectCase {
  const char* name;
  Bytes bytes;
  int type32;
  int type16;
};

// Fills just the fields that vary between the cases; xmin stays 0, so the width is xmax + 1. For
// 1727 that is 1728 pixels, or 216 bytes per line.
Bytes pcx_header(u8 encoding, unsigned xmax, unsigned bpl) {
  Bytes b(128, 0);
  b[0] = 0x0A;
  b[2] = encoding;
  put_u16le(b, 8, u16(xmax));
  put_u16le(b, 66, u16(bpl));
  return b;
}

// The size must not be below the prefix length, as resize would then cut the prefix off.
Bytes with_prefix(Bytes prefix, size_t size) {
  prefix.resize(size, 0);
  return prefix;
}

class Detect : public ::testing::TestWithParam<DetectCase> {};

// The same bytes go through the path call and, for the 16-bit flavor, through a memory store, so
// both outcomes come from one input.
TEST_P(Detect, FirstMatchingTestWins) {
  const DetectCase& c = GetParam();
  const auto path = temp_dir() / "x";
  write_bytes(path, c.bytes);
  EXPECT_EQ(ImgDetectFileType(path.c_str()), c.type32);
  auto store = make_memory_store(c.bytes, false);
  EXPECT_EQ(detect_file_type(*store, Flavor::k16), c.type16);
}

// The cases pin the order of the tests. A header starting with 0A that fails the PCX checks falls
// through to MG3, even without the letters G3. For xmax 1728 the line needs 217 bytes, and 218,
// rounded up to 16 bits, passes too. In the BMP cases byte 14 is the info header size: 40 and 12
// are accepted, 124 is not.
INSTANTIATE_TEST_SUITE_P(
    Order, Detect,
    ::testing::Values(
        DetectCase{"TiffII", with_prefix({0x49, 0x49, 0x2A, 0x00}, 16), IMG_TIFF_II, IMG_TIFF_II},
        DetectCase{"TiffMM", with_prefix({0x4D, 0x4D, 0x00, 0x2A}, 16), IMG_TIFF_II, IMG_TIFF_II},
        DetectCase{"Pcx", pcx_header(1, 1727, 216), IMG_PCX, IMG_PCX},
        DetectCase{"PcxLinesPaddedTo16", pcx_header(1, 1728, 218), IMG_PCX, IMG_PCX},
        DetectCase{"PcxWithWrongLineSizeIsMg3", pcx_header(1, 1727, 300), IMG_MG3, IMG_NONE},
        DetectCase{"ZeroAThenNotRunLengthIsMg3", pcx_header(2, 1727, 216), IMG_MG3, IMG_NONE},
        DetectCase{"Dcx", with_prefix({0xB1, 0x68, 0xDE, 0x3A}, 16), IMG_DCX, IMG_DCX},
        DetectCase{"Mg3", with_prefix({0x0A, 0x00, 0x47, 0x33}, 16), IMG_MG3, IMG_NONE},
        DetectCase{"Bmp40", with_prefix({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40}, 32), IMG_BMP, IMG_BMP},
        DetectCase{"Bmp12", with_prefix({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12}, 32), IMG_BMP, IMG_BMP},
        DetectCase{"BmpOtherHeader", with_prefix({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 124}, 32), IMG_NONE,
                   IMG_NONE},
        DetectCase{"Gif", with_prefix({'G', 'I', 'F', '8', '9', 'a'}, 16), IMG_NONE, IMG_NONE},
        DetectCase{"Empty", {}, IMG_NONE, IMG_NONE}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::imaging::testing
