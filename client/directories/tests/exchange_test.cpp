// The Export Directory and Import Directory windows against the emulator's demonstration content:
// an export writes exactly what `brivon dir export` writes for the same choice, an import reaches
// the server, and a bad import file is named with its line and writes nothing.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "brivon/cli/cli.h"
#include "brivon/client/directory_exchange.h"
#include "brivon/directory/store.h"
#include "brivon/directory_io/transfer.h"
#include "emulated_server.h"
#include "widget_steps.h"

namespace brivon::client {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;
using testing::press;
using testing::shoot;

// The seeded accounts, jsmith's logon and the command line's standard input share this one
// password, so they agree by construction.
constexpr const char* kPassword = "Dem0-secret";

// Reads in binary mode so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, not a failure, so callers have to rule out emptiness themselves.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Binary mode keeps the "\r\n" of the test data as written. The temporary stream closes at the end
// of the statement, so the bytes are on disk before a window opens the file.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Fills the window: the file name, the format by its text, then whatever else the case does.
using Tweak = std::function<void(QWidget&)>;
// The tweak runs last, so it sees the window with the name typed and the format already chosen. A
// failed ASSERT leaves just this helper; the caller's step goes on and presses its button.
void choose(QWidget& w, const std::string& file, const char* format, const Tweak& tweak = {}) {
  auto* name = child<QLineEdit>(w, "fileName");
  ASSERT_NE(name, nullptr);
  QTest::keyClicks(name, QString::fromStdString(file));
  auto* box = child<QComboBox>(w, "format");
  // findText() gives -1 for a text that is not in the box, and setCurrentIndex(-1) would quietly
  // clear the choice, so the index is checked first.
  const int at = box->findText(QString::fromUtf8(format));
  ASSERT_GE(at, 0) << format;
  box->setCurrentIndex(at);
  if (tweak) tweak(w);
}

// Works the list with real mouse events. visualItemRect() is in viewport coordinates, so the
// events go to the viewport and not to the list itself.
void clickField(QWidget& w, const char* field, bool twice) {
  auto* list = child<QListWidget>(w, "fields");
  const auto found = list->findItems(QString::fromUtf8(field), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1) << field;
  const QPoint at = list->visualItemRect(found.front()).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  // An item view takes a double-click only on the row that was last pressed, so the plain click
  // above has to come first, at the same point.
  if (twice) QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

class Exchange : public testing::EmulatedServer {
 protected:
  // Replaces the base SetUp() instead of extending it, because these cases need the demonstration
  // content. The order matters: the server must run before it is seeded, and the accounts must
  // exist before jsmith logs on. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, kPassword);
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    ASSERT_TRUE(server_->seed_demo());
    john_ = std::make_unique<testing::Workstation>(dir_ / "pipes", "jsmith", kPassword);
  }
  // The workstation goes first, while the server it is connected to still stands; the base then
  // takes down the rest.
  void TearDown() override {
    john_.reset();
    EmulatedServer::TearDown();
  }

  // `brivon dir export default FILE OPTIONS...` as jsmith, in this process.
  std::string cliExport(const std::string& file, std::vector<std::string> options) {
    // The argument strings are completed before pointers to them are taken below; growing this
    // vector afterwards could move the strings and leave args dangling.
    std::vector<std::string> argv = {"dir", "export", "default", file};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"--user", "jsmith", "--password-stdin"});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    std::istringstream in(std::string(kPassword) + "\n");
    std::ostringstream out, err;
    cli::Context c;
    // Stands in for the process environment, so the result does not depend on the machine running
    // the test. The name returned has to match the server name given in SetUp().
    c.getenv = [](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "BRIVON_SERVER") return "faxsrv";
      return std::nullopt;
    };
    c.settings = &cliSettings_;
    c.pipe_root = dir_ / "pipes";
    // The run is judged by its file alone. If it writes nothing, readFile() gives an empty string,
    // which cannot equal a window export that contains "Family".
    cli::run(args, out, err, in, c);
    return readFile(file);
  }

  // What jsmith's default directory holds now.
  directory_io::Book stored() {
    // Uses an open of its own, so the answer comes from the server and not from a window's memory.
    // It is closed again before returning, because tests call this before and after an import.
    auto dir = directory::DirOpenDefault(john_->link, directory::make_dir_session(*john_->session),
                                         directory::kOpenReadOnly);
    EXPECT_TRUE(dir);
    auto read = directory_io::read_book(*dir);
    dir->close();
    EXPECT_TRUE(read);
    // ASSERT cannot be used in a function that returns a value, so a failed read is recorded by
    // the EXPECT above and an empty book is returned.
    return read ? read->book : directory_io::Book{};
  }

  std::unique_ptr<testing::Workstation> john_;
  platform::MemorySettingsStore cliSettings_;
};

// One export format: name becomes the test's suffix and so may hold only letters and digits,
// format must match the box's text exactly, and cliOptions must ask the command line for the same
// layout and fields.
struct ExportRow {
  const char* name;
  const char* format;
  std::vector<std::string> cliOptions;
  Tweak tweak = {};
};

// GoogleTest finds this by argument-dependent lookup; without it a failing row would be printed as
// raw bytes.
void PrintTo(const ExportRow& row, std::ostream* os) { *os << row.name; }

// Exchange is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ExportWindow : public Exchange, public ::testing::WithParamInterface<ExportRow> {};

TEST_P(ExportWindow, WritesWhatTheCommandLineWrites) {
  const ExportRow& row = GetParam();
  const std::string ours = dir_ / "window.txt";
  // The answer and the script must be in place before runExportDirectory(), since the window is
  // worked while that call is running.
  messages_.answer_next(link::Answer::Yes);
  ModalScript steps({[&](QWidget& w) {
    choose(w, ours, row.format, row.tweak);
    press(w, "ok");
  }});
  runExportDirectory(nullptr, *john_->session);
  // A step left over would mean that the window never appeared, and the script's checks would have
  // been skipped unnoticed.
  EXPECT_EQ(steps.remaining(), 0u);
  // Asks for at least one message, not exactly one: a warning about values the layout cannot carry
  // may follow the question.
  ASSERT_FALSE(messages_.calls().empty());
  EXPECT_EQ(messages_.calls()[0].text, "Export directory to " + ours + "?");
  EXPECT_EQ(messages_.calls()[0].caption, kTextExportCaption);
  EXPECT_EQ(messages_.calls()[0].buttons, link::Buttons::YesNoDefaultNo);

  const std::string written = readFile(ours);
  // Without this, two empty exports would compare equal below and the test would pass.
  EXPECT_NE(written.find("Family"), std::string::npos);  // the demo's group
  EXPECT_EQ(written, cliExport(dir_ / "cli.txt", row.cliOptions));
}

// The Quoted row passes no options, so it also pins the command line's default layout to the
// quoted one. The last row is the one that changes the fields, and its --fields list names what is
// left, in the new order.
INSTANTIATE_TEST_SUITE_P(
    Formats, ExportWindow,
    ::testing::Values(ExportRow{"CommaDelimited", "Comma Delimited", {"--layout", "comma"}},
                      ExportRow{"Quoted", "Comma Delimited w/Quotes", {}},
                      ExportRow{"LineDelimited", "Line Delimited", {"--layout", "line"}},
                      ExportRow{"FixedLength", "Fixed Length", {"--layout", "fixed"}},
                      ExportRow{"VCard3", "vCard 3.0", {"--vcard3"}},
                      ExportRow{"VCard4", "vCard 4.0", {"--vcard"}},
                      ExportRow{"Csv", "CSV with Header Row", {"--csv"}},
                      // Set/Clear drops Notes, a double-click drops Billing Data, and a field moved
                      // to the front leads every record.
                      ExportRow{"ChosenFieldsInListOrder",
                                "Comma Delimited w/Quotes",
                                {"--fields", "fax number,last name,first name,company,voice number,polling code"},
                                [](QWidget& w) {
                                  clickField(w, "Notes", false);
                                  press(w, "setClear");
                                  clickField(w, "Billing Data", true);
                                  auto* list = child<QListWidget>(w, "fields");
                                  // Row 5 is the fax number, the field that --fields names first.
                                  // takeItem() hands ownership of the item to the caller and
                                  // insertItem() gives it back to the list.
                                  QListWidgetItem* fax = list->takeItem(5);  // as a drop does
                                  list->insertItem(0, fax);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

// The dialogs are shown directly and not through the run functions, so the test can look at them
// between steps without a script.
TEST_F(Exchange, WindowsStartAsTheyShouldAndNoKeepsThemOpen) {
  DirectoryExchangeDialog exporting(DirectoryExchangeDialog::Export);
  exporting.show();
  EXPECT_EQ(child<QComboBox>(exporting, "format")->currentText(), "Comma Delimited w/Quotes");
  const ExchangeChoice start = exporting.choice();
  EXPECT_EQ(start.fields, std::vector<directory_io::Field>(directory_io::kAllFields.begin(), directory_io::kAllFields.end()));
  // A QLineEdit drops typed characters beyond its limit, so a path that choose() types into this
  // window has to fit in 79 characters.
  EXPECT_EQ(child<QLineEdit>(exporting, "fileName")->maxLength(), 79);
  EXPECT_FALSE(child<QPushButton>(exporting, "ok")->isEnabled());
  EXPECT_FALSE(child<QPushButton>(exporting, "setClear")->isEnabled());
  QTest::keyClicks(child<QLineEdit>(exporting, "fileName"), "out.txt");
  EXPECT_TRUE(child<QPushButton>(exporting, "ok")->isEnabled());
  messages_.answer_next(link::Answer::No);
  press(exporting, "ok");
  // Visibility is what proves that No kept the window open: result() is 0 for a rejected dialog
  // too, so the next check only rules out acceptance.
  EXPECT_TRUE(exporting.isVisible());
  EXPECT_EQ(exporting.result(), 0);
  shoot(exporting, "export_directory.png");

  DirectoryExchangeDialog importing(DirectoryExchangeDialog::Import);
  importing.show();
  EXPECT_EQ(child<QComboBox>(importing, "format")->currentText(), "Comma Delimited w/Quotes");
  QTest::keyClicks(child<QLineEdit>(importing, "fileName"), "contacts.txt");
  shoot(importing, "import_directory.png");
}

TEST_F(Exchange, ImportReachesTheServerWithGroupsAndMembers) {
  const auto file = dir_ / "in.txt";
  // The first two records carry eight fields, one quoted and one bare. The group's members are
  // given by last name, first name and company: "okafor,BEN" finds Okafor, Ben whatever the case,
  // while "Nobody,Here,X" matches no person and is passed over without a message. [Empty] has no
  // begin and end, yet still makes a group.
  writeFile(file,
            "\"Ng\",\"Ada\",\"Initech\",\"B7\",\"\",\"555-0101\",\"\",\"\"\r\n"
            "Okafor,Ben,Initech,,,555-0102,,\r\n"
            "\r\n"
            "\"[Initech team]\"\r\nbegin\r\n\"Ng\",\"Ada\",\"Initech\"\r\nokafor,BEN,Initech\r\nNobody,Here,X\r\nend\r\n"
            "[Empty]\r\n");
  // The demonstration content already holds persons, so the test counts from here: two records in
  // the file give before + 2.
  const size_t before = stored().persons.size();
  messages_.answer_next(link::Answer::Yes);
  ModalScript steps({[&](QWidget& w) {
    choose(w, file, "Comma Delimited w/Quotes");
    press(w, "ok");
  }});
  runImportDirectory(nullptr, *john_->session);
  ASSERT_EQ(messages_.calls().size(), 1u);  // the question, and nothing went wrong
  EXPECT_EQ(messages_.calls()[0].text, "Import directory from " + file + "?");
  EXPECT_EQ(messages_.calls()[0].caption, kTextImportCaption);

  const directory_io::Book book = stored();
  EXPECT_EQ(book.persons.size(), before + 2);
  std::map<std::string, std::vector<std::string>> groups;
  for (const auto& g : book.groups) {
    auto& names = groups[g.name];
    for (const auto& m : g.members) names.push_back(m.last_name + "/" + m.first_name);
  }
  EXPECT_EQ(groups["Initech team"], (std::vector<std::string>{"Ng/Ada", "Okafor/Ben"}));
  // Uses count() because operator[] would insert the absent name. Finding Family as well shows
  // that the import added to the directory and did not replace it.
  EXPECT_TRUE(groups.count("Empty"));
  EXPECT_TRUE(groups.count("Family"));
}

// A value the layout cannot carry back is written as it is, and the user is told which.
TEST_F(Exchange, ExportNamesValuesItsLayoutCannotCarry) {
  {
    auto dir = directory::DirOpenDefault(john_->link, directory::make_dir_session(*john_->session),
                                         directory::kOpenUpdate);
    ASSERT_TRUE(dir);
    directory::Person p;
    p.last_name = "Ng";
    p.first_name = "Ada";
    // Without quotes the comma inside this value looks like a separator, so reading the record
    // back would split the company into "Acme" and " Inc.".
    p.company = "Acme, Inc.";
    ASSERT_TRUE(dir->write_person(p));
    dir->close();
  }
  const std::string file = dir_ / "comma.txt";
  messages_.answer_next(link::Answer::Yes);
  ModalScript steps({[&](QWidget& w) {
    choose(w, file, "Comma Delimited");
    press(w, "ok");
  }});
  runExportDirectory(nullptr, *john_->session);
  EXPECT_NE(readFile(file).find("Acme, Inc."), std::string::npos);
  ASSERT_EQ(messages_.calls().size(), 2u);
  const std::string& told = messages_.calls()[1].text;
  // rfind() with position 0 can match only at the start, so this checks that the message begins
  // with the heading; the person's name comes after it.
  EXPECT_EQ(told.rfind(kTextExportProblems, 0), 0u) << told;
  EXPECT_NE(told.find("Ng"), std::string::npos) << told;
  EXPECT_EQ(messages_.calls()[1].caption, "Warning");
}

struct BadFileRow {
  const char* name;
  std::string bytes;
  std::string message;
};

void PrintTo(const BadFileRow& row, std::ostream* os) { *os << row.name; }

class BadImportFile : public Exchange, public ::testing::WithParamInterface<BadFileRow> {};

TEST_P(BadImportFile, IsNamedWithItsLineAndWritesNothing) {
  const auto file = dir_ / "bad.txt";
  // Leaving the file unwritten makes the path one that does not exist, which is what the Missing
  // row tests.
  if (!GetParam().bytes.empty()) writeFile(file, GetParam().bytes);  // an empty row: no file at all
  const directory_io::Book before = stored();
  messages_.answer_next(link::Answer::Yes);
  ModalScript steps({[&](QWidget& w) {
    choose(w, file, "Comma Delimited w/Quotes");
    press(w, "ok");
  }});
  runImportDirectory(nullptr, *john_->session);
  ASSERT_EQ(messages_.calls().size(), 2u);
  EXPECT_EQ(messages_.calls()[1].text, GetParam().message);
  EXPECT_EQ(messages_.calls()[1].caption, "Error");
  const directory_io::Book after = stored();
  EXPECT_EQ(after.persons.size(), before.persons.size());
  EXPECT_EQ(after.groups.size(), before.groups.size());
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadImportFile,
    ::testing::Values(
        BadFileRow{"FieldMismatch", "Ng,Ada,Initech,,,555-0101,,\r\n\r\nOkafor,Ben\r\n",
                   "Import field mismatch detected at line 3.\n\nThe number of fields read does not match the number "
                   "of fields selected."},
        BadFileRow{"NoEnd", "Ng,Ada,Initech,,,555-0101,,\r\n[Team]\r\nbegin\r\nNg,Ada,Initech\r\n[Other]\r\n",
                   "No END statement found at line 5"},
        BadFileRow{"Missing", "", "Selected import file could not be opened."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::client
