// A report printed to PDF through the listing engine, read back with poppler's text extraction;
// page 1 is also rendered to a picture beside the test.
#include "brivon/report_windows/report_print.h"

#include <memory>
#include <string>
#include <vector>

#include <QPageLayout>
#include <QPrinter>
#include <gtest/gtest.h>
#include "brivon/listings/testing/pdf_pages.h"
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "brivon/link/local_time.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::report_windows {
namespace {

// Text extraction gives runs of blanks as one.
std::string squeezed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

std::vector<std::string> pdf_pages(const std::string& path) {
  std::vector<std::string> pages = listings::testing::pdf_page_texts(path);
  for (std::string& p : pages) p = squeezed(p);
  return pages;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

std::tm christmas() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 25;
  t.tm_wday = 5;
  t.tm_hour = 12;
  t.tm_min = 30;
  return t;
}

// Three days of sends: day 1 has enough rows to run over a page.
std::vector<reports::ReportRow> three_days() {
  std::vector<reports::ReportRow> rows;
  const int per_day[] = {70, 3, 2};
  for (int day = 0; day < 3; ++day)
    for (int i = 0; i < per_day[day]; ++i) {
      reports::ReportRow r;
      r.actual = *link::to_local_epoch({1996, 5, 1 + day, 8, i % 60, 0});
      r.user = i % 2 ? "kim" : "lee";
      r.status = i % 10 == 9 ? 3 : 1;
      r.pages = 2;
      r.connect_seconds = i % 3 == 0 ? 0 : 30;  // zero-duration rows among them
      r.recipient = "Recipient " + std::to_string(i);
      rows.push_back(r);
    }
  return rows;
}

TEST(ReportPrint, PagesHeadersAndSubtotals) {
  brivon::testing::TempDir dir;
  const std::string pdf = dir / "report.pdf";
  reports::ReportDefinition def;
  def.title = "Weekly Activity";
  def.sort = reports::kFieldActual;
  def.fields = {reports::kFieldActual, reports::kFieldUser, reports::kFieldRecipient, reports::kFieldPages,
                reports::kFieldConnect};
  auto rows = three_days();
  reports::sort_rows(rows, def);

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  ASSERT_EQ(print_report(printer, def, rows, nullptr, christmas()), ReportPrint::Printed);

  const auto pages = pdf_pages(pdf);
  ASSERT_GE(pages.size(), 2u);
  std::string all;
  for (size_t i = 0; i < pages.size(); ++i) {
    char label[32];
    std::snprintf(label, sizeof label, "Page %03zu", i + 1);
    EXPECT_NE(pages[i].find(label), std::string::npos) << pages[i];
    EXPECT_NE(pages[i].find("Weekly Activity"), std::string::npos);
    EXPECT_NE(pages[i].find("Recipient"), std::string::npos);  // captions on every page
    all += pages[i];
  }
  EXPECT_EQ(count(all, "Totals for: "), 3u);
  EXPECT_NE(all.find(squeezed("Totals for: 01-May-96  Transactions: 70  Errors: 7 (10%)  Pages: 140  Connect Time: 00:23:00")),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("Totals for: 03-May-96 Transactions: 2 Errors: 0 (0%) Pages: 4 Connect Time: 00:00:30"), std::string::npos);
  // Day 1's subtotal is printed after its last row, before day 2's first.
  EXPECT_LT(all.find("Totals for: 01-May-96"), all.find("02-May-96 08:00a"));
  EXPECT_GT(all.find("Totals for: 01-May-96"), all.rfind("01-May-96 08:"));

  // With a page break after each subtotal every day starts a page of its own.
  def.set(link::kReportPageBreak, true);
  const std::string broken = dir / "broken.pdf";
  printer.setOutputFileName(QString::fromStdString(broken));
  ASSERT_EQ(print_report(printer, def, rows, nullptr, christmas()), ReportPrint::Printed);
  const auto broken_pages = pdf_pages(broken);
  // Five columns print in landscape: day 1 runs onto page 3, where days 2 and 3 follow.
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[2].find("Totals for: 02-May-96"), std::string::npos) << pages[2];
  ASSERT_EQ(broken_pages.size(), 5u);  // day 1 on three pages, days 2 and 3 on one each
  EXPECT_NE(broken_pages[broken_pages.size() - 2].find("02-May-96"), std::string::npos);
  EXPECT_EQ(broken_pages[broken_pages.size() - 2].find("03-May-96"), std::string::npos);

  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
  ASSERT_TRUE(doc);
  std::unique_ptr<poppler::page> page(doc->create_page(pages.size() - 1));
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  EXPECT_TRUE(renderer.render_page(page.get(), 90, 90).save(std::string(BRIVON_SHOT_DIR) + "/report_page.png", "png"));
}

// Columns wider than a portrait page: landscape when they fit there, else the widest text
// columns are cut (at a character), so that the last column is printed too.
TEST(ReportPrint, EveryColumnIsPrinted) {
  brivon::testing::TempDir dir;
  auto rows = three_days();
  rows[0].recipient = "Jürgen Übermüller-Straßenbahn AG";
  rows[0].subject = "Quartalsabschluss";
  rows[0].fax_number = "+49 89 1234567";
  rows[0].billing = "Kostenstelle 4711";
  struct Case {
    const char* name;
    std::vector<u32> fields;
    bool landscape;
  };
  const Case cases[] = {
      {"five", {reports::kFieldActual, reports::kFieldUser, reports::kFieldRecipient, reports::kFieldPages, reports::kFieldConnect}, true},
      {"wide", {reports::kFieldActual, reports::kFieldUser, reports::kFieldRecipient, reports::kFieldFaxNumber, reports::kFieldSubject,
                reports::kFieldBilling, reports::kFieldPages, reports::kFieldConnect}, true},
  };
  for (const Case& c : cases) {
    reports::ReportDefinition def;
    def.title = "Activity";
    def.sort = reports::kFieldActual;
    def.fields = c.fields;
    reports::sort_rows(rows, def);
    const std::string pdf = dir / (std::string(c.name) + ".pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    ASSERT_EQ(print_report(printer, def, rows, nullptr, christmas()), ReportPrint::Printed) << c.name;
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait) << "the caller's printer is left as it was";

    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> first(doc->create_page(0));
    EXPECT_EQ(first->page_rect().width() > first->page_rect().height(), c.landscape) << c.name;
    const auto pages = pdf_pages(pdf);
    ASSERT_FALSE(pages.empty());
    for (u32 f : c.fields) {
      const std::string caption(reports::field_info(f).caption);
      for (const std::string& page : pages) EXPECT_NE(page.find(caption), std::string::npos) << c.name << ": " << caption;
    }
    // The recipient may be cut, the date and time never.
    EXPECT_NE(pages[0].find("01-May-96 08:00a lee Jürgen Über"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find(" 2 00:00"), std::string::npos) << c.name << ": the pages and connect times";
    EXPECT_EQ(pages[0].find("\xEF\xBF\xBD"), std::string::npos) << "a character cut in two: " << pages[0];
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    EXPECT_TRUE(renderer.render_page(first.get(), 60, 60).save(std::string(BRIVON_SHOT_DIR) + "/report_" + c.name + ".png", "png"));
  }
}

}  // namespace
}  // namespace brivon::report_windows
