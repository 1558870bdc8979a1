// ScheduleFileType's rules on small files: images through the image library first, then programs,
// printer languages, PostScript and plain text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "brivon/imaging/pixkit.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/qplan.h"
#include "temp_dir.h"

namespace brivon::scheduling {
namespace {

using testing::TempDir;

std::string line(size_t chars) { return std::string(chars, 'x'); }

struct ContentRow {
  const char* name;
  std::string bytes;
  u16 expected;
};
void PrintTo(const ContentRow& row, std::ostream* os) { *os << row.name; }


class ContentType : public ::testing::TestWithParam<ContentRow> {};

TEST_P(ContentType, IsDetected) {
  TempDir dir;
  const std::string path = dir.write("doc", GetParam().bytes);
  EXPECT_EQ(detect_document_type(path).type, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ContentType,
    ::testing::Values(
        ContentRow{"EmptyIsRefused", "", kTypeUnsupported},
        ContentRow{"ShortLines", "Dear Sir,\r\nplease call.\r\n", kTypeText},
        // 197 characters, CR, LF: the count reaches 199 and starts again.
        ContentRow{"Line197", line(197) + "\r\n" + line(197) + "\r\n", kTypeText},
        // 198 characters: the count reaches 200 at the LF.
        ContentRow{"Line198", line(10) + "\r\n" + line(198) + "\r\n", kTypeUnsupported},
        ContentRow{"LastLine199WithoutCrLf", "a\r\n" + line(199), kTypeText},
        ContentRow{"LastLine200WithoutCrLf", "a\r\n" + line(200), kTypeUnsupported},
        // LF and a lone CR end a line as CR LF does; the line end is counted with its line.
        ContentRow{"LfLine198", line(198) + "\n" + line(198) + "\n", kTypeText},
        ContentRow{"LfLine199", "a\n" + line(199) + "\n", kTypeUnsupported},
        ContentRow{"CrLine198", line(198) + "\r" + line(198) + "\r", kTypeText},
        ContentRow{"CrLine199", "a\r" + line(199) + "\ra", kTypeUnsupported},
        ContentRow{"LfThenCrAreTwoLineEnds", line(198) + "\n\r" + line(198), kTypeText},
        ContentRow{"MixedAtTheirLimits",
                   line(197) + "\r\n" + line(198) + "\n" + line(198) + "\r" + line(199), kTypeText},
        ContentRow{"MixedCrLfLineTooLong", line(198) + "\n" + line(198) + "\r\n" + line(5) + "\r", kTypeUnsupported},
        ContentRow{"UnixLetter5K", [] {
                     std::string s;
                     for (int i = 0; i < 80; ++i) s += line(60) + "\n";
                     return s;
                   }(),
                   kTypeText},
        ContentRow{"Program", "MZ\x90\x00 text after", kTypeUnsupported},
        ContentRow{"HelpFile", std::string("\x3F\x5F\x03\x00", 4), kTypeUnsupported},
        ContentRow{"PclReset", "\x1B" "E" "hello", kTypePcl5},
        ContentRow{"PclPageLength", "text \x1B&l66P more", kTypePcl5},
        ContentRow{"PclFontUpper", "\x1B(S3T", kTypePcl5},
        ContentRow{"EscapeAlone", "\x1B" "x", kTypeText},
        ContentRow{"PostScript", "%!PS-Adobe-2.0\r\n/x 1 def\r\nshowpage\r\n", kTypePostscript1},
        ContentRow{"PostScriptGrestore", "gsave 1 grestore", kTypePostscript1},
        // A word cut by the 255-character pieces is not seen.
        ContentRow{"PostScriptWordAcrossPieces", line(251) + "userdict", kTypeUnsupported},
        ContentRow{"PclBeatsPostScript", "showpage \x1B" "E", kTypePcl5}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes a one-page image through the image library.
bool write_image(const std::string& path, int file_type, unsigned width, unsigned compression) {
  ImgFile* img = ImgCreateFile(path.c_str(), file_type);
  if (img == nullptr) return false;
  ImgParams p{};
  p.width = u16(width);
  p.compression = u16(compression);
  p.color_bits = 1;
  p.fill_order = 1;
  p.x_res = 204;
  p.y_res = 196;
  p.res_unit = 2;
  const bool ok = ImgCreatePage(img, &p) == 1;
  std::vector<u8> band((width + 7) / 8 * 4, 0);
  if (ok) ImgWriteBand(img, band.data(), int(width), 4);
  ImgEndPage(img);
  ImgCloseFile(img);
  return ok;
}

TEST(ImageType, ContainersOfTheImageLibrary) {
  TempDir dir;
  const std::string tiff = (dir / "a.tif"), pcx = (dir / "a.pcx"),
                    dcx = (dir / "a.dcx"), narrow = (dir / "n.tif");
  ASSERT_TRUE(write_image(tiff, IMG_TIFF_II, 1728, COMP_G3));
  ASSERT_TRUE(write_image(pcx, IMG_PCX, 1728, COMP_PCX_FILE));
  ASSERT_TRUE(write_image(dcx, IMG_DCX, 1728, COMP_PCX));
  ASSERT_TRUE(write_image(narrow, IMG_TIFF_II, 1024, COMP_G4));

  Detection d = detect_document_type(tiff);
  EXPECT_EQ(d.type, kTypeTiff);
  EXPECT_FALSE(d.scalable);
  EXPECT_EQ(detect_document_type(pcx).type, kTypePcx);
  EXPECT_EQ(detect_document_type(dcx).type, kTypeDcx);
  d = detect_document_type(narrow);
  EXPECT_EQ(d.type, kTypeTiff);
  EXPECT_TRUE(d.scalable);  // not 1,728 pixels wide
  EXPECT_EQ(ScheduleFileType(tiff.c_str()), SCHED_TYPE_TIFF);
}

// The image library's answers, without files of every kind.
ImageProbe g_probe;
ImageProbe scripted_probe(const char*) { return g_probe; }

TEST(ImageType, ColorOnlyAsBmpAndUnreadablePagesRefused) {
  TempDir dir;
  const std::string path = dir.write("img", "plain text as far as the content goes");
  g_probe = ImageProbe{true, true, 800, 8, IMG_TIFF_II};
  Detection d = detect_document_type(path, scripted_probe);
  EXPECT_EQ(d.type, kTypeUnsupported);
  EXPECT_EQ(d.refusal, Refusal::Color);
  g_probe = ImageProbe{true, true, 800, 8, IMG_BMP};
  EXPECT_EQ(detect_document_type(path, scripted_probe).type, kTypeBmp);
  g_probe = ImageProbe{true, true, 1728, 1, IMG_MG3};
  EXPECT_EQ(detect_document_type(path, scripted_probe).type, kTypeMg3);
  g_probe = ImageProbe{true, false, 0, 0, IMG_TIFF_II};
  EXPECT_EQ(detect_document_type(path, scripted_probe).refusal, Refusal::Damaged);
  // An opened file of a kind with no document type goes on to the content rules.
  g_probe = ImageProbe{true, true, 1728, 1, IMG_RAW};
  EXPECT_EQ(detect_document_type(path, scripted_probe).type, kTypeText);
}

// Files whose first bytes name a container the image library cannot open: short enough lines
// that the text rule alone would take them.
TEST(ImageType, DamagedContainersAreNeverText) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::string ifd_loop = std::string("II*\0\x08\0\0\0\x01\0", 10) + std::string(12, '\0') +
                               std::string("\x08\0\0\0", 4);  // the next IFD is itself
  const Case cases[] = {
      {"TiffHeaderOnly", std::string("II*\0", 4)},
      {"TiffBigEndianRandomBody", std::string("MM\0*", 4) + "qwzrt\nlorem ipsum\n"},
      {"TiffIfdLoop", ifd_loop},
      {"DcxSignatureAlone", std::string("\xB1\x68\xDE\x3A", 4) + "text"},
      {"PcxHeaderCut", std::string("\x0A\x05\x01\x01", 4) + "abc"},
      {"Mg3HeaderCut", std::string("\x0A\0", 2) + "abc"},
      {"BmpHeaderCut", std::string("BM\x40\0\0\0\0\0\0\0", 10) + "abc"},
      {"PdfCut", "%PDF-1.4\n1 0 obj\n"},
      {"Gif", "GIF89a\x01\0\x01\0"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Detection d = detect_document_type(dir.write(c.name, c.bytes));
    EXPECT_EQ(d.type, kTypeUnsupported);
    EXPECT_EQ(d.refusal, Refusal::Damaged);
  }
  // Text that merely starts like a container name is text.
  EXPECT_EQ(detect_document_type(dir.write("bm", "BMW service notes\n")).type, kTypeText);
  EXPECT_EQ(detect_document_type(dir.write("ii", "II. Terms\n")).type, kTypeText);
  EXPECT_EQ(detect_document_type(dir.write("empty", "")).refusal, Refusal::Empty);
}

TEST(FileType, WhatIsNotAReadableFileIsUnsupported) {
  TempDir dir;
  EXPECT_EQ(ScheduleFileType((dir / "missing").c_str()), SCHED_TYPE_UNSUPPORTED);
  EXPECT_EQ(ScheduleFileType(dir.path().c_str()), SCHED_TYPE_UNSUPPORTED);  // a folder
  EXPECT_EQ(ScheduleFileType(nullptr), SCHED_TYPE_UNSUPPORTED);
  EXPECT_EQ(ScheduleFileType(dir.write("t.txt", "hello\r\n").c_str()), SCHED_TYPE_TEXT);
}

}  // namespace
}  // namespace brivon::scheduling
