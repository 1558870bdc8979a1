// One good file per container and named mutations of it: each gives its error (no handle, no
// page, a shorter page, tags ignored), never a crash, a hang or a read outside the file.
#include <functional>

#include <gtest/gtest.h>

#include "brivon/base/bytes.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

// kReadsShort wants fewer lines than the page has, none included; kReadsNothing wants the page
// selected but not one line read; kTagsIgnored wants the whole page and no tags. kNoCrash fixes no
// result, only that opening and reading come to an end.
enum class Expect { kOpenFails, kSelectFails, kReadsShort, kReadsNothing, kReadsFully, kTagsIgnored, kNoCrash };

struct Good {
  Bytes bytes;
  std::vector<Page> pages;
};

Good make_good(int type) {
  const auto path = temp_dir() / "good";
  Good g;
  ImgParams p;
  switch (type) {
    case IMG_TIFF_II: {  // a G4 page and an MH page
      g.pages = {random_page(1728, 40, 1), random_page(300, 20, 2)};
      // The two pages have different codings, so they are written one by one here and not with
      // write_file, which takes one set of parameters for the file.
      ImgFile* img = ImgCreateFile(path.c_str(), IMG_TIFF_II);
      for (const auto& [page, comp] : {std::pair{&g.pages[0], COMP_G4}, {&g.pages[1], COMP_MH}}) {
        p = page_params(page->width, unsigned(comp));
        EXPECT_EQ(ImgCreatePage(img, &p), 1);
        ImgWriteBand(img, page->bits.data(), 0, int(page->lines));
        ImgEndPage(img);
      }
      ImgCloseFile(img);
      break;
    }
    case IMG_DCX:
      g.pages = {random_page(64, 10, 3), random_page(64, 12, 4)};
      p = page_params(0, COMP_PCX);
      break;
    case IMG_PCX:
      g.pages = {random_page(100, 10, 5)};
      p = page_params(0, COMP_PCX_FILE);
      break;
    default:
      g.pages = {random_page(1728, 30, 6), random_page(1728, 30, 7)};
      p = page_params(0, COMP_G3, 2);
      break;
  }
  if (type != IMG_TIFF_II) {
    EXPECT_TRUE(write_file(path, type, g.pages, p));
  }
  // The last four bytes of the file then hold the position of the tag area, which the trailer
  // mutations overwrite. MG3 files get none, so they still finish with the 64-byte end record that
  // their own mutations cut off.
  if (type != IMG_MG3) {  // a tag area behind the pages
    ImgFile* img = ImgOpenFile(path.c_str(), 0, 1);
    ImgTag t{};
    t.kind = 1;
    EXPECT_EQ(ImgCreateTag(img, &t), 1);
    ImgCloseFile(img);
  }
  g.bytes = read_bytes(path);
  return g;
}

// A 1-bit BMP, and an RLE8 one.
Good make_bmp(bool rle8) {
  Good g;
  Bytes& b = g.bytes;
  const unsigned w = 20, h = 6;
  // The file header takes 14 bytes and the info header 40, so the fields up to 54 start as zero
  // and are set by position: 18 is the width, 22 the height, 28 the bits per pixel and 30 the
  // compression, where 1 means RLE8.
  b = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0};
  b.resize(54, 0);
  put_u32le(b, 14, 40);
  put_u32le(b, 18, w);
  put_u32le(b, 22, h);
  put_u16le(b, 26, 1);
  put_u16le(b, 28, rle8 ? 8 : 1);
  put_u32le(b, 30, rle8 ? 1 : 0);
  const Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
  b.insert(b.end(), palette.begin(), palette.end());
  // The pixels start behind the two palette entries, at 54 + 8 = 62, where the RLE8 mutations
  // expect the first run.
  put_u32le(b, 10, u32(b.size()));
  // The six rows are alike, so it makes no difference to the expected page that BMP stores the
  // bottom row first.
  if (rle8) {
    for (unsigned y = 0; y < h; ++y) b.insert(b.end(), {10, 15, 10, 0, 0, 0});  // 10 white, 10 black, end of line
    b.insert(b.end(), {0, 1});
  } else {
    // 20 pixels need three bytes; the fourth pads the row to a multiple of four.
    for (unsigned y = 0; y < h; ++y) b.insert(b.end(), {0xF0, 0x0F, 0xF0, 0});
  }
  Page page = white_page(w, h);
  // For the 1-bit file the three row bytes are read as one number, high bit first: x = 4 looks at
  // bit 19, which is 0, and palette entry 0 is black. Pixels 4 to 11 are black this way.
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x)
      if (rle8 ? x >= 10 : !((0xF00FF0u >> (23 - x)) & 1)) page.set(x, y);
  g.pages = {page};
  return g;
}

// Offsets inside the good files, found from their own structure.
u32 tiff_ifd(const Bytes& b, unsigned page) {
  // The offset of the first IFD is at 4. An IFD is a 2-byte entry count, that many 12-byte entries
  // and then the offset of the next IFD.
  u32 at = get_u32le(b, 4);
  for (unsigned i = 0; i < page; ++i) at = get_u32le(b, at + 2 + 12 * get_u16le(b, at));
  return at;
}
// Gives the position of an entry's value field, 8 bytes into the entry. The mutations step back
// from it: 4 bytes to the entry's count, 6 bytes to its field type.
size_t tiff_value(const Bytes& b, unsigned page, unsigned tag) {
  const u32 ifd = tiff_ifd(b, page);
  for (unsigned i = 0; i < get_u16le(b, ifd); ++i)
    if (get_u16le(b, ifd + 2 + 12 * i) == tag) return ifd + 2 + 12 * i + 8;
  ADD_FAILURE() << "no tag " << tag;
  return 0;
}
size_t mg3_first_page(const Bytes&) { return mg3_start().size(); }

struct Mutation {
  const char* name;
  int type;  // IMG_* of the good file; IMG_BMP + 100 for the RLE8 BMP
  std::function<void(Bytes&)> mutate;
  Expect expect;
  // The page that is selected and compared, so it must exist in the good file.
  unsigned page = 0;
};

void set32(Bytes& b, size_t at, u32 v) { put_u32le(b, at, v); }

// The DCX positions come from its layout: a 4-byte mark and 1024 offsets of 4 bytes put the first
// page at 4100, and its run data starts 128 bytes further on. There 0xFF asks for 63 repeats, far
// more than the 8 bytes of a 64-pixel line.
const std::vector<Mutation>& mutations() {
  // TiffIfdLinksToItself counts on the first IFD lying at 8 with 17 entries; a change in the
  // fields written moves that link. A strip offset past the end of the file makes the page
  // unselectable, whereas a byte count past the end does no harm to the lines read.
  static const std::vector<Mutation> m = {
      {"TiffFirstIfdPastEnd", IMG_TIFF_II, [](Bytes& b) { set32(b, 4, u32(b.size() + 100)); }, Expect::kOpenFails},
      {"TiffIfdChainLoops", IMG_TIFF_II,
       [](Bytes& b) { set32(b, tiff_ifd(b, 1) + 2 + 12 * get_u16le(b, tiff_ifd(b, 1)), 8); }, Expect::kOpenFails},
      {"TiffIfdLinksToItself", IMG_TIFF_II, [](Bytes& b) { set32(b, 8 + 2 + 12 * 17, 8); }, Expect::kOpenFails},
      {"TiffIfdEntriesPastEnd", IMG_TIFF_II, [](Bytes& b) { put_u16le(b, tiff_ifd(b, 1), 0xFFFF); },
       Expect::kOpenFails},
      {"TiffCutInsideFirstIfd", IMG_TIFF_II, [](Bytes& b) { b.resize(100); }, Expect::kOpenFails},
      {"TiffBadVersion", IMG_TIFF_II, [](Bytes& b) { b[2] = 43; }, Expect::kOpenFails},
      {"TiffWidthZero", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 0, 256), 0); }, Expect::kSelectFails},
      {"TiffWidthAbove2560", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 0, 256), 2561); },
       Expect::kSelectFails},
      {"TiffLengthAbove65535", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 0, 257), 70000); },
       Expect::kSelectFails},
      {"TiffLengthZero", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 0, 257), 0); }, Expect::kSelectFails},
      {"TiffStripOffsetPastEnd", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 1, 273), u32(b.size() + 9)); },
       Expect::kSelectFails, 1},
      {"TiffStripByteCountPastEnd", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 1, 279), 0x7FFFFFFF); },
       Expect::kReadsFully, 1},
      {"TiffStripCountsDiffer", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 0, 279) - 4, 2); },
       Expect::kSelectFails},
      {"TiffStripOffsetsOutsideFile", IMG_TIFF_II,
       [](Bytes& b) {
         // 1000 values no longer fit in the entry, so its value field is then read as the offset
         // of a list, and the next line puts that offset outside the file.
         set32(b, tiff_value(b, 0, 273) - 4, 1000);
         set32(b, tiff_value(b, 0, 273), 0xFFFFFF00);
       },
       Expect::kSelectFails},
      // Fields that only describe the page are left out when damaged.
      {"TiffSoftwarePastEnd", IMG_TIFF_II, [](Bytes& b) { set32(b, tiff_value(b, 0, 305), 0xFFFFFFF0); },
       Expect::kReadsFully},
      {"TiffResolutionNotRational", IMG_TIFF_II, [](Bytes& b) { put_u16le(b, tiff_value(b, 0, 282) - 6, 3); },
       Expect::kReadsFully},
      {"TiffUnknownFieldType", IMG_TIFF_II, [](Bytes& b) { put_u16le(b, tiff_value(b, 0, 256) - 6, 99); },
       Expect::kSelectFails},
      {"TiffCodedDataZeroed", IMG_TIFF_II,
       [](Bytes& b) {
         const u32 at = get_u32le(b, tiff_value(b, 0, 273));
         // The damage begins 200 bytes into the G4 data. 64 zero bits in a row are no G4 code, so
         // the decoder cannot get past them and the page ends early.
         std::fill_n(b.begin() + at + 200, 8, 0);
       },
       Expect::kReadsShort},
      {"TiffCodedDataCut", IMG_TIFF_II,
       [](Bytes& b) {
         // The MH page's strip is the last image data; the file now ends inside it.
         const u32 at = get_u32le(b, tiff_value(b, 1, 273));
         b.resize(at + 40);
       },
       Expect::kReadsShort, 1},
      {"TiffCompressionLzw", IMG_TIFF_II, [](Bytes& b) { put_u16le(b, tiff_value(b, 0, 259), 5); },
       Expect::kReadsNothing},
      {"TiffTagTrailerIntoImageData", IMG_TIFF_II, [](Bytes& b) { set32(b, b.size() - 4, 8); }, Expect::kTagsIgnored},
      {"TiffTagTrailerOutsideFile", IMG_TIFF_II, [](Bytes& b) { set32(b, b.size() - 4, u32(b.size() + 5)); },
       Expect::kTagsIgnored},
      {"TiffTagCountAboveSlots", IMG_TIFF_II, [](Bytes& b) { put_u16le(b, get_u32le(b, b.size() - 4), 9); },
       Expect::kTagsIgnored},
      {"DcxPageOffsetPastEnd", IMG_DCX, [](Bytes& b) { set32(b, 4, u32(b.size() + 10)); }, Expect::kSelectFails},
      {"DcxPageOffsetInsideTable", IMG_DCX, [](Bytes& b) { set32(b, 4, 8); }, Expect::kSelectFails},
      {"DcxPageHeaderMarkMissing", IMG_DCX, [](Bytes& b) { b[get_u32le(b, 8)] = 0; }, Expect::kSelectFails, 1},
      {"DcxRunPastLineEnd", IMG_DCX, [](Bytes& b) { b[4100 + 128] = 0xFF; }, Expect::kReadsShort},
      {"DcxDataCut", IMG_DCX, [](Bytes& b) { b.resize(get_u32le(b, 8) + 128 + 5); }, Expect::kReadsShort, 1},
      {"DcxTagTrailerIntoPageData", IMG_DCX, [](Bytes& b) { set32(b, b.size() - 4, 4100 + 130); },
       Expect::kTagsIgnored},
      {"PcxWidthHuge", IMG_PCX, [](Bytes& b) { put_u16le(b, 8, 0xFFFF); }, Expect::kOpenFails},
      {"PcxLineSizeWrong", IMG_PCX, [](Bytes& b) { put_u16le(b, 66, 99); }, Expect::kOpenFails},
      {"PcxNoLines", IMG_PCX, [](Bytes& b) { put_u16le(b, 10, 0xFFFF); }, Expect::kSelectFails},
      {"PcxMoreLinesThanData", IMG_PCX, [](Bytes& b) { put_u16le(b, 10, 5000); }, Expect::kNoCrash},
      {"PcxTagTrailerIntoPageData", IMG_PCX, [](Bytes& b) { set32(b, b.size() - 4, 130); }, Expect::kTagsIgnored},
      {"Mg3PageMarksMissing", IMG_MG3,
       [](Bytes& b) {
         // A page is a 68-byte header, N bytes of data and 4 more bytes, with N at 64, so the next
         // page starts 72 + N further on. The marks of both pages are cleared, which leaves no
         // page to find.
         const size_t first = mg3_first_page(b);
         b[first] = 0;
         b[first + 72 + get_u32le(b, first + 64)] = 0;
       },
       Expect::kOpenFails},
      {"Mg3Cut", IMG_MG3, [](Bytes& b) { b.resize(b.size() - 70); }, Expect::kOpenFails},
      {"Mg3EndRecordMissing", IMG_MG3, [](Bytes& b) { b.resize(b.size() - 64); }, Expect::kOpenFails},
      {"Mg3SizeHuge", IMG_MG3, [](Bytes& b) { set32(b, mg3_first_page(b) + 64, 0xFFFFFFF0); }, Expect::kNoCrash},
      {"Mg3SizePastEnd", IMG_MG3, [](Bytes& b) { set32(b, mg3_first_page(b) + 64, 250000); }, Expect::kOpenFails},
      {"Mg3UnknownCoding", IMG_MG3, [](Bytes& b) { set32(b, mg3_first_page(b) + 20, 3); }, Expect::kSelectFails},
      {"Mg3SizeZero", IMG_MG3,
       [](Bytes& b) {
         // A page whose N is 0 (its data then read as the next page header): nothing to select.
         set32(b, mg3_first_page(b) + 64, 0);
       },
       Expect::kNoCrash},
      {"Mg3CodedDataZeroed", IMG_MG3, [](Bytes& b) { std::fill_n(b.begin() + mg3_first_page(b) + 68 + 100, 6, 0); },
       Expect::kReadsShort},
      {"BmpNegativeHeight", IMG_BMP, [](Bytes& b) { set32(b, 22, u32(-6)); }, Expect::kSelectFails},
      {"BmpWidthHuge", IMG_BMP, [](Bytes& b) { set32(b, 18, 100000); }, Expect::kSelectFails},
      {"BmpHeightHuge", IMG_BMP, [](Bytes& b) { set32(b, 22, 0x7FFFFFFF); }, Expect::kSelectFails},
      {"BmpPixelsPastEnd", IMG_BMP, [](Bytes& b) { set32(b, 10, 0xFFFFFF00); }, Expect::kSelectFails},
      {"BmpRowsCut", IMG_BMP, [](Bytes& b) { b.resize(b.size() - 10); }, Expect::kNoCrash},
      {"Bmp24Bits", IMG_BMP, [](Bytes& b) { put_u16le(b, 28, 24); }, Expect::kSelectFails},
      {"BmpOddBitCount", IMG_BMP, [](Bytes& b) { put_u16le(b, 28, 3); }, Expect::kSelectFails},
      {"BmpRleOnOneBitRows", IMG_BMP, [](Bytes& b) { set32(b, 30, 1); }, Expect::kSelectFails},
      {"BmpHeaderCut", IMG_BMP, [](Bytes& b) { b.resize(30); }, Expect::kSelectFails},
      {"Rle8RunsPastTheRow", IMG_BMP + 100, [](Bytes& b) { b[62] = 200; }, Expect::kNoCrash},
      {"Rle8DeltaPastTheImage", IMG_BMP + 100,
       [](Bytes& b) { b.insert(b.begin() + 62, {0, 2, 255, 255}); },
       Expect::kNoCrash},
      {"Rle8AbsoluteRunCut", IMG_BMP + 100, [](Bytes& b) { b.resize(64), b[62] = 0, b[63] = 200; }, Expect::kNoCrash},
  };
  return m;
}

class Damaged : public ::testing::TestWithParam<Mutation> {};

TEST_P(Damaged, GivesItsErrorAndNothingWorse) {
  const Mutation& m = GetParam();
  Good good = m.type == IMG_BMP ? make_bmp(false) : m.type == IMG_BMP + 100 ? make_bmp(true) : make_good(m.type);
  const auto path = temp_dir() / "damaged";
  Bytes bytes = good.bytes;
  m.mutate(bytes);
  write_bytes(path, bytes);

  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  if (m.expect == Expect::kOpenFails) {
    EXPECT_EQ(img, nullptr);
    ImgCloseFile(img);
    return;
  }
  // These files may open or not, so img may be null here. The pages are read for the sake of the
  // reading, and what comes back is not compared.
  if (m.expect == Expect::kNoCrash) {
    // Whatever opens, every page of it reads to its end.
    read_file(path);
    ImgCloseFile(img);
    return;
  }
  ASSERT_NE(img, nullptr);
  const Page& want = good.pages.at(m.page);
  const int selected = ImgSelectPage(img, int(m.page));
  // Room for 1024 lines of the expected stride, sixteen times what one read asks for.
  std::vector<u8> band(size_t(want.stride()) * 65536 / 64);
  unsigned lines = 0;
  std::vector<u8> got;
  // A page that comes back with another width is not read, because band and got are laid out by
  // the expected stride. Its line count stays 0, so the check for a full page then fails.
  if (selected && ImgGetWidth(img) == int(want.width))
    for (int n; (n = ImgReadBand(img, band.data(), 64)) > 0; lines += unsigned(n))
      got.insert(got.end(), band.begin(), band.begin() + ptrdiff_t(size_t(n) * want.stride()));
  switch (m.expect) {
    case Expect::kSelectFails: EXPECT_EQ(selected, 0); break;
    case Expect::kReadsShort:
      EXPECT_EQ(selected, 1);
      // No lines at all passes too, and the comparison below then covers 0 bytes. Otherwise it
      // looks at the first line alone, since later ones may already carry the damage.
      EXPECT_LT(lines, want.lines);
      // What was delivered before the damage is the page's own.
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + ptrdiff_t(std::min(got.size(), size_t(want.stride()))),
                             want.bits.begin()));
      break;
    case Expect::kReadsNothing:
      EXPECT_EQ(selected, 1);
      EXPECT_EQ(lines, 0u);
      break;
    case Expect::kReadsFully:
    case Expect::kTagsIgnored:
      EXPECT_EQ(selected, 1);
      // Ignored tags share these checks because damage to the tag area must not reach the pages.
      EXPECT_EQ(lines, want.lines);
      EXPECT_EQ(got, want.bits);
      if (m.expect == Expect::kTagsIgnored) {
        EXPECT_EQ(ImgGetTagCount(img), 0);
        ImgTag t{};
        EXPECT_EQ(ImgEnumTags(img, -1, 0, &t), 0);
      }
      break;
    // kOpenFails and kNoCrash have returned above.
    default: break;
  }
  ImgCloseFile(img);
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged, ::testing::ValuesIn(mutations()),
                         [](const auto& info) { return std::string(info.param.name); });

// The baseline for the mutations: if a good file did not read whole, a mutation could pass for the
// wrong reason, its error being there before the damage.
TEST(Damaged, GoodFilesReadWhole) {
  for (int type : {IMG_TIFF_II, IMG_DCX, IMG_PCX, IMG_MG3, IMG_BMP, IMG_BMP + 100}) {
    SCOPED_TRACE(type);
    Good good = type == IMG_BMP ? make_bmp(false) : type == IMG_BMP + 100 ? make_bmp(true) : make_good(type);
    const auto path = temp_dir() / "good";
    write_bytes(path, good.bytes);
    EXPECT_EQ(read_file(path), good.pages);
  }
}

}  // namespace
}  // namespace brivon::imaging::testing
