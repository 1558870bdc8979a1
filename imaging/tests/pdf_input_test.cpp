// PDF input: hand-made documents through poppler into G4 TIFF pages; their size, resolution,
// placement and order, the documents refused, and pixkit convert giving the same pages.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "brivon/imaging/pdf_input.h"
#include "pixkit_tool.h"
#include "sample_pdf.h"
#include "support.h"

namespace brivon::imaging::testing {
namespace {

using pdf::rasterise_pdf;

// Builds small PDFs in a temporary directory, turns them into TIFF with rasterise_pdf or the
// pixkit tool, and checks what can be read back. write_pdf puts the input on disk, and read_tiff
// gives the stored page parameters beside the decoded pixels, so a test can check the header
// fields and the picture of one page by the same index. black and black_share then probe those
// pixels at places worked out from the page size in points. Refused documents are checked by error
// code, or by exit code and message when they go through the tool.
struct Converted {
  std::vector<ImgParams> params;
  std::vector<Page> pages;
};

Converted read_tiff(const std::filesystem::path& path) {
  Converted c;
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  // A file that does not open gives empty lists, so callers check the number of pages before they
  // index params or pages.
  if (img == nullptr) return c;
  for (int i = 0; i < ImgGetPageCount(img); ++i) {
    ImgParams p{};
    ImgQueryParams(img, i, &p);
    c.params.push_back(p);
  }
  // The handle is closed before read_file goes to the same path for the pixels.
  ImgCloseFile(img);
  c.pages = read_file(path);
  return c;
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed write
// the path is still returned, and the test goes on to fail at its next step.
std::filesystem::path write_pdf(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  const auto path = dir / name;
  EXPECT_TRUE(write_file(path.string(), bytes));
  return path;
}

// The leftmost pixel is the top bit of its byte and a set bit is black: x = 10 reads byte 1,
// shifted right by 5. Nothing checks the range, so x and y must lie on the page.
bool black(const Page& p, unsigned x, unsigned y) { return (p.line(y)[x / 8] >> (7 - x % 8)) & 1; }

// The upper bounds are exclusive. The rectangle must not be empty, since its area is the divisor.
double black_share(const Page& p, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
  unsigned n = 0;
  for (unsigned y = y0; y < y1; ++y)
    for (unsigned x = x0; x < x1; ++x) n += black(p, x, y);
  return double(n) / double((x1 - x0) * (y1 - y0));
}

struct SizeRow {
  const char* name;
  double width, height;  // points
  bool fine;
};
// gtest finds this by argument-dependent lookup and prints the row's name in failures instead of
// its raw bytes.
void PrintTo(const SizeRow& r, std::ostream* os) { *os << r.name; }

class PageSize : public ::testing::TestWithParam<SizeRow> {};

// The page fills the 1728 pixels across and keeps its shape down the page: the bar one inch in
// from each side lands where that scale puts it, black on white, the right way up.
TEST_P(PageSize, ScaledToTheFaxWidth) {
  const SizeRow& row = GetParam();
  const auto dir = temp_dir();
  SamplePage page = text_page(row.width, row.height, 1, 5);
  const auto in = write_pdf(dir, "in.pdf", make_pdf({page}));
  pdf::RasterOptions options;
  options.fine = row.fine;
  const auto done = rasterise_pdf(in.string(), (dir / "out.tif").string(), options);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(*done, 1u);

  const Converted c = read_tiff(dir / "out.tif");
  ASSERT_EQ(c.pages.size(), 1u);
  const ImgParams& p = c.params[0];
  const unsigned y_res = row.fine ? 196 : 98;
  EXPECT_EQ(p.width, 1728);
  EXPECT_EQ(p.compression, COMP_G4);
  EXPECT_EQ(p.x_res, 204);
  EXPECT_EQ(p.y_res, y_res);
  const double px_per_pt = 1728 / row.width;                 // across
  // Fax pixels are not square, so the scale down the page is corrected by the ratio of the
  // resolutions. A page 612 points wide gets 2.82 pixels per point across and, at 196, 2.71 lines
  // per point down; 792 points then make about 2149 lines.
  const double lines_per_pt = px_per_pt * y_res / 204.0;    // down, the same scale in fax lines
  EXPECT_NEAR(p.length, row.height * lines_per_pt, 1.0);

  const Page& got = c.pages[0];
  const SampleBar bar = page.bars[0];
  // PDF measures y upwards from the bottom edge and rows count downwards from the top, hence the
  // subtraction. Aiming at the middle of the bar keeps rounding at its edges out of the check.
  const unsigned bar_row = unsigned((row.height - (bar.y + bar.h / 2)) * lines_per_pt);
  const unsigned left = unsigned(std::lround(bar.x * px_per_pt)), right = unsigned(std::lround((bar.x + bar.w) * px_per_pt));
  // right is the first pixel past the bar. The probes sit two pixels in from the outermost black
  // pixels, and those on the next line two beyond the first white ones, which leaves room for
  // rounding and soft edges.
  EXPECT_TRUE(black(got, left + 2, bar_row) && black(got, right - 3, bar_row));
  EXPECT_FALSE(black(got, left - 3, bar_row) || black(got, right + 2, bar_row));
  EXPECT_EQ(black_share(got, 0, 1728, 0, unsigned(36 * lines_per_pt)), 0.0);  // the top half inch is white
  // The grey square is dithered, neither dropped nor filled.
  const unsigned box_top = unsigned((row.height - 216) * lines_per_pt), box_bottom = unsigned((row.height - 72) * lines_per_pt);
  // The sample stays clear of the square's edges, by four lines at top and bottom. On a fine page
  // of 612 by 792 points box_top is 1562 and box_bottom 1953, so rows 1566 to 1948 are counted.
  const double grey = black_share(got, unsigned(80 * px_per_pt), unsigned(208 * px_per_pt), box_top + 4, box_bottom - 4);
  // A dropped square would give 0 and a filled one 1; the wide band around one half does not tie
  // the test to a dither pattern.
  EXPECT_GT(grey, 0.3);
  EXPECT_LT(grey, 0.7);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageSize,
                         ::testing::Values(SizeRow{"LetterFine", kLetterWidth, kLetterHeight, true},
                                           SizeRow{"LetterNormal", kLetterWidth, kLetterHeight, false},
                                           SizeRow{"A4Fine", kA4Width, kA4Height, true},
                                           SizeRow{"A4Normal", kA4Width, kA4Height, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages are rendered side by side but come out in their order, each with its own length, and the
// progress callback sees every page once, in order.
TEST(PdfInput, PagesInOrderWithProgress) {
  const auto dir = temp_dir();
  std::vector<SamplePage> pages;
  // Heights run from 200 to 600 points in steps of 40. One step is over 100 fax lines at letter
  // width, far beyond the tolerance of one line below, so two swapped pages would be noticed.
  for (int i = 0; i < 11; ++i) pages.push_back(text_page(kLetterWidth, 200 + 40 * i, i + 1, 2));
  const auto in = write_pdf(dir, "in.pdf", make_pdf(pages));
  std::vector<std::pair<unsigned, unsigned>> progress;
  pdf::RasterOptions options;
  options.progress = [&](unsigned done, unsigned all) { progress.emplace_back(done, all); };
  ASSERT_TRUE(rasterise_pdf(in.string(), (dir / "out.tif").string(), options));

  const Converted c = read_tiff(dir / "out.tif");
  ASSERT_EQ(c.params.size(), pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_NEAR(c.params[i].length, pages[i].height * 1728 / kLetterWidth * 196 / 204, 1.0) << "page " << i;
    // at() throws if there were too few calls, which gtest reports as a failure; the size check
    // after the loop catches extra ones.
    EXPECT_EQ(progress.at(i), std::make_pair(unsigned(i + 1), unsigned(pages.size())));
  }
  EXPECT_EQ(progress.size(), pages.size());
}

TEST(PdfInput, RefusedDocuments) {
  const auto dir = temp_dir();
  const std::vector<SamplePage> one = {text_page(kLetterWidth, kLetterHeight, 1, 3)};
  const std::string good = make_pdf(one);
  struct Case {
    const char* name;
    std::string path;
    std::string out;
    int code;
  };
  const std::string out = (dir / "out.tif").string();
  // The inputs are written while this table is built, so each needs its own file name. The
  // unwritable case pairs a good document with a missing output directory, so that the output is
  // the sole cause of failure.
  const Case cases[] = {
      {"locked", write_pdf(dir, "locked.pdf", make_locked_pdf(one)).string(), out, pdf::kPdfLocked},
      {"garbage", write_pdf(dir, "garbage.pdf", "%PDF-1.4\nnothing of a document\n").string(), out, pdf::kPdfDamaged},
      {"missing", (dir / "missing.pdf").string(), out, pdf::kPdfUnreadable},
      {"no pages", write_pdf(dir, "empty.pdf", make_pdf({})).string(), out, pdf::kPdfNoPages},
      {"unwritable", write_pdf(dir, "good.pdf", good).string(), (dir / "no-dir" / "out.tif").string(),
       pdf::kPdfWriteFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = rasterise_pdf(c.path, c.out);
    // ASSERT is needed because the next line reads the error, which exists just when the call
    // failed. It also ends the test, so later cases do not run.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code) << r.error().text();
  }
}

// pixkit convert makes the pages the send path makes; --normal asks for standard lines; a locked
// document fails without leaving an output file.
TEST(PdfInput, PixkitConvertGivesTheSamePages) {
  const auto dir = temp_dir();
  const auto in = write_pdf(dir, "doc.pdf",
                            make_pdf({text_page(kLetterWidth, kLetterHeight, 1), text_page(kA4Width, kA4Height, 2),
                                      text_page(kLetterWidth, kLetterHeight, 3)}));
  // Both rounds use the same output names, so the second overwrites the first; the file count at
  // the end relies on this.
  for (const bool fine : {true, false}) {
    SCOPED_TRACE(fine ? "fine" : "normal");
    pdf::RasterOptions options;
    options.fine = fine;
    ASSERT_TRUE(rasterise_pdf(in.string(), (dir / "direct.tif").string(), options));
    std::vector<std::string> args = {"convert", in.string(), (dir / "tool.tif").string()};
    if (!fine) args.push_back("--normal");
    std::ostringstream out, err;
    ASSERT_EQ(tool::run(args, out, err), 0) << err.str();
    // From here to the end of the loop body, tool on its own means the pages read back, not the
    // namespace.
    const Converted direct = read_tiff(dir / "direct.tif"), tool = read_tiff(dir / "tool.tif");
    ASSERT_EQ(tool.pages.size(), 3u);
    EXPECT_TRUE(tool.pages == direct.pages);
    for (const ImgParams& p : tool.params) EXPECT_EQ(p.y_res, fine ? 196 : 98);
  }

  const auto locked = write_pdf(dir, "locked.pdf", make_locked_pdf({text_page(kLetterWidth, kLetterHeight, 1)}));
  std::ostringstream out, err;
  const std::vector<std::string> args = {"convert", locked.string(), (dir / "locked.tif").string()};
  EXPECT_EQ(tool::run(args, out, err), 3);
  EXPECT_EQ(err.str(), "pixkit: " + locked.string() + ": pdf: the document is encrypted\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "locked.tif"));
  // The four are doc.pdf, direct.tif, tool.tif and locked.pdf. A new file written by this test
  // changes the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 4);  // no temporary file left
}

}  // namespace
}  // namespace brivon::imaging::testing
