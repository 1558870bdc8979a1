// The real dialog through the exported entry points, driven from the dialog hook.
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/platform/smb_address.h"
#include "brivon/serverpick/dialog_hook.h"
#include "brivon/serverpick/srvpick.h"

// Sits in the global namespace beside QString, where GoogleTest's argument-dependent lookup finds
// it.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using brivon::serverpick::set_dialog_hook;

// A missing widget is recorded as a failure under its name, but null is still returned, so ask
// only for widgets the dialog must have.
template <typename W>
W* child(QDialog& d, const char* name) {
  W* w = d.findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(w, nullptr) << name;
  return w;
}

// Sends keys instead of setting the text, so the field's own input limits apply as they do for a
// user. Clearing comes first because the field may already hold the initial name.
void type_and_ok(QDialog& d, const QString& text) {
  QLineEdit* edit = child<QLineEdit>(d, "computer");
  edit->clear();
  // QTest types ASCII keys only; other text goes in as the input method would put it.
  for (QChar c : text) {
    // For example é is 0xE9, above the ASCII range, so it is inserted directly.
    if (c.unicode() < 0x80) {
      QTest::keyClicks(edit, QString(c));
    } else {
      edit->insert(QString(c));
    }
  }
  QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
}

QStringList rows(QDialog& d) {
  QAbstractItemModel* m = child<QListView>(d, "computers")->model();
  QStringList out;
  for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, 0).data().toString();
  return out;
}

// Spins the event loop until the list is filled, or returns false after ten seconds. The spy sees
// only signals sent after it is created, so call this before the enumeration's result can be
// delivered. The string form of the signal is needed because only QDialog is known here.
bool wait_for_list(QDialog& d) {
  QSignalSpy done(&d, SIGNAL(browseDone()));
  return done.wait(10000);
}

// A real double-click begins with an ordinary click, so both are sent. They go to the viewport
// because item views take mouse events there and visualRect() uses its coordinates.
void double_click(QListView* list, int row) {
  const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// The help callback takes no arguments, so its count has to live outside the test; a test that
// uses it resets it first.
int help_calls = 0;
void count_help() { ++help_calls; }

class PickDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/srvpick-ui.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    root_ = dir_ + "/pipes";
    std::filesystem::create_directories(root_);
    setenv("BRIVON_PIPE_ROOT", root_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  }
  // The hook goes first because it may refer to locals of the finished test, then the listeners,
  // and the folder with their sockets last.
  void TearDown() override {
    set_dialog_hook({});
    listeners_.clear();
    unsetenv("BRIVON_PIPE_ROOT");
    unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  // A server exists for the browse list once its "brivon" pipe is listening, so the listener is
  // held until TearDown.
  void add_server(const std::string& name) {
    auto l = brivon::platform::PipeListener::listen("\\\\" + name + "\\pipe\\brivon", root_);
    ASSERT_TRUE(l) << l.error().text();
    listeners_.push_back(std::move(*l));
  }
  // Call it before opening the dialog. The text goes between the quotes without escaping.
  void write_known_servers(const std::string& text) {
    std::filesystem::create_directories(dir_ + "/config/brivon");
    std::ofstream(dir_ + "/config/brivon/registry.conf")
        << "[Software\\Keldan\\Brivon\\Settings]\n\"Known Servers\"=\"" << text << "\"\n";
  }

  std::string dir_, root_;
  std::vector<std::unique_ptr<brivon::platform::PipeListener>> listeners_;
};

struct TypedRow {
  const char* name;
  QString typed;
  int show_default;
  bool tick;
  // Counted in wide characters with the terminator, like the length that comes back.
  std::uint32_t capacity;
  std::uint32_t result;
  std::uint32_t length;
  std::wstring returned;  // empty: buffer untouched
};

void PrintTo(const TypedRow& row, std::ostream* os) { *os << row.name; }

// Joins the fixture's private folders with the table of rows, which TEST_P needs.
class PickDialogTyped : public PickDialog, public ::testing::WithParamInterface<TypedRow> {};

TEST_P(PickDialogTyped, Row) {
  const TypedRow& row = GetParam();
  set_dialog_hook([&](QDialog& d) {
    QCheckBox* box = child<QCheckBox>(d, "saveDefault");
    // isHidden() tells whether the box itself was hidden, whatever the state of its parents.
    EXPECT_EQ(box->isHidden(), row.show_default == 0);
    // Ticked even when hidden: a hidden box must not count.
    if (row.tick) box->setChecked(true);
    type_and_ok(d, row.typed);
  });
  wchar_t buffer[32];
  std::fill(std::begin(buffer), std::end(buffer), L'#');
  std::uint32_t length = row.capacity;
  // "nowhere" is only the initial name; type_and_ok() clears it, so each row's outcome comes from
  // its own text.
  EXPECT_EQ(ServerEnumDialogW(nullptr, buffer, &length, nullptr, row.show_default, L"nowhere"), row.result);
  EXPECT_EQ(length, row.length);
  if (row.returned.empty()) {
    for (wchar_t c : buffer) ASSERT_EQ(c, L'#');
  } else {
    EXPECT_EQ(std::wstring(buffer), row.returned);
  }
}

// "server1" needs 2 + 7 + 1 = 10 characters, so capacity 5 gives 234 and reports 10. Fifteen
// accepted letters need exactly 18. The ticked box turns result 0 into 1 only when it is shown,
// and an empty field gives the same 1223 as Cancel with the length unchanged.
INSTANTIATE_TEST_SUITE_P(
    Typed, PickDialogTyped,
    ::testing::Values(
        TypedRow{"Server1", "server1", 0, false, 18, 0, 10, L"\\\\server1"},
        TypedRow{"Server1Ticked", "server1", 1, true, 18, 1, 10, L"\\\\server1"},
        TypedRow{"HiddenBoxNotReflected", "server1", 0, true, 18, 0, 10, L"\\\\server1"},
        TypedRow{"LeadingBackslashesKept", "\\\\fax", 1, false, 18, 0, 6, L"\\\\fax"},
        // The field takes 15 typed characters; the sixteenth is refused.
        TypedRow{"SixteenTypedKeepsFifteen", "abcdefghijklmnop", 0, false, 18, 0, 18, L"\\\\abcdefghijklmno"},
        TypedRow{"CapacityFive", "server1", 0, false, 5, 234, 10, L""},
        TypedRow{"EmptyIsCancel", "", 1, true, 18, 1223, 18, L""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PickDialog, CancelAndHelp) {
  help_calls = 0;
  set_dialog_hook([](QDialog& d) {
    QPushButton* help = child<QPushButton>(d, "help");
    EXPECT_TRUE(help->isEnabled());
    QTest::mouseClick(help, Qt::LeftButton);
    // With a name in the field, 1223 can only come from the Cancel button and not from the
    // empty-field rule.
    child<QLineEdit>(d, "computer")->setText("server1");
    QTest::mouseClick(child<QPushButton>(d, "cancel"), Qt::LeftButton);
  });
  wchar_t buffer[18] = {};
  std::uint32_t length = 18;
  EXPECT_EQ(ServerEnumDialogW(nullptr, buffer, &length, count_help, 1, nullptr), 1223u);
  EXPECT_EQ(help_calls, 1);
  EXPECT_EQ(length, 18u);

  // Starts as true so that the check below fails if the hook never runs.
  bool help_enabled = true;
  set_dialog_hook([&](QDialog& d) {
    help_enabled = child<QPushButton>(d, "help")->isEnabled();
    d.reject();
  });
  // Without a help callback the button stays but is disabled.
  EXPECT_EQ(ServerEnumDialogW(nullptr, buffer, &length, nullptr, 1, nullptr), 1223u);
  EXPECT_FALSE(help_enabled);
}

TEST_F(PickDialog, ModalToItsOwner) {
  QWidget owner;
  owner.show();
  // The dialog is gone once the call returns, so the hook copies what is checked later. The
  // starting values are the wrong answers, which exposes a hook that did not run.
  QWidget* parent = nullptr;
  bool modal = false;
  QString title;
  set_dialog_hook([&](QDialog& d) {
    parent = d.parentWidget();
    modal = d.isModal();
    title = d.windowTitle();
    d.reject();
  });
  wchar_t buffer[18];
  std::uint32_t length = 18;
  EXPECT_EQ(ServerEnumDialogW(&owner, buffer, &length, nullptr, 0, nullptr), 1223u);
  EXPECT_EQ(parent, &owner);
  EXPECT_TRUE(modal);
  EXPECT_EQ(title, "Select Fax Server");
}

TEST_F(PickDialog, BrowseListFromThePipeRoot) {
  add_server("beta");
  add_server("alpha");
  // "Alpha" repeats a listening server in another case and must not add a row; "gamma" comes from
  // the setting alone.
  write_known_servers("gamma;Alpha");
  const QString network = "Brivon Network", domain = "WORKGROUP";
  set_dialog_hook([&](QDialog& d) {
    // The worker's result cannot have arrived yet: the list shows its placeholder.
    EXPECT_EQ(rows(d), QStringList{"Working..."});
    // The label is disabled while an enumeration runs and enabled again when it ends.
    EXPECT_FALSE(child<QLabel>(d, "listLabel")->isEnabled());
    ASSERT_TRUE(wait_for_list(d));
    EXPECT_EQ(rows(d), (QStringList{network, domain, "alpha", "beta", "gamma"}));
    EXPECT_TRUE(child<QLabel>(d, "listLabel")->isEnabled());
    QListView* list = child<QListView>(d, "computers");
    QLineEdit* edit = child<QLineEdit>(d, "computer");
    // Preselected from the initial name; the empty field takes it.
    EXPECT_EQ(list->currentIndex().row(), 3);
    // The initial name "BETA" matched row 3 without regard to case, and the field takes the
    // spelling of the list.
    EXPECT_EQ(edit->text(), "\\\\beta");

    // Moving onto a container clears the field; onto a computer fills it.
    list->setFocus();
    // Home lands on the network row, which has no computer name to offer.
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(edit->text(), "");
    QTest::keyClick(list, Qt::Key_G);
    EXPECT_EQ(list->currentIndex().row(), 4);
    EXPECT_EQ(edit->text(), "\\\\gamma");
    // The search goes on from row 4, the last one, so it wraps past the two containers to "alpha".
    QTest::keyClick(list, Qt::Key_A);
    EXPECT_EQ(list->currentIndex().row(), 2);  // wrapped to the top

    // Double-click on the expanded domain collapses it; on the collapsed one enumerates again.
    double_click(list, 1);
    EXPECT_EQ(rows(d), (QStringList{network, domain}));
    double_click(list, 1);
    EXPECT_FALSE(child<QLabel>(d, "listLabel")->isEnabled());
    // Expanding again asks the worker for the servers anew, so the rows return only after a second
    // browseDone.
    ASSERT_TRUE(wait_for_list(d));
    EXPECT_EQ(rows(d), (QStringList{network, domain, "alpha", "beta", "gamma"}));

    // Enter in the list is OK.
    QTest::keyClick(list, Qt::Key_End);
    QTest::keyClick(list, Qt::Key_Return);
  });
  char buffer[18];
  std::uint32_t length = 18;
  EXPECT_EQ(ServerEnumDialogA(nullptr, buffer, &length, nullptr, 1, "BETA"), 0u);
  EXPECT_STREQ(buffer, "\\\\gamma");
  // Two backslashes, five letters and the terminator.
  EXPECT_EQ(length, 8u);
}

// No hook is set, because the call must be refused with 8 before a dialog opens.
TEST_F(PickDialog, NotSetUpOffTheApplicationThread) {
  std::uint32_t result = 0;
  std::thread other([&] {
    wchar_t buffer[18];
    std::uint32_t length = 18;
    result = ServerEnumDialogW(nullptr, buffer, &length, nullptr, 0, nullptr);
  });
  // Joining first makes the other thread's write to result visible here.
  other.join();
  EXPECT_EQ(result, 8u);
}

TEST_F(PickDialog, NarrowEntryPoint) {
  set_dialog_hook([](QDialog& d) { type_and_ok(d, "server1"); });
  char buffer[18];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // Too small for the 10 bytes needed, so the size is reported and the filler must survive.
  std::uint32_t length = 5;
  EXPECT_EQ(ServerEnumDialogA(nullptr, buffer, &length, nullptr, 0, nullptr), 234u);
  EXPECT_EQ(length, 10u);
  for (char c : buffer) ASSERT_EQ(c, '#');

  // The previous call overwrote the length with 10, so it is set again. This time the missing
  // buffer alone causes 234.
  length = 18;
  EXPECT_EQ(ServerEnumDialogA(nullptr, nullptr, &length, nullptr, 0, nullptr), 234u);
  EXPECT_EQ(length, 10u);

  set_dialog_hook([](QDialog& d) { type_and_ok(d, QString::fromUtf8("s\xc3\xa9rv")); });
  length = 18;
  EXPECT_EQ(ServerEnumDialogA(nullptr, buffer, &length, nullptr, 0, "an-initial-name-longer-than-sixteen"), 0u);
  EXPECT_STREQ(buffer, "\\\\s\xc3\xa9rv");
  // The name has six characters, but é takes two bytes: 7 bytes and the terminator make 8. The
  // overlong initial name does not make the call fail.
  EXPECT_EQ(length, 8u);
}

// The SMB address field keeps the "Servers" entry of the chosen name: shown when the name has
// one, stored on OK, refused (the dialog stays open, saying why) when it is no smb:// address,
// and removed when emptied.
TEST_F(PickDialog, TheSmbAddressFieldKeepsTheServersEntry) {
  // Opens a new store for each reading, so no state is carried over from before the dialog wrote.
  const auto entry = [] {
    brivon::platform::FileSettingsStore store;
    return store.get_text(brivon::platform::kServersKey, "FAXNY");
  };
  bool refused_once = false;
  set_dialog_hook([&](QDialog& d) {
    child<QLineEdit>(d, "computer")->setText(QStringLiteral("FAXNY"));
    QLineEdit* smb = child<QLineEdit>(d, "smbAddress");
    // An address with a user part is refused, so this click returns with the dialog still open.
    smb->setText(QStringLiteral("smb://user@ny-fax"));
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    // Visibility is asked relative to the dialog, so only the label and the widgets between them
    // count.
    EXPECT_TRUE(child<QLabel>(d, "smbProblem")->isVisibleTo(&d));
    refused_once = true;
    smb->setText(QStringLiteral("smb://ny-fax:4450"));
    // The second OK succeeds, and only the corrected address is stored.
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
  });
  wchar_t buffer[32];
  std::uint32_t length = 32;
  EXPECT_EQ(ServerEnumDialogW(nullptr, buffer, &length, nullptr, 0, L"nowhere"), 0u);
  EXPECT_TRUE(refused_once);
  EXPECT_EQ(entry(), "smb://ny-fax:4450");

  set_dialog_hook([&](QDialog& d) {
    // The leading backslashes are not part of the entry's name: "\\FAXNY" still finds "FAXNY", and
    // the address field is filled as soon as the name changes.
    child<QLineEdit>(d, "computer")->setText(QStringLiteral("\\\\FAXNY"));
    EXPECT_EQ(child<QLineEdit>(d, "smbAddress")->text(), QStringLiteral("smb://ny-fax:4450"));
    child<QLineEdit>(d, "smbAddress")->clear();
    QTest::mouseClick(child<QPushButton>(d, "ok"), Qt::LeftButton);
  });
  // The first call left the returned size here, so the capacity has to be set again.
  length = 32;
  EXPECT_EQ(ServerEnumDialogW(nullptr, buffer, &length, nullptr, 0, L"nowhere"), 0u);
  // An emptied field removes the entry; it is not kept with an empty value.
  EXPECT_FALSE(entry());
}

}  // namespace
