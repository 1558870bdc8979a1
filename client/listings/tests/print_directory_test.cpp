// The printed phone directory against the emulated server: printed to PDF, read back with
// poppler's text extraction, and page 1 rendered to a picture beside the test.
#include "brivon/listings/print_directory.h"

#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include "brivon/listings/testing/pdf_pages.h"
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
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "../src/printing_window.h"

namespace brivon::listings {
namespace {

// A fixed start time for the printed header. tm_year counts from 1900 and tm_mon from 0, so 126
// and 11 mean December 2026. Nothing here works the weekday out from the date: 5 (Friday) is set
// by hand, and another date needs its own matching value.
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

std::vector<std::string> pdf_pages(const std::string& path) { return testing::pdf_page_texts(path); }

// pageNo counts from 0, as poppler's create_page() does. A failed ASSERT leaves only this
// function: the test is marked as failed, but the caller goes on with its next line.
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

// Each test gets its own emulated server, pipes and data below a temporary folder, and a client
// already logged on as smith. Directories made in one test are therefore not seen by another.
class DirectoryPrintTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body but still runs TearDown(), which is why that one
  // checks its pointers. The order is fixed: the server must run and know the account before the
  // link and the session can log on.
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "admin-pw");
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw"}));
    // The same pipes folder as in the server's options above; with another one the link would not
    // find the server.
    transport_ = platform::make_socket_transport(dir_ / "pipes");
    link_ = std::make_unique<link::Link>(*transport_);
    ASSERT_TRUE(link_->set_server_name("faxsrv"));
    link::LogonPrompts prompts;
    // Answers the logon without a window. Name and password must match the account added above, or
    // logon_procedure() fails.
    prompts.ask_credentials = [](std::string_view) { return std::optional<link::LogonEntry>({"smith", "pw"}); };
    session_ = std::make_unique<link::Session>(*link_, settings_, prompts);
    ASSERT_TRUE(session_->logon_procedure());
    // Taken from the session only after the logon has succeeded; every directory call in these
    // tests passes it along.
    dir_session_ = directory::make_dir_session(*session_);
  }
  // Undoes SetUp() from the top down: the session ends while its link is still connected, then the
  // link disconnects, and the server stops last. The checks cover a SetUp() that stopped before
  // making these objects.
  void TearDown() override {
    session_.reset();
    if (link_) link_->disconnect();
    if (server_) server_->stop();
  }

  // A private directory with people numbered so that their sorted order is known, and groups.
  directory::Directory make_directory(int people) {
    auto entry = directory::create_directory(*link_, dir_session_, false, "Sales Team");
    EXPECT_TRUE(entry) << (entry ? "" : entry.error().text());
    // DirOpenDefault() below is given no directory name, so the default has to be set first, both
    // through the link and in the local session.
    EXPECT_TRUE(directory::set_default_directory(*link_, dir_session_, *entry));
    session_->set_default_directory(entry->base);
    auto dir = directory::DirOpenDefault(*link_, dir_session_, directory::kOpenUpdate);
    EXPECT_TRUE(dir);
    std::vector<u16> ids;
    // Written in reverse, so the print's order comes from its own sort.
    for (int i = people - 1; i >= 0; --i) {
      directory::Person p;
      char buf[32];
      // Three digits with leading zeros make text order equal number order: Zeller002 sorts before
      // Zeller010, while plain 2 would come after 10.
      std::snprintf(buf, sizeof buf, "Zeller%03d", i);
      p.last_name = buf;
      // Person 0 alone has a letter outside ASCII (é as two UTF-8 bytes), so a test can check that
      // it comes through to the PDF.
      p.first_name = i == 0 ? "Jos\xC3\xA9" : "Ann";
      // Odd numbers get Acme and even ones Bolt, 0 included, so four persons give two of each.
      p.company = i % 2 ? "Acme" : "Bolt";
      p.fax_number = "555-" + std::to_string(1000 + i);
      auto id = dir->write_person(p);
      EXPECT_TRUE(id);
      // Kept in the order of writing, which is reversed: the last id is person 0 and the one
      // before it person 1.
      ids.push_back(*id);
    }
    // One group gets members and the other stays empty, so an expanded print has both cases to
    // show.
    auto sales = dir->write_group(0, "Sales");
    auto empty = dir->write_group(0, "Nobody Yet");
    EXPECT_TRUE(sales && empty);
    EXPECT_TRUE(dir->add_member(*sales, ids.back()));      // Zeller000
    // With a single person there is no second member, and size() - 2 would wrap round to a huge
    // index.
    if (ids.size() > 1) {
      EXPECT_TRUE(dir->add_member(*sales, ids[ids.size() - 2]));  // Zeller001
    }
    // The writing handle is closed before the directory is opened again. Callers get a read-only
    // handle; a test that wants to write more closes it and opens its own for update.
    dir->close();
    auto reopened = directory::DirOpenDefault(*link_, dir_session_, directory::kOpenReadOnly);
    EXPECT_TRUE(reopened);
    return std::move(*reopened);
  }

  std::string pdf_path(const char* name) const { return dir_ / name; }
  // Sends the job to a file, so that the tests need no real printer.
  void to_pdf(QPrinter& printer, const std::string& path) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
  }
  // Prints to dir_/name and returns the text of its pages (none when the print failed).
  std::vector<std::string> print_pages(directory::Directory& dir, const DirectoryPrintSettings& s,
                                       const char* name, std::tm started) {
    QPrinter printer(QPrinter::HighResolution);
    to_pdf(printer, pdf_path(name));
    const DirectoryPrint r = print_directory(dir, s, printer, nullptr, started);
    EXPECT_EQ(r, DirectoryPrint::Printed);
    // The file is read back only after a successful print. A failure gives an empty list, and the
    // page count the callers ASSERT then stops them before they index into it.
    return r == DirectoryPrint::Printed ? pdf_pages(pdf_path(name)) : std::vector<std::string>{};
  }
  // Sets the title, face and columns; the rest keeps its defaults until a test changes it. The
  // face is named here so that the layout does not hang on the machine's default font.
  static DirectoryPrintSettings settings(std::vector<int> fields) {
    DirectoryPrintSettings s;
    s.title = "Sales Team";
    s.face = "Liberation Sans";
    s.fields = std::move(fields);
    return s;
  }

  // Members are destroyed in reverse order, and the order here relies on that: session_ goes
  // before the settings and the link it refers to, link_ before its transport, and dir_ last,
  // after the server that keeps its pipes and data there.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  platform::MemorySettingsStore settings_;
  std::unique_ptr<link::Session> session_;
  directory::DirSession dir_session_;
};

// Ninety persons at 12 points are too many for one page, which forces a page break inside the
// persons. The groups follow, so at least three pages are expected.
TEST_F(DirectoryPrintTest, PersonsRunOverPagesWithRepeatedHeadersThenGroups) {
  auto dir = make_directory(90);
  DirectoryPrintSettings s = settings({kFieldLastName, kFieldFirstName, kFieldFax});
  s.points = 12;
  s.print_groups = true;
  s.expand_groups = true;
  const auto pages = print_pages(dir, s, "directory.pdf", christmas(12, 30));
  const std::string pdf = pdf_path("directory.pdf");
  ASSERT_GE(pages.size(), 3u);
  for (size_t i = 0; i < pages.size(); ++i) {
    char label[32];
    // Page numbers are printed from 1 with three digits: index 0 looks for "Page 001".
    std::snprintf(label, sizeof label, "Page %03zu", i + 1);
    EXPECT_NE(pages[i].find(label), std::string::npos) << i;
    EXPECT_NE(pages[i].find("Sales Team"), std::string::npos) << i;
    EXPECT_NE(pages[i].find("Friday, 25 December, 2026"), std::string::npos) << i;
    // Noon is printed as 12 with pm. The other end of the clock, hour 0, is checked in the company
    // test.
    EXPECT_NE(pages[i].find("12:30pm"), std::string::npos) << i;
    EXPECT_NE(pages[i].find("Last"), std::string::npos) << i;  // captions on every page
    EXPECT_NE(pages[i].find("Fax"), std::string::npos) << i;
  }
  // Sorted by Last Name; the first page starts with 000 and the persons continue on page 2.
  EXPECT_LT(pages[0].find("Zeller000"), pages[0].find("Zeller001"));
  EXPECT_NE(pages[0].find("Jos\xC3\xA9"), std::string::npos);
  EXPECT_EQ(pages[0].find("Company"), std::string::npos);  // an unchecked field has no column
  // Ninety persons are numbered 000 to 089, so finding the last of them here means the persons end
  // on the second page.
  EXPECT_NE(pages[1].find("Zeller089") , std::string::npos);
  EXPECT_EQ(pages[0].find("Group Name:"), std::string::npos);
  // Groups on a page of their own after the persons, members expanded below their group (the
  // text extraction shows the two blanks after the colon as one).
  const std::string& last = pages.back();
  const size_t sales = last.find("Group Name: Sales");
  // An ASSERT, since the position found is compared below; the page's text is added to the message
  // to show what was extracted instead.
  ASSERT_NE(sales, std::string::npos) << last;
  EXPECT_NE(last.find("Group Name: Nobody Yet"), std::string::npos);
  EXPECT_LT(sales, last.find("Zeller000"));
  EXPECT_LT(last.find("Zeller000"), last.find("Zeller001"));
  // Only persons 000 and 001 were put into a group. Any other name here would mean that the plain
  // list of persons had run on to the groups' page.
  EXPECT_EQ(last.find("Zeller002"), std::string::npos);

  // Saved outside dir_, so that the pictures are still there to look at after the temporary folder
  // has gone. Page numbers start at 0 here, hence size() - 1 for the last one.
  save_picture(pdf, 0, std::string(BRIVON_SHOT_DIR) + "/directory_page1.png");
  save_picture(pdf, int(pages.size()) - 1, std::string(BRIVON_SHOT_DIR) + "/directory_groups.png");
}

// Persons 0 and 2 are with Bolt, 1 and 3 with Acme. Descending by company, both Bolt rows come
// first, although an ascending order would start with Acme.
TEST_F(DirectoryPrintTest, CompanyDescendingWithoutCaptions) {
  auto dir = make_directory(4);
  DirectoryPrintSettings s = settings({kFieldCompany, kFieldLastName});
  s.show_captions = false;
  s.sort = DirectorySort::Company;
  s.descending = true;
  const auto pages = print_pages(dir, s, "company.pdf", christmas(0, 5));
  ASSERT_EQ(pages.size(), 1u);
  const std::string& p = pages[0];
  // Hour 0 is printed as 0 and not as 12: 00:05 becomes "0:05am".
  EXPECT_NE(p.find("0:05am"), std::string::npos);
  // None of the names, companies or the title contains "Last", so finding it could only mean a
  // printed caption.
  EXPECT_EQ(p.find("Last"), std::string::npos);
  EXPECT_EQ(p.find("Group Name:"), std::string::npos);
  // Bolt (even numbers) before Acme (odd ones).
  EXPECT_LT(p.find("Zeller000"), p.find("Zeller001"));
  EXPECT_LT(p.find("Zeller002"), p.find("Zeller003"));
  EXPECT_LT(p.find("Bolt"), p.find("Acme"));
}

// A group and its one member take two lines. When a single line is left on a page, the group's
// name would fit there and its member would not, so the name has to move to the next page together
// with the member. Seventy such groups fill enough pages to check several breaks.
TEST_F(DirectoryPrintTest, AGroupNeverStartsOnTheLastLineOfAPage) {
  auto dir = make_directory(1);
  // The handle from make_directory() is read-only, so it is closed and the directory opened again
  // for update.
  dir.close();
  auto update = directory::DirOpenDefault(*link_, dir_session_, directory::kOpenUpdate);
  ASSERT_TRUE(update);
  // The directory holds one person, so position 0 is Zeller000, the member every team below gets.
  const u16 person = update->read_person(directory::kReadByPosition, 0)->id;
  for (int i = 0; i < 70; ++i) {
    auto g = update->write_group(0, "Team " + std::to_string(100 + i));
    ASSERT_TRUE(g);
    ASSERT_TRUE(update->add_member(*g, person));
  }
  update->close();
  // Opened after the update handle was closed, and passed to the print in place of dir, which is
  // closed by now.
  auto reader = directory::DirOpenDefault(*link_, dir_session_, directory::kOpenReadOnly);
  ASSERT_TRUE(reader);
  DirectoryPrintSettings s = settings({kFieldLastName});
  s.print_groups = true;
  s.expand_groups = true;
  const auto pages = print_pages(*reader, s, "groups.pdf", christmas(9, 0));
  ASSERT_GE(pages.size(), 4u);  // persons, then groups over at least two pages
  // Starts at 1 because the persons have page 0 to themselves, and leaves out the last page, which
  // ends where the groups run out and not at a page break. With four pages, 1 and 2 are checked.
  for (size_t i = 1; i + 1 < pages.size(); ++i) {
    // The page's last group line has its member below it on the same page.
    const size_t last_group = pages[i].rfind("Group Name:");
    ASSERT_NE(last_group, std::string::npos) << i;
    // The search starts at the last group line, so a Zeller000 under an earlier group on the page
    // does not count.
    EXPECT_NE(pages[i].find("Zeller000", last_group), std::string::npos) << "page " << i + 1;
  }
}

// Two refusals, each with its own result: no columns chosen though the printer is ready, then a
// column chosen but no file for the PDF.
TEST_F(DirectoryPrintTest, NothingIsPrintedWithoutFieldsOrAPrinter) {
  auto dir = make_directory(2);
  // Made without settings(), so that the list of fields is still empty for the first call.
  DirectoryPrintSettings s;
  s.face = "Liberation Sans";
  QPrinter pdfPrinter(QPrinter::HighResolution);
  to_pdf(pdfPrinter, pdf_path("none.pdf"));
  EXPECT_EQ(print_directory(dir, s, pdfPrinter, nullptr), DirectoryPrint::NothingToPrint);
  s.fields = {kFieldLastName};
  QPrinter noFile(QPrinter::HighResolution);
  noFile.setOutputFormat(QPrinter::PdfFormat);  // a PDF with nowhere to go
  EXPECT_EQ(print_directory(dir, s, noFile, nullptr), DirectoryPrint::NoPrinter);
  // An empty choice must be turned down before the job starts, as a started PDF job would leave a
  // file behind.
  EXPECT_FALSE(std::filesystem::exists(pdf_path("none.pdf")));
}

TEST_F(DirectoryPrintTest, TheCommandPrintsWhatItsWindowChose) {
  { auto dir = make_directory(3); }  // "Sales Team", the window's first title
  // The handle from make_directory() is gone by now: the command has to open the directory by
  // itself, through the session.
  QPrinter printer(QPrinter::HighResolution);
  to_pdf(printer, pdf_path("command.pdf"));
  using brivon::testing::child;
  // The step must be in place before the command runs, because the command does not return until
  // its window is closed. The step is what presses OK.
  brivon::testing::ModalScript steps({[](QWidget& d) {
    EXPECT_EQ(child<QLineEdit>(d, "title")->text(), QStringLiteral("Sales Team"));
    auto* fields = child<QListWidget>(d, "fields");
    // The field's number serves as its row only because nothing is checked yet. Checking a field
    // moves it to the top, after which rows and numbers no longer agree.
    fields->setCurrentRow(kFieldCompany);
    QTest::mouseClick(child<QPushButton>(d, "toggleField"), Qt::LeftButton);
    child<QCheckBox>(d, "captions")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
  }});
  EXPECT_EQ(runPrintDirectory(nullptr, *session_, printer), DirectoryPrint::Printed);
  // No step left over proves that the window did come up and was worked through.
  EXPECT_EQ(steps.remaining(), 0u);
  const auto pages = pdf_pages(pdf_path("command.pdf"));
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("Sales Team"), std::string::npos);
  EXPECT_NE(pages[0].find("Acme"), std::string::npos);
  EXPECT_EQ(pages[0].find("Zeller"), std::string::npos);  // Company only
  EXPECT_EQ(pages[0].find("Company"), std::string::npos);  // no captions
}

// Only the session's default is changed, to a name no directory was created under, so the opening
// fails. No window step is scripted, as the command should give up before it asks for anything.
TEST_F(DirectoryPrintTest, ADirectoryThatCannotBeOpenedIsTheOneMessage) {
  session_->set_default_directory("smith042");  // never created
  // Has to exist before the command runs, so that the message is recorded here and can be
  // compared.
  link::testing::ScriptedMessages messages;
  QPrinter printer(QPrinter::HighResolution);
  to_pdf(printer, pdf_path("missing.pdf"));
  EXPECT_EQ(runPrintDirectory(nullptr, *session_, printer), DirectoryPrint::ReadFailed);
  ASSERT_EQ(messages.calls().size(), 1u);
  EXPECT_EQ(messages.calls()[0].text, "The selected phone directory could not be opened.");
  EXPECT_EQ(messages.calls()[0].caption, "Error");
}

// Drives the listing directly, without a server or a directory, to stop a job between two rows.
TEST(ListingEngine, CancelInThePrintingWindowAbortsTheJob) {
  brivon::testing::TempDir tmp;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(tmp / "cancel.pdf"));
  Listing listing;
  ASSERT_TRUE(listing.ListOpenPrinter(printer, 10, QStringLiteral("Liberation Sans")));
  const std::vector<int> widths{19};
  // The positions depend on the character width of the chosen font, so the listing must be opened
  // on the printer before the columns are set.
  listing.set_columns(column_positions(listing.metrics().char_width, widths), {QStringLiteral("Last")}, true);
  const QString title = QString(40, QLatin1Char('t'));
  ASSERT_TRUE(listing.start_job(title, true, nullptr));
  // A long title is shortened for the job's name: of 40 letters 28 remain, and with the three dots
  // the name is 31 characters long.
  EXPECT_EQ(printer.docName(), QString(28, QLatin1Char('t')) + QStringLiteral("..."));
  PrintingWindow* window = listing.printing_window();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->pagesText(), QStringLiteral("No pages printed."));
  // One full page, then Cancel.
  for (int i = 0; listing.pages_done() == 0; ++i) ASSERT_TRUE(listing.print_cells({QString::number(i)}));
  // The loop stops as soon as pages_done() leaves 0, so exactly one page is counted, and the text
  // takes the singular.
  EXPECT_EQ(window->pagesText(), QStringLiteral("1 page printed."));
  // The click is delivered before mouseClick() returns, so the result can be checked on the next
  // line.
  QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
  EXPECT_TRUE(listing.cancelled());
  // After a cancel both further rows and the end of the job report false, so a caller notices it
  // at whichever call comes next.
  EXPECT_FALSE(listing.print_cells({QStringLiteral("after")}));
  EXPECT_FALSE(listing.finish_job());
}

// Right-aligned columns (the report's figures) line up on their right edge; a listing without
// rows is still its header page.
TEST(ListingEngine, RightAlignedCellsShareTheirRightEdge) {
  brivon::testing::TempDir tmp;
  const std::string pdf = tmp / "aligned.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  Listing listing;
  ASSERT_TRUE(listing.ListOpenPrinter(printer, 10, QStringLiteral("Liberation Sans"), christmas(8, 0)));
  const std::vector<int> widths{19, 10};
  std::vector<u16> pos = column_positions(listing.metrics().char_width, widths);
  // The alignment is a flag in the same 16-bit value as the position, so it is added with OR once
  // the position has been worked out.
  pos[1] |= kAlignRight;
  listing.set_columns(pos, {QStringLiteral("Name"), QStringLiteral("Pages")}, false);
  ASSERT_TRUE(listing.start_job(QStringLiteral("Totals"), true, nullptr));
  // The two figures differ in length on purpose: set from the left, "7" and "12345" would end at
  // different places.
  ASSERT_TRUE(listing.print_cells({QStringLiteral("alpha"), QStringLiteral("7")}));
  ASSERT_TRUE(listing.print_cells({QStringLiteral("Total"), QStringLiteral("12345")}, true));
  ASSERT_TRUE(listing.finish_job());

  // Loaded only after finish_job(), when the PDF is complete.
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pages(), 1);
  std::unique_ptr<poppler::page> page(doc->create_page(0));
  // -1 stands for a text that was not found; real positions on the page are positive.
  double right7 = -1, right12345 = -1, leftAlpha = -1, leftTotal = -1;
  for (const auto& box : page->text_list()) {
    const auto u = box.text().to_utf8();
    // to_utf8() gives bytes without a closing zero, so the string is built from the range.
    const std::string t(u.begin(), u.end());
    if (t == "7") right7 = box.bbox().right();
    if (t == "12345") right12345 = box.bbox().right();
    if (t == "alpha") leftAlpha = box.bbox().left();
    if (t == "Total") leftTotal = box.bbox().left();
  }
  ASSERT_GT(right7, 0);
  // Positions are in points, 1/72 inch, so the edges may differ by half a point.
  EXPECT_NEAR(right7, right12345, 0.5);
  EXPECT_NEAR(leftAlpha, leftTotal, 0.5);
  EXPECT_GT(right7, leftAlpha + 100);  // in its own column, well right of the name

  const std::string empty = tmp / "empty.pdf";
  // The same printer takes a second job under a new file name, which is possible because the first
  // job is finished.
  printer.setOutputFileName(QString::fromStdString(empty));
  Listing none;
  ASSERT_TRUE(none.ListOpenPrinter(printer, 10, QStringLiteral("Liberation Sans"), christmas(8, 0)));
  ASSERT_TRUE(none.start_job(QStringLiteral("Nothing"), false, nullptr));
  ASSERT_TRUE(none.finish_job());
  const auto pages = pdf_pages(empty);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("Page 001"), std::string::npos);
}

// The window is never shown: the test finds its controls by object name, calls toggleField()
// itself and reads the result from value().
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
  // Expanding means nothing without groups, so its box stays disabled until the groups box is
  // checked.
  EXPECT_FALSE(expand->isEnabled());

  // Looks an entry up by its text each time, as toggling moves the rows. value(0) gives null when
  // nothing matches.
  auto entry = [&](const char* name) { return fields->findItems(QString::fromUtf8(name), Qt::MatchExactly).value(0); };
  // Fax, then Last Name: checked in that order, they lead the list in that order.
  dialog.toggleField(entry("Fax Number"));
  dialog.toggleField(entry("Last Name"));
  EXPECT_EQ(dialog.value().fields, (std::vector<int>{kFieldFax, kFieldLastName}));
  EXPECT_EQ(fields->item(0)->text(), QStringLiteral("Fax Number"));
  EXPECT_EQ(fields->item(2)->text(), QStringLiteral("First Name"));  // unchecked by number
  dialog.toggleField(entry("Fax Number"));  // unchecks Fax: back among the rest by number
  EXPECT_EQ(dialog.value().fields, (std::vector<int>{kFieldLastName}));
  // Last Name, the one field still checked, holds row 0, and the four unchecked fields numbered
  // below Fax Number take rows 1 to 4.
  EXPECT_EQ(fields->item(5)->text(), QStringLiteral("Fax Number"));

  // setChecked() works on a disabled box too. value() must still report false while groups are
  // off, and the tick counts once they are switched on.
  expand->setChecked(true);
  EXPECT_FALSE(dialog.value().expand_groups);
  groups->setChecked(true);
  EXPECT_TRUE(expand->isEnabled());
  EXPECT_TRUE(dialog.value().expand_groups);
}

}  // namespace
}  // namespace brivon::listings
