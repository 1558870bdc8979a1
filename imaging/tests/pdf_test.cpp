// PDF export read back by poppler: page count, page sizes in points, and the pages rendered at
// their own resolution compared pixel by pixel with the source. The cross-reference table is
// checked here byte by byte, since poppler quietly repairs a broken one.
#include <cstdio>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "pixkit_tool.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

using Bytes = std::vector<u8>;

const std::string kPdfinfo = BRIVON_PDFINFO, kPdftoppm = BRIVON_PDFTOPPM;

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

std::string shell_word(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

int pixkit(std::vector<std::string> args, std::string* err_text = nullptr) {
  std::ostringstream out, err;
  const int code = tool::run(args, out, err);
  if (err_text) *err_text = err.str();
  return code;
}

// Every object the xref table names starts where it says.
void expect_xref_exact(const Bytes& pdf) {
  const std::string s(pdf.begin(), pdf.end());
  const size_t sx = s.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const size_t xref = std::stoul(s.substr(sx + 10));
  ASSERT_EQ(s.compare(xref, 5, "xref\n"), 0);
  std::istringstream in(s.substr(xref + 5));
  unsigned first = 0, count = 0;
  in >> first >> count;
  ASSERT_EQ(first, 0u);
  ASSERT_GT(count, 3u);
  in.get();
  std::string entry(20, ' ');
  in.read(entry.data(), 20);
  EXPECT_EQ(entry, "0000000000 65535 f \n");
  for (unsigned i = 1; i < count; ++i) {
    in.read(entry.data(), 20);
    ASSERT_EQ(entry.substr(10), " 00000 n \n") << i;
    const size_t at = std::stoul(entry.substr(0, 10));
    EXPECT_EQ(s.compare(at, std::to_string(i).size() + 6, std::to_string(i) + " 0 obj"), 0) << "object " << i;
  }
}

struct SourcePage {
  Page page;
  unsigned comp, fill, y_res;
};

TEST(Pdf, PagesOpenInPopplerAtTheirPhysicalSize) {
  if (kPdfinfo.empty()) GTEST_SKIP() << "pdfinfo and pdftoppm were not found";
  const auto dir = temp_dir();
  const std::vector<SourcePage> src = {{random_page(1728, 150, 1), COMP_G4, 1, 196},
                                       {random_page(1728, 70, 2), COMP_G4, 2, 98},
                                       {random_page(300, 40, 3), COMP_MH, 1, 98},
                                       {random_page(1728, 33, 4), COMP_G3, 1, 196}};
  ImgFile* img = ImgCreateFile((dir / "in.tif").c_str(), IMG_TIFF_II);
  for (const SourcePage& s : src) {
    ImgParams p = page_params(s.page.width, s.comp, s.fill);
    p.y_res = u16(s.y_res);
    ASSERT_EQ(ImgCreatePage(img, &p), 1);
    ImgWriteBand(img, s.page.bits.data(), 0, int(s.page.lines));
    ImgEndPage(img);
  }
  ImgCloseFile(img);
  // The first page stores black as 0: its G4 data goes in with BlackIs1.
  Bytes tif = read_bytes(dir / "in.tif");
  ASSERT_EQ(get_u16le(tif, 8 + 2 + 5 * 12), 262);
  put_u16le(tif, 8 + 2 + 5 * 12 + 8, 1);
  write_bytes(dir / "in.tif", tif);
  const std::vector<Page> want = read_file(dir / "in.tif");
  ASSERT_EQ(want.size(), src.size());

  std::string err;
  ASSERT_EQ(pixkit({"convert", (dir / "in.tif").string(), (dir / "out.pdf").string()}, &err), 0) << err;
  const Bytes pdf = read_bytes(dir / "out.pdf");
  expect_xref_exact(pdf);
  // The G4 pages went in without being coded again: the first page's strip is in the file as it was.
  const Bytes strip(tif.begin() + 8 + 112 + 12 * 17, tif.begin() + 8 + 112 + 12 * 17 + 64);
  EXPECT_NE(std::search(pdf.begin(), pdf.end(), strip.begin(), strip.end()), pdf.end());

  const std::string info = run(shell_word(kPdfinfo) + " -f 1 -l 9 " + shell_word(dir / "out.pdf") + " 2>&1");
  EXPECT_NE(info.find("Pages:           4\n"), std::string::npos) << info;
  for (size_t i = 0; i < src.size(); ++i) {
    const std::string key = "Page    " + std::to_string(i + 1) + " size: ";
    const size_t at = info.find(key);
    ASSERT_NE(at, std::string::npos) << info;
    double w = 0, h = 0;
    ASSERT_EQ(std::sscanf(info.c_str() + at + key.size(), " %lf x %lf pts", &w, &h), 2);
    EXPECT_NEAR(w, src[i].page.width * 72.0 / 204, 0.01) << "page " << i;
    EXPECT_NEAR(h, src[i].page.lines * 72.0 / src[i].y_res, 0.01) << "page " << i;

    // Rendered at the page's own resolution, each pixel is one of the page's.
    const auto prefix = dir / ("r" + std::to_string(i));
    run(shell_word(kPdftoppm) + " -mono -rx 204 -ry " + std::to_string(src[i].y_res) + " -f " + std::to_string(i + 1) +
        " -l " + std::to_string(i + 1) + " -singlefile " + shell_word(dir / "out.pdf") + " " + shell_word(prefix));
    const Page got = read_pbm(prefix.string() + ".pbm");
    ASSERT_EQ(got.width, want[i].width) << "page " << i;
    ASSERT_EQ(got.lines, want[i].lines) << "page " << i;
    size_t differ = 0;
    for (unsigned y = 0; y < got.lines; ++y)
      for (unsigned x = 0; x < got.width; ++x)
        differ += bool(got.line(y)[x / 8] & (0x80 >> (x % 8))) != bool(want[i].line(y)[x / 8] & (0x80 >> (x % 8)));
    EXPECT_LE(differ, size_t(got.width) * got.lines / 1000) << "page " << i << ": " << differ << " pixels differ";
  }
}

TEST(Pdf, TextBecomesPdfPages) {
  if (kPdfinfo.empty()) GTEST_SKIP() << "pdfinfo and pdftoppm were not found";
  const auto dir = temp_dir();
  const std::string text = "one\ftwo\fthree\n";
  write_bytes(dir / "t.txt", Bytes(text.begin(), text.end()));
  std::string err;
  ASSERT_EQ(pixkit({"convert", (dir / "t.txt").string(), (dir / "t.pdf").string()}, &err), 0) << err;
  EXPECT_NE(run(shell_word(kPdfinfo) + " " + shell_word(dir / "t.pdf")).find("Pages:           3\n"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // no pages file left behind
  EXPECT_EQ(pixkit({"convert", (dir / "t.txt").string(), (dir / "u.pdf").string(), "--width", "800"}, &err), 2);
}

}  // namespace
}  // namespace brivon::imaging::testing
