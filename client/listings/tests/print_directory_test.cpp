// The printed phone directory against the emulated server: printed to PDF, read back with
// poppler's text extraction, and page 1 rendered to a picture beside the test.
#include "brivon/listings/print_directory.h"

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "brivon/directory/store.h"
#include "brivon/emulator/server.h"
#include "brivon/listings/listing.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/temp_dir.h"
#include "../src/printing_window.h"

namespace brivon::listings {
namespace {

std::tm christmas(int hour, int min) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 25;
  t.tm_wday = 5;
  t.tm_hour = hour;
  t.tm_min = min;
  return t;
}

std::vector<std::string> pdf_pages(const std::string& path) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
  std::vector<std::string> out;
  if (!doc) return out;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    const auto bytes = page->text().to_utf8();
    out.emplace_back(bytes.begin(), bytes.end());
  }
  return out;
}

void save_picture(const std::string& pdf, int pageNo, const std::string& png) {
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
  ASSERT_TRUE(doc);
  std::unique_ptr<poppler::page> page(doc->create_page(pageNo));
  poppler::page_renderer renderer;
  renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
  const poppler::image img = renderer.render_page(page.get(), 110, 110);
  ASSERT_TRUE(img.save(png, "png"));
}

class DirectoryPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "admin-pw");
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw"}));
    transport_ = platform::make_socket_transport(dir_ / "pipes");
    link_ = std::make_unique<link::Link>(*transport_);
    ASSERT_TRUE(link_->set_server_name("faxsrv"));
    link::LogonPrompts prompts;
    prompts.ask_credentials = [](std::string_view) { return std::optional<link::LogonEntry>({"smith", "pw"}); };
    session_ = std::make_unique<link::Session>(*link_, settings_, prompts);
    ASSERT_TRUE(session_->logon_procedure());
    dir_session_ = directory::make_dir_session(*session_);
  }
  void TearDown() override {
    session_.reset();
    if (link_) link_->disconnect();
    if (server_) server_->stop();
  }

  // A private directory with people numbered so that their sorted order is known, and groups.
  directory::Directory make_directory(int people) {
    auto entry = directory::create_directory(*link_, dir_session_, false, "Sales Team");
    EXPECT_TRUE(entry) << (entry ? "" : entry.error().text());
    EXPECT_TRUE(directory::set_default_directory(*link_, dir_session_, *entry));
    session_->set_default_directory(entry->base);
    auto dir = directory::DirOpenDefault(*link_, dir_session_, directory::kOpenUpdate);
    EXPECT_TRUE(dir);
    std::vector<u16> ids;
    // Written in reverse, so the print's order comes from its own sort.
    for (int i = people - 1; i >= 0; --i) {
      directory::Person p;
      char buf[32];
      std::snprintf(buf, sizeof buf, "Zeller%03d", i);
      p.last_name = buf;
      p.first_name = i == 0 ? "Jos\xC3\xA9" : "Ann";
      p.company = i % 2 ? "Acme" : "Bolt";
      p.fax_number = "555-" + std::to_string(1000 + i);
      auto id = dir->write_person(p);
      EXPECT_TRUE(id);
      ids.push_back(*id);
    }
    auto sales = dir->write_group(0, "Sales");
    auto empty = dir->write_group(0, "Nobody Yet");
    EXPECT_TRUE(sales && empty);
    EXPECT_TRUE(dir->add_member(*sales, ids.back()));      // Zeller000
    EXPECT_TRUE(dir->add_member(*sales, ids[ids.size() - 2]));  // Zeller001
    dir->close();
    auto reopened = directory::DirOpenDefault(*link_, dir_session_, directory::kOpenReadOnly);
    EXPECT_TRUE(reopened);
    return std::move(*reopened);
  }

  std::string pdf_path(const char* name) const { return dir_ / name; }
  void to_pdf(QPrinter& printer, const std::string& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
  }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  platform::MemorySettingsStore settings_;
  std::unique_ptr<link::Session> session_;
  directory::DirSession dir_session_;
};

TEST_F(DirectoryPrintTest, PersonsRunOverPagesWithRepeatedHeadersThenGroups) {
  auto dir = make_directory(90);
  QPrinter printer(QPrinter::HighResolution);
  const std::string pdf = pdf_path("directory.pdf");
  to_pdf(printer, pdf);
  DirectoryPrintSettings s;
  s.title = "Sales Team";
  s.face = "Liberation Sans";
  s.points = 12;
  s.fields = {kFieldLastName, kFieldFirstName, kFieldFax};
  s.print_groups = true;
  s.expand_groups = true;
  ASSERT_EQ(print_directory(dir, s, printer, nullptr, christmas(12, 30)), DirectoryPrint::Printed);

  const auto pages = pdf_pages(pdf);
  ASSERT_GE(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    char label[32];
    std::snprintf(label, sizeof label, "Page %03zu", i + 1);
    EXPECT_NE(pages[i].find(label), std::string::npos) << i;
    EXPECT_NE(pages[i].find("Sales Team"), std::string::npos) << i;
    EXPECT_NE(pages[i].find("Friday, 25 December, 2026"), std::string::npos) << i;
    EXPECT_NE(pages[i].find("12:30pm"), std::string::npos) << i;
    EXPECT_NE(pages[i].find("Last"), std::string::npos) << i;  // captions on every page
    EXPECT_NE(pages[i].find("Fax"), std::string::npos) << i;
  }
  // Sorted by Last Name; the first page starts with 000 and the persons continue on page 2.
  EXPECT_LT(pages[0].find("Zeller000"), pages[0].find("Zeller001"));
  EXPECT_NE(pages[0].find("Jos\xC3\xA9"), std::string::npos);
  EXPECT_EQ(pages[0].find("Company"), std::string::npos);  // an unchecked field has no column
  EXPECT_NE(pages[1].find("Zeller089") , std::string::npos);
  EXPECT_EQ(pages[0].find("Group Name:"), std::string::npos);
  // Groups on a page of their own after the persons, members expanded below their group (the
  // text extraction shows the two blanks after the colon as one).
  const std::string& last = pages.back();
  const size_t sales = last.find("Group Name: Sales");
  ASSERT_NE(sales, std::string::npos) << last;
  EXPECT_NE(last.find("Group Name: Nobody Yet"), std::string::npos);
  EXPECT_LT(sales, last.find("Zeller000"));
  EXPECT_LT(last.find("Zeller000"), last.find("Zeller001"));
  EXPECT_EQ(last.find("Zeller002"), std::string::npos);

  save_picture(pdf, 0, std::string(BRIVON_SHOT_DIR) + "/directory_page1.png");
  save_picture(pdf, int(pages.size()) - 1, std::string(BRIVON_SHOT_DIR) + "/directory_groups.png");
}

TEST_F(DirectoryPrintTest, CompanyDescendingWithoutCaptions) {
  auto dir = make_directory(4);
  QPrinter printer(QPrinter::HighResolution);
  const std::string pdf = pdf_path("company.pdf");
  to_pdf(printer, pdf);
  DirectoryPrintSettings s;
  s.title = "By company";
  s.face = "Liberation Sans";
  s.show_captions = false;
  s.fields = {kFieldCompany, kFieldLastName};
  s.sort = DirectorySort::Company;
  s.descending = true;
  ASSERT_EQ(print_directory(dir, s, printer, nullptr, christmas(0, 5)), DirectoryPrint::Printed);
  const auto pages = pdf_pages(pdf);
  ASSERT_EQ(pages.size(), 1u);
  const std::string& p = pages[0];
  EXPECT_NE(p.find("0:05am"), std::string::npos);
  EXPECT_EQ(p.find("Last"), std::string::npos);
  EXPECT_EQ(p.find("Group Name:"), std::string::npos);
  // Bolt (even numbers) before Acme (odd ones).
  EXPECT_LT(p.find("Zeller000"), p.find("Zeller001"));
  EXPECT_LT(p.find("Zeller002"), p.find("Zeller003"));
  EXPECT_LT(p.find("Bolt"), p.find("Acme"));
}

TEST_F(DirectoryPrintTest, NothingIsPrintedWithoutFieldsOrAPrinter) {
  auto dir = make_directory(2);
  DirectoryPrintSettings s;
  s.face = "Liberation Sans";
  QPrinter pdfPrinter(QPrinter::HighResolution);
  to_pdf(pdfPrinter, pdf_path("none.pdf"));
  EXPECT_EQ(print_directory(dir, s, pdfPrinter, nullptr), DirectoryPrint::NothingToPrint);
  s.fields = {kFieldLastName};
  QPrinter noFile(QPrinter::HighResolution);
  noFile.setOutputFormat(QPrinter::PdfFormat);  // a PDF with nowhere to go
  EXPECT_EQ(print_directory(dir, s, noFile, nullptr), DirectoryPrint::NoPrinter);
  EXPECT_FALSE(std::filesystem::exists(pdf_path("none.pdf")));
}

TEST_F(DirectoryPrintTest, ADirectoryThatCannotBeOpenedIsTheOneMessage) {
  session_->set_default_directory("smith042");  // never created
  link::testing::ScriptedMessages messages;
  QPrinter printer(QPrinter::HighResolution);
  to_pdf(printer, pdf_path("missing.pdf"));
  EXPECT_EQ(runPrintDirectory(nullptr, *session_, printer), DirectoryPrint::ReadFailed);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The selected phone directory could not be opened.");
  EXPECT_EQ(messages.calls()[0].caption, "Error");
}

TEST(ListingEngine, CancelInThePrintingWindowAbortsTheJob) {
  brivon::testing::TempDir tmp;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(tmp / "cancel.pdf"));
  Listing listing;
  ASSERT_TRUE(listing.ListOpenPrinter(printer, 10, QStringLiteral("Liberation Sans")));
  const std::vector<int> widths{19};
  listing.set_columns(column_positions(listing.metrics().char_width, widths), {QStringLiteral("Last")}, true);
  const QString title = QString(40, QLatin1Char('t'));
  ASSERT_TRUE(listing.start_job(title, true, nullptr));
  EXPECT_EQ(printer.docName(), QString(28, QLatin1Char('t')) + QStringLiteral("..."));
  PrintingWindow* window = listing.printing_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pagesText(), QStringLiteral("No pages printed."));
  // One full page, then Cancel.
  for (int i = 0; listing.pages_done() == 0; ++i) ASSERT_TRUE(listing.print_cells({QString::number(i)}));
  EXPECT_EQ(window->pagesText(), QStringLiteral("1 page printed."));
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
  EXPECT_TRUE(listing.cancelled());
  EXPECT_FALSE(listing.print_cells({QStringLiteral("after")}));
  EXPECT_FALSE(listing.finish_job());
}

TEST(PrintDirectoryWindow, FieldsCheckedComeFirstAndExpandFollowsGroups) {
  PrintDirectoryDialog dialog(QStringLiteral("Team"));
  auto* fields = dialog.findChild<QListWidget*>(QStringLiteral("fields"));
  auto* groups = dialog.findChild<QCheckBox*>(QStringLiteral("groups"));
  auto* expand = dialog.findChild<QCheckBox*>(QStringLiteral("expand"));
  ASSERT_TRUE(fields && groups && expand);
  DirectoryPrintSettings start = dialog.value();
  EXPECT_EQ(start.title, QStringLiteral("Team"));
  EXPECT_EQ(start.points, 10);
  EXPECT_TRUE(start.show_captions);
  EXPECT_TRUE(start.fields.empty());
  EXPECT_FALSE(expand->isEnabled());

  auto entry = [&](const char* name) { return fields->findItems(QString::fromUtf8(name), Qt::MatchExactly).value(0); };
  // Fax, then Last Name: checked in that order, they lead the list in that order.
  dialog.toggleField(entry("Fax Number"));
  dialog.toggleField(entry("Last Name"));
  EXPECT_EQ(dialog.value().fields, (std::vector<int>{kFieldFax, kFieldLastName}));
  EXPECT_EQ(fields->item(0)->text(), QStringLiteral("Fax Number"));
  EXPECT_EQ(fields->item(2)->text(), QStringLiteral("First Name"));  // unchecked by number
  dialog.toggleField(entry("Fax Number"));  // unchecks Fax: back among the rest by number
  EXPECT_EQ(dialog.value().fields, (std::vector<int>{kFieldLastName}));
  EXPECT_EQ(fields->item(5)->text(), QStringLiteral("Fax Number"));

  expand->setChecked(true);
  EXPECT_FALSE(dialog.value().expand_groups);
  groups->setChecked(true);
  EXPECT_TRUE(expand->isEnabled());
  EXPECT_TRUE(dialog.value().expand_groups);
}

}  // namespace
}  // namespace brivon::listings
