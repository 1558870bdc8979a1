// brivon report in-process against the demonstration emulator and its "Daily Activity" report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <poppler-document.h>
#include <poppler-page.h>

#include "cli_test_support.h"
#include "brivon/testing/temp_dir.h"
#include "demo_server.h"
#include "report_pages.h"

namespace brivon::cli {
namespace {

using testing::DemoServer;

class ReportCommand : public testing::SuiteDemoServer<> {};

// Splits at line feeds only, so a carriage return or form feed stays in its line. A final line
// feed adds no empty line at the end, which the exact line counts below rely on.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(ReportCommand, PrintsRowsWithDailySubtotals) {
  const auto list = demo_->run("admin", {"report"});
  ASSERT_EQ(list.exit, 0) << list.err;
  EXPECT_EQ(list.out, "Daily Activity\n");

  // The name is given in lower case while the report is titled "Daily Activity": case is ignored
  // in the lookup.
  const auto run = demo_->run("admin", {"report", "daily activity"});
  ASSERT_EQ(run.exit, 0) << run.err;
  const auto lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0], "Daily Activity");
  EXPECT_TRUE(lines[1].starts_with("Actual")) << lines[1];
  EXPECT_NE(lines[1].find("Recipient"), std::string::npos);
  size_t totals = 0, rows = 0;
  // Counting starts after the title and the captions. Blank lines count neither as rows nor as
  // totals.
  for (size_t i = 2; i < lines.size(); ++i) {
    if (lines[i].starts_with("Totals for: ")) ++totals;
    else if (!lines[i].empty()) ++rows;
  }
  EXPECT_GE(totals, 1u);
  EXPECT_GT(rows, 0u);
  // The last line totals the last day; a day's subtotal follows its rows.
  EXPECT_EQ(lines.back().rfind("Totals for: ", 0), 0u) << run.out;
  // The third line from the end is taken as the last row, and its first nine characters must
  // appear again in the closing total. The check for at least four lines keeps this index valid.
  EXPECT_NE(lines.back().find(lines[lines.size() - 3].substr(0, 9)), std::string::npos) << run.out;

  // The same rows again, written whole to the file the user named.
  const std::string path = demo_->folder() + "/daily.csv";
  const auto csv = demo_->run("admin", {"report", "Daily Activity", "--csv", path});
  ASSERT_EQ(csv.exit, 0) << csv.err;
  std::ifstream f(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), {});
  size_t records = 0;
  // Each CR LF ends one record, and stepping on by 2 moves past the pair: "a\r\nb\r\n" is found at
  // 1 and 4 and gives 2. Equality with the printed rows shows that the CSV has no title, caption
  // or total lines.
  for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++records;
  EXPECT_EQ(records, rows);
  EXPECT_EQ(bytes.front(), '"');
  EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

TEST_F(ReportCommand, Refusals) {
  struct Row {
    const char* user;
    std::vector<std::string> argv;
    int exit;
    const char* err_has;
  };
  // Exit 77 means the user lacks the right, 1 that the report is unknown or the file cannot be
  // written, and 2 that the arguments do not fit together. --csv and --pdf exclude each other in
  // either order.
  const Row rows[] = {
      {"jsmith", {"report"}, 77, "Reporting right"},
      {"admin", {"report", "No Such Report"}, 1, "no such report"},
      {"admin", {"report", "Daily Activity", "out.csv"}, 2, "only with --csv"},
      {"admin", {"report", "Daily Activity", "--csv"}, 2, "--csv needs"},
      {"admin", {"report", "Daily Activity", "--layout", "fixed"}, 2, ""},
      {"admin", {"report", "Daily Activity", "--pdf"}, 2, "--pdf needs"},
      {"admin", {"report", "Daily Activity", "--pdf", "/nonexistent/daily.pdf"}, 1, "cannot write the file"},
      {"admin", {"report", "Daily Activity", "--csv", "--pdf", "out"}, 2, "cannot be given together"},
      {"admin", {"report", "Daily Activity", "--pdf", "--csv", "out"}, 2, "cannot be given together"},
  };
  for (const Row& r : rows) {
    const auto got = demo_->run(r.user, r.argv);
    EXPECT_EQ(got.exit, r.exit) << r.argv.back() << ": " << got.err;
    EXPECT_NE(got.err.find(r.err_has), std::string::npos) << got.err;
  }
}

// Poppler hands over a document the caller owns, or null when the file cannot be loaded, so
// callers assert the result before using it.
std::unique_ptr<poppler::document> open_pdf(const std::string& path) {
  return std::unique_ptr<poppler::document>(poppler::document::load_from_file(path));
}

// Full fine fax pages: a blank top row, the header, its blank line, the captions and the body
// lines, 24 dots high each in the default font.
void expect_fax_pages(const poppler::document& doc) {
  // Dots divided by 196 per inch and multiplied by 72 give points. With 60 body lines, for
  // example, 64 * 24 = 1536 dots make about 564 points. The 4.0 keeps the division from being cut
  // to whole inches.
  const double height = (4.0 + double(kReportPageLines)) * 24 / 196 * 72;
  for (int i = 0; i < doc.pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc.create_page(i));
    const poppler::rectf box = page->page_rect();
    // 1728 dots at 204 per inch are about 609.9 points; the tolerance of one point allows for
    // rounding.
    EXPECT_NEAR(box.width(), 1728.0 / 204 * 72, 1.0) << i;
    EXPECT_NEAR(box.height(), height, 1.0) << i;
  }
}

TEST_F(ReportCommand, PdfHoldsThePrintedLinesAsFaxPages) {
  const auto text = demo_->run("admin", {"report", "Daily Activity"});
  ASSERT_EQ(text.exit, 0) << text.err;
  const size_t body = lines_of(text.out).size() - 2;  // less the title and the captions
  const std::string path = demo_->folder() + "/daily.pdf";
  const auto run = demo_->run("admin", {"report", "Daily Activity", "--pdf", path});
  ASSERT_EQ(run.exit, 0) << run.err;
  EXPECT_EQ(run.out, path + "\n");
  auto doc = open_pdf(path);
  ASSERT_TRUE(doc);
  // The division rounds up: with 60 lines to a page, 60 body lines need one page and 61 need two.
  // An empty report still has one page.
  EXPECT_EQ(size_t(doc->pages()), std::max<size_t>(1, (body + kReportPageLines - 1) / kReportPageLines));
  expect_fax_pages(*doc);
  // The intermediate files beside the target must be gone once the command has succeeded.
  for (const char* scratch : {".pages.txt", ".pages.tif", ".partial"})
    EXPECT_FALSE(std::filesystem::exists(path + scratch)) << scratch;
}

TEST(ReportPages, RowsBeyondAPageStartTheNextWithItsOwnHeader) {
  ReportText report{"Busy Day", "Actual  User", {}};
  // The loop includes its upper bound, so there is one row more than a page holds.
  for (size_t i = 0; i <= kReportPageLines; ++i) report.body.push_back("row " + std::to_string(i));
  const std::string text = report_page_text(report, "1-Mar 9:00a", kReportPageLines);
  const auto lines = lines_of(text);
  EXPECT_TRUE(lines[0].starts_with("Busy Day  1-Mar 9:00a")) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("Page 001")) << lines[0];
  EXPECT_EQ(lines[2], "Actual  User");
  EXPECT_EQ(lines[3], "row 0");
  // The first page ends with a form feed; the second has its header and captions again, the one
  // row left, and blank lines to the full page.
  const size_t last = 2 + kReportPageLines;  // the last row of page 1 and the header of page 2
  // Each page has a header, a blank line, captions and its body lines. The form feed is no line
  // break, so the last row of page 1 and the header of page 2 share a line, hence the one less.
  ASSERT_EQ(lines.size(), 2 * (3 + kReportPageLines) - 1);
  EXPECT_TRUE(lines[last].starts_with("row " + std::to_string(kReportPageLines - 1) + "\fBusy Day")) << lines[last];
  EXPECT_TRUE(lines[last].ends_with("Page 002")) << lines[last];
  EXPECT_EQ(lines[last + 2], "Actual  User");
  EXPECT_EQ(lines[last + 3], "row " + std::to_string(kReportPageLines));
  EXPECT_EQ(lines.back(), "");

  const brivon::testing::TempDir dir;
  const std::string path = dir / "busy.pdf";
  auto written = write_text_pdf(text, path);
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(*written, 2u);
  auto doc = open_pdf(path);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->pages(), 2);
  // The second page holds a single row, but its blank lines bring it to the same height as the
  // first.
  expect_fax_pages(*doc);
}

}  // namespace
}  // namespace brivon::cli
