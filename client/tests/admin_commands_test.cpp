// The Manager menu's administration commands in the running client: each opens its window over
// the main window's link for an administrator, against an in-process emulator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <mutex>

#include "brivon/admin/admin.h"
#include "brivon/client/commands.h"
#include "brivon/controls/fx_prop.h"
#include "brivon/emulator/server.h"
#include "brivon/link/session.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/admin.h"
#include "brivon/records/link.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "main_window.h"

namespace brivon::client::ui {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;

// Fixture that runs the real main window against an in-process emulator. Both meet in the "pipes"
// directory under one temporary directory, and settings live in memory, so a test leaves nothing
// behind for the next. A test calls administrator() first, queues its message answers and builds a
// ModalScript, and only then runs the command. The command blocks in the window's event loop until
// the script has closed it.
class AdminCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "adminpw");
    // The callback takes logMutex_ because logged() reads the same vector. It captures the
    // fixture, so log_ and the mutex are declared before server_ and outlive it.
    o.log = [this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    };
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    transport_ = platform::make_socket_transport(dir_ / "pipes");
    // The key exists before the window starts. ensure_settings_key() writes "." as the preferred
    // server only when it creates the key, so the server name set here would survive a call to it.
    ASSERT_TRUE(store_.create_key(platform::kClientSettingsKey));
    ASSERT_TRUE(store_.set(platform::kClientSettingsKey, "Preferred Server", std::string("faxsrv")));
  }
  // Runs even when an assertion in SetUp failed, in which case window_ is still empty. The window
  // goes first because it holds raw pointers to store_ and transport_ and a link to the server
  // that is stopped next.
  void TearDown() override {
    window_.reset();
    if (server_) server_->stop();
  }

  // Builds the window and logs it on. The logon callback returns the administrator's entry
  // directly, with the password SetUp gave the emulator, so start() meets no dialog it would wait
  // in. A second call replaces window_ and leaves the earlier reference dangling.
  MainWindow& administrator() {
    ShellServices s;
    s.settings = &store_;
    s.transport = transport_.get();
    s.environment.computer_name = [] { return std::string("workstation"); };
    s.environment.os_user_name = [] { return std::string("osuser"); };
    s.logonDialog = [](QWidget*, std::string_view) { return std::optional<link::LogonEntry>({"admin", "adminpw"}); };
    s.openUrl = [](const QUrl&) { return true; };
    window_ = std::make_unique<MainWindow>(std::move(s));
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(window_->start());
    return *window_;
  }

  // Counts whole lines that are equal to the given one; a line that merely contains the text is
  // not counted.
  size_t logged(std::string_view line) {
    std::lock_guard lock(logMutex_);
    return size_t(std::count(log_.begin(), log_.end(), line));
  }

  // Declared first and so destroyed last, after the server and transport that work inside it.
  brivon::testing::TempDir dir_;
  std::mutex logMutex_;
  std::vector<std::string> log_;  // the emulator's lines
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  platform::MemorySettingsStore store_;
  // Answers are queued with answer_next() before the command runs. A scripted message is no modal
  // widget, so it uses up no ModalScript step; calls() keeps its text and caption.
  link::testing::ScriptedMessages messages_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(AdminCommands, EachManagerCommandOpensItsWindow) {
  MainWindow& w = administrator();
  // The object name expected of the window, and that of the button that closes it. System
  // configuration is left through cancel, so this test stores no configuration.
  struct Row {
    int command;
    const char* window;
    const char* closer;
  };
  for (const Row& r : {Row{kCmdUserProfiles, "userAccounts", "close"}, Row{kCmdDeviceSetup, "deviceSetup", "close"},
                       Row{kCmdGatewaySetup, "gatewaySetup", "close"},
                       Row{kCmdSystemConfiguration, "systemConfiguration", "cancel"},
                       Row{kCmdMonitorActivity, "deviceActivity", "close"}}) {
    QString opened;
    // The script must exist before trigger(), which returns only after the window has closed. Its
    // timer fires inside the window's own loop.
    ModalScript steps({[&](QWidget& d) {
      opened = d.objectName();
      QTest::mouseClick(child<QPushButton>(d, r.closer), Qt::LeftButton);
    }});
    // Triggering a disabled action does nothing, so without this check a greyed command would show
    // up only as a step that was never used.
    ASSERT_TRUE(w.action(r.command)->isEnabled()) << r.window;
    w.action(r.command)->trigger();
    // A step leaves the queue when it is scheduled, not when it finishes. The name check that
    // follows shows that it also ran.
    EXPECT_EQ(steps.remaining(), 0u) << r.window;
    EXPECT_EQ(opened, QString::fromLatin1(r.window));
  }
  EXPECT_TRUE(messages_.calls().empty());
}

TEST_F(AdminCommands, TheActivityBoxChangesTheShowActiveSetting) {
  MainWindow& w = administrator();
  ASSERT_FALSE(w.settings().show_active);
  // The box is changed in the open window, but the setting is read from the main window after
  // trigger() has returned, so it must have reached the shell's own settings by then.
  ModalScript steps({[&](QWidget& d) {
    child<QCheckBox>(d, "showActive")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(d, "close"), Qt::LeftButton);
  }});
  w.action(kCmdMonitorActivity)->trigger();
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_TRUE(w.settings().show_active);
}

// Gives each top-level row as its first two columns joined by a bar, such as "smith|Ann Smith".
// The named list must exist in the window.
QStringList rows(QWidget& window, const char* list = "entries") {
  auto* tree = child<QTreeWidget>(window, list);
  QStringList out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    out << tree->topLevelItem(i)->text(0) + u'|' + tree->topLevelItem(i)->text(1);
  return out;
}

// Requires exactly one row whose first column equals the text, case included. The row is made both
// current and selected, so it does not matter which of the two the window acts on. A failed
// assertion leaves only this helper, not the step that called it.
void pick(QWidget& window, const QString& first, const char* list = "entries") {
  auto* tree = child<QTreeWidget>(window, list);
  const auto found = tree->findItems(first, Qt::MatchExactly, 0);
  ASSERT_EQ(found.size(), 1) << first.toStdString();
  tree->setCurrentItem(found.front());
  found.front()->setSelected(true);
}

// Checks the button first, since a click on a disabled one is silently ignored. If the button
// opens a modal sheet, press() does not return until that sheet has closed, and the following
// script steps run nested inside this call.
void press(QWidget& window, const char* button) {
  auto* b = child<QPushButton>(window, button);
  ASSERT_NE(b, nullptr) << button;
  ASSERT_TRUE(b->isEnabled()) << button;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks near the left edge, on the box itself, because the centre of a wide check box may lie
// outside its clickable area. This toggles the box like a user would, so the result depends on its
// state before.
void tick(QWidget& window, const char* box) {
  auto* b = child<QCheckBox>(window, box);
  ASSERT_NE(b, nullptr) << box;
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Sends real key strokes after clearing the field, so input limits and edit signals take part. A
// disabled field ignores the keys, which is why callers tick the box a field belongs to first.
void type(QWidget& window, const char* field, const char* text) {
  auto* e = child<QLineEdit>(window, field);
  ASSERT_NE(e, nullptr) << field;
  e->clear();
  QTest::keyClicks(e, QString::fromUtf8(text));
}

void page(QWidget& sheet, int index) { child<controls::FxProp>(sheet, "fxprop")->selectPage(index); }

TEST_F(AdminCommands, AccountCreatedWithRightsAndRoutingThenEditedAndRemoved) {
  MainWindow& w = administrator();
  ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw"}));
  link::Link& link = w.serverLink();
  QStringList listed, added, edited, removed;
  QString shownFullName, shownPassword, shownForward;
  bool scheduleShown = false;
  messages_.answer_next(link::Answer::Yes);  // the removal
  // Windows alternate between list and sheet. ModalScript skips the window it served last, so the
  // list gets a new step only after a sheet has been up in between: add opens the sheet, ok closes
  // it, and the list counts as new again.
  ModalScript steps({
      [&](QWidget& list) {
        listed = rows(list);
        press(list, "add");
      },
      [&](QWidget& sheet) {
        type(sheet, "userName", "carl");
        type(sheet, "fullName", "Carl Dee");
        type(sheet, "password", "Secret1");
        // Differs from the password in case only. That carl appears in the next listing shows the
        // sheet accepts this.
        type(sheet, "retype", "SECRET1");
        page(sheet, 1);
        // setChecked() fixes the state whatever the default rights are, where tick() would invert
        // it.
        child<QCheckBox>(sheet, "right1")->setChecked(true);    // Schedule Events
        child<QCheckBox>(sheet, "right100")->setChecked(true);  // Reporting
        page(sheet, 4);
        tick(sheet, "forward");
        type(sheet, "faxNumber", "5550199");
        press(sheet, "ok");
      },
      [&](QWidget& list) {
        added = rows(list);
        // save() does not create directories, so BRIVON_SHOT_DIR must exist when the test runs.
        EXPECT_TRUE(list.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/user-accounts.png")));
        pick(list, "carl");
        press(list, "setup");
      },
      [&](QWidget& sheet) {
        shownFullName = child<QLineEdit>(sheet, "fullName")->text();
        shownPassword = child<QLineEdit>(sheet, "password")->text();
        page(sheet, 1);
        scheduleShown = child<QCheckBox>(sheet, "right1")->isChecked();
        page(sheet, 4);
        shownForward = child<QLineEdit>(sheet, "faxNumber")->text();
        // The user name is on the first page, so the sheet goes back there before typing.
        page(sheet, 0);
        type(sheet, "userName", "zed");
        press(sheet, "ok");
      },
      [&](QWidget& list) {
        edited = rows(list);
        pick(list, "zed");
        press(list, "remove");
        // Read in the same step on purpose: removing opens no other modal window, so a further
        // step would never be handed this list again.
        removed = rows(list);
        press(list, "close");
      },
  });
  w.runCommand(kCmdUserProfiles);
  EXPECT_EQ(steps.remaining(), 0u);
  ASSERT_EQ(listed.size(), 2);
  EXPECT_TRUE(listed[0].startsWith("admin|"));
  EXPECT_EQ(listed[1], "smith|Ann Smith");
  // The administrator's row is taken from the first listing, as its full name is not fixed here.
  // The new account sorts between the two.
  EXPECT_EQ(added, (QStringList{listed.value(0), "carl|Carl Dee", "smith|Ann Smith"}));
  EXPECT_EQ(shownFullName, "Carl Dee");
  EXPECT_EQ(shownPassword, "");  // never pre-filled
  EXPECT_TRUE(scheduleShown);
  EXPECT_EQ(shownForward, "5550199");
  // The renamed entry keeps its place.
  EXPECT_EQ(edited, (QStringList{listed.value(0), "zed|Carl Dee", "smith|Ann Smith"}));
  EXPECT_EQ(removed, (QStringList{listed.value(0), "smith|Ann Smith"}));
  // One message in all: creating and renaming the account asked nothing.
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "Remove user account zed from system?");
  EXPECT_EQ(messages_.calls()[0].caption, "Remove Account");
  auto gone = brivon::admin::find_account(link, "zed");
  // The outer result tells whether the lookup worked, the inner one whether the account exists.
  // Checking both keeps a failed call from passing as a removed account.
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

TEST_F(AdminCommands, RefusedWriteIsNotShownAndAFailedReadEditsNothing) {
  MainWindow& w = administrator();
  ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw"}));
  emulator::FaultPlan faults;
  // Makes the server refuse the write that the sheet's ok sends, so the rename to bob must not
  // reach the list.
  ASSERT_TRUE(faults.add("SYS_PUT_USER:status=5"));
  server_->set_faults(faults);
  QStringList afterRefusal;
  bool sheetOpened = false;
  ModalScript steps({
      [&](QWidget& list) {
        pick(list, "smith");
        press(list, "setup");
      },
      [&](QWidget& sheet) {
        type(sheet, "userName", "bob");
        press(sheet, "ok");
      },
      [&](QWidget& list) {
        afterRefusal = rows(list);
        // Now the routing profile cannot be read: Edit opens no sheet.
        emulator::FaultPlan reads;
        ASSERT_TRUE(reads.add("SYS_GET_ROUTING:status=5"));
        server_->set_faults(reads);
        pick(list, "smith");
        // A sheet that opened anyway is noted and closed, so the test cannot hang in it.
        QTimer::singleShot(0, &list, [&] {
          // By now the script has no step left, so a sheet opening here would have no one to close
          // it. The timer fires in that sheet's loop, or else in processEvents() below, where the
          // active window is the list itself and must stay open.
          QWidget* m = QApplication::activeModalWidget();
          if (m && m != &list) {
            sheetOpened = true;
            m->close();
          }
        });
        press(list, "setup");
        QApplication::processEvents();
        press(list, "close");
      },
  });
  w.runCommand(kCmdUserProfiles);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_TRUE(afterRefusal.contains("smith|Ann Smith")) << afterRefusal.join(u',').toStdString();
  EXPECT_FALSE(afterRefusal.contains("bob|Ann Smith"));
  EXPECT_FALSE(sheetOpened);
  // Faults are lifted before the account is read back, so the lookup sees what the server really
  // holds.
  server_->set_faults({});
  auto smith = brivon::admin::find_account(w.serverLink(), "smith");
  ASSERT_TRUE(smith && *smith);
  EXPECT_EQ((*smith)->full_name, "Ann Smith");
}

TEST_F(AdminCommands, NewAccountLogsOnWithTheRightsAndRoutingGiven) {
  MainWindow& w = administrator();
  const auto defaults = brivon::admin::read_default_rights(w.serverLink());
  ASSERT_TRUE(defaults);
  // The click toggles the box, so the bit is flipped rather than set. Defaults of 0x1 give 0x3,
  // and defaults of 0x3 give 0x1.
  const u32 expected = *defaults ^ link::kRightCancel;  // the box was ticked over the defaults
  ModalScript steps({
      [&](QWidget& list) { press(list, "add"); },
      [&](QWidget& sheet) {
        type(sheet, "userName", "dana");
        type(sheet, "password", "pw2");
        type(sheet, "retype", "pw2");
        page(sheet, 1);
        tick(sheet, "right2");  // Cancel Pending Faxes
        page(sheet, 4);
        tick(sheet, "forward");
        type(sheet, "faxNumber", "5550142");
        press(sheet, "ok");
      },
      [&](QWidget& list) { press(list, "close"); },
  });
  w.runCommand(kCmdUserProfiles);
  EXPECT_EQ(steps.remaining(), 0u);
  auto found = brivon::admin::find_account(w.serverLink(), "dana");
  ASSERT_TRUE(found && *found);
  // The lookup by name yields the id; opening by id brings the rights and the routing together.
  auto account = brivon::admin::open_account(w.serverLink(), (*found)->user_id);
  ASSERT_TRUE(account);
  EXPECT_EQ(account->user.rights, expected);
  EXPECT_TRUE(account->routing.flags & link::kRoutingForward);
  EXPECT_EQ(account->routing.forward_number, "5550142");

  // The new account's own logon works with its password.
  auto transport = platform::make_socket_transport(dir_ / "pipes");
  // A second link over its own transport, so the administrator's session in the main window is
  // left alone. The settings store is empty, hence the server name is set on the link directly.
  link::Link other(*transport);
  ASSERT_TRUE(other.set_server_name("faxsrv"));
  platform::MemorySettingsStore settings;
  link::LogonPrompts prompts;
  prompts.ask_credentials = [](std::string_view) { return std::optional<link::LogonEntry>({"dana", "pw2"}); };
  link::Session session(other, settings, prompts);
  EXPECT_TRUE(session.logon_procedure());
  EXPECT_EQ(session.rights(), expected);
}

TEST_F(AdminCommands, DeviceAddedChangedAndTheServicesRestarted) {
  MainWindow& w = administrator();
  QStringList before, after;
  messages_.answer_next(link::Answer::Yes);  // restart on closing
  ModalScript steps({
      [&](QWidget& setup) {
        before = rows(setup);
        press(setup, "add");
      },
      [&](QWidget& add) {
        auto* types = child<QTreeWidget>(add, "entries");
        ASSERT_GT(types->topLevelItemCount(), 0);
        // Chosen by position, because the test does not depend on which device types the server
        // offers.
        types->setCurrentItem(types->topLevelItem(0));
        types->topLevelItem(0)->setSelected(true);
        press(add, "ok");
      },
      [&](QWidget& setup) {
        EXPECT_TRUE(setup.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/device-setup.png")));
        auto* list = child<QTreeWidget>(setup, "entries");
        // Takes the last row to be the device just added; the check on after.back() relies on the
        // same order.
        list->setCurrentItem(list->topLevelItem(list->topLevelItemCount() - 1));
        list->currentItem()->setSelected(true);
        press(setup, "setup");
      },
      [&](QWidget& sheet) {
        type(sheet, "csi", "+1 555 0177");
        press(sheet, "ok");
      },
      [&](QWidget& setup) {
        after = rows(setup);
        press(setup, "close");
      },
  });
  w.runCommand(kCmdDeviceSetup);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_GT(after.size(), before.size());
  // section() from field 1 keeps everything after the first bar, which is the second column.
  EXPECT_EQ(after.back().section(u'|', 1), "+1 555 0177");
  std::vector<std::string> texts;
  for (const auto& c : messages_.calls()) texts.push_back(c.text);
  // The question on closing and the report of the restart, in that order.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0],
            "Changes have been made to your fax device settings. Would you like to re-start the device manager service "
            "now?");
  EXPECT_EQ(texts[1].substr(0, 40), "The fax services have been re-started an");
  EXPECT_EQ(brivon::admin::device_state(w.serverLink()), link::kDeviceStateRestarted);

  // The posted logoff logs on again; the next opening finds the manager started in the log.
  QApplication::processEvents();
  // The logoff was only posted, so it runs in processEvents(). The logon callback answers again,
  // and without a session the second opening could not work.
  ASSERT_TRUE(w.session().logged_on());
  messages_.clear();
  ModalScript again({[&](QWidget& setup) { press(setup, "close"); }});
  w.runCommand(kCmdDeviceSetup);
  EXPECT_EQ(again.remaining(), 0u);
  EXPECT_TRUE(messages_.calls().empty());  // nothing pending: no restart offered
  EXPECT_EQ(brivon::admin::device_state(w.serverLink()), link::kDeviceStateClean);
}

TEST_F(AdminCommands, GatewayAddedAndConfigurationKeptAndTakenUp) {
  MainWindow& w = administrator();
  QStringList gateways;
  ModalScript steps({
      [&](QWidget& setup) { press(setup, "add"); },
      [&](QWidget& sheet) {
        type(sheet, "name", "mailgw");
        type(sheet, "displayName", "Office mail");
        press(sheet, "ok");
      },
      [&](QWidget& setup) {
        gateways = rows(setup);
        EXPECT_TRUE(setup.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/gateway-setup.png")));
        press(setup, "close");
      },
  });
  w.runCommand(kCmdGatewaySetup);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_TRUE(gateways.contains("MAILGW|Office mail")) << gateways.join(u',').toStdString();

  // Adding a gateway must not count as a configuration change. With zero here, the single line at
  // the end belongs to the sheet below.
  ASSERT_EQ(logged("configuration changed: taken up"), 0u);
  ModalScript config({[&](QWidget& sheet) {
    page(sheet, 1);
    child<QComboBox>(sheet, "timeFormat")->setCurrentIndex(1);
    page(sheet, 3);
    type(sheet, "areaCode", "030");
    press(sheet, "ok");
  }});
  w.runCommand(kCmdSystemConfiguration);
  EXPECT_EQ(config.remaining(), 0u);
  auto stored = brivon::admin::read_config(w.serverLink());
  ASSERT_TRUE(stored);
  // The second entry of the time format box is stored as 24. The values are read back over the
  // link, not from the closed sheet.
  EXPECT_EQ(stored->time_format, 24u);
  EXPECT_EQ(stored->area_code, "030");
  // The server was told to take up the new settings.
  EXPECT_EQ(logged("configuration changed: taken up"), 1u);
}

}  // namespace
}  // namespace brivon::client::ui
