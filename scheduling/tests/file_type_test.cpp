// ScheduleFileType's rules on small files: images through the image library first, then programs,
// printer languages, PostScript and plain text.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "brivon/imaging/pixkit.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/qplan.h"
#include "sample_pdf.h"
#include "temp_dir.h"
#include "test_images.h"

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

using testing::write_image;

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
      {"Gif", "GIF89a\x01\0\x01\0"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Detection d = detect_document_type(dir.write(c.name, c.bytes));
    EXPECT_EQ(d.type, kTypeUnsupported);
    EXPECT_EQ(d.refusal, Refusal::Damaged);
  }
  // A PDF header makes a PDF, damaged or not: the conversion before any upload refuses it.
  EXPECT_EQ(detect_document_type(dir.write("PdfCut", "%PDF-1.4\n1 0 obj\n")).type, kTypePdf);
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

// PDF by its header before the content rules (a stream holding ESC E is no PCL file); after them,
// whatever poppler opens. A locked document is still a PDF: sending it gives the reason.
TEST(FileType, PdfDocuments) {
  using namespace imaging::testing;
  TempDir dir;
  const std::vector<SamplePage> page = {text_page(kLetterWidth, kLetterHeight, 1, 3)};
  const std::string pdf = make_pdf(page);
  SamplePage escaped = page[0];
  escaped.lines.push_back("\x1B" "E reset");
  const std::string with_escape = make_pdf({escaped});
  ASSERT_NE(with_escape.find("\x1B" "E"), std::string::npos);

  EXPECT_EQ(ScheduleFileType(dir.write("a.pdf", pdf).c_str()), SCHED_TYPE_PDF);
  EXPECT_EQ(detect_document_type(dir.write("escape.pdf", with_escape)).type, kTypePdf);
  EXPECT_EQ(detect_document_type(dir.write("locked.pdf", make_locked_pdf(page))).type, kTypePdf);
  // Mail headers in front of the document: no rule takes it, poppler does.
  EXPECT_EQ(detect_document_type(dir.write("mail", std::string(300, 'h') + "\x01\x02\n" + pdf)).type, kTypePdf);
  // Text that merely names the header stays text.
  EXPECT_EQ(detect_document_type(dir.write("note.txt", "Files begin with %PDF-1.4\r\n")).type, kTypeText);
}

}  // namespace
}  // namespace brivon::scheduling
