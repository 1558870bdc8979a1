// The client shell driven offscreen: start-up and logon against an in-process emulator on a private
// pipe root, command enabling by folder and right on the real menus, buttons and context menus, the
// housekeeping tick, Preferences, help, settings and the one-instance check.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include "about_dialog.h"
#include "brivon/client/directories.h"
#include "brivon/client/texts.h"
#include "brivon/controls/fx_button.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/directory/store.h"
#include "brivon/emulator/server.h"
#include "brivon/records/link.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "folder_window.h"
#include "help.h"
#include "main_window.h"
#include "preferences_dialog.h"
#include "row_delegate.h"
#include "single_instance.h"
#include "status_fields.h"

namespace brivon::client::ui {

using instance::SingleInstance;
namespace {

namespace fs = std::filesystem;
using platform::kClientSettingsKey;


constexpr const char* kServer = "faxsrv";
// Holds neither 0x2, which Cancel needs, nor 0x10, which Forward needs. The tests for greyed
// commands depend on both being absent.
constexpr u32 kUserRights = link::kRightSchedule | link::kRightDelete | link::kRightChangePassword;

// One emulator for the whole binary: starting it hashes passwords.
class Emulator {
 public:
  // Built at the first call and kept until the program ends. Whatever a test changes on the
  // server, such as a directory it creates, is therefore still there for the tests that run after
  // it.
  static Emulator& get() {
    static Emulator e;
    return e;
  }
  std::string pipe_root() const { return dir_ / "pipes"; }

 private:
  Emulator() {
    // The emulator answers to two names: kServer for tests that store a preferred server, and "."
    // for the default that a first run writes.
    auto o = emulator::quiet_options(pipe_root(), dir_ / "data", {kServer, "."}, "adminpw");
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    if (auto s = server_->start(); !s) {
      // ASSERT_ macros return from the function and cannot be used in a constructor, so the
      // failure is recorded and the constructor left by hand. The account is then not added.
      ADD_FAILURE() << s.error().text();
      return;
    }
    (void)server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw", .rights = kUserRights});
  }
  // Declared before server_, so it is destroyed after it: the server is gone before its folder is
  // removed.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
};

// Each test gets a new fixture, so settings, queued answers and records start empty, while the
// emulator behind the transport is shared. A test queues its answers first, then starts a window
// and looks at what was recorded.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    transport_ = platform::make_socket_transport(Emulator::get().pipe_root());
  }

  // A main window over the in-process server; the logon dialog answers from logons_.
  std::unique_ptr<MainWindow> makeWindow() {
    // The services hold pointers to the fixture's members and callbacks that capture the fixture,
    // so a window must not outlive it. The tests keep their windows in local variables, which go
    // first.
    ShellServices s;
    s.settings = &store_;
    s.transport = transport_.get();
    s.chooser = [this](std::string_view current) {
      chooserCalls_.emplace_back(current);
      return choice_;
    };
    s.environment.computer_name = [] { return std::string("workstation"); };
    s.environment.os_user_name = [] { return std::string("osuser"); };
    s.logonDialog = [this](QWidget*, std::string_view initial) -> std::optional<link::LogonEntry> {
      initialNames_.emplace_back(initial);
      // An empty queue counts as Cancel, so a logon that a test did not provide for ends the
      // attempt instead of waiting for input.
      if (logons_.empty()) return std::nullopt;
      auto e = logons_.front();
      logons_.pop_front();
      return e;
    };
    s.openUrl = [this](const QUrl& url) {
      opened_.push_back(url);
      return openResult_;
    };
    s.programFolder = QString::fromStdString(programDir_.path());
    return std::make_unique<MainWindow>(std::move(s));
  }

  // Creates the key before setting the value in it. A failed ASSERT_TRUE leaves only this helper,
  // not the test that called it.
  void preferServer(const char* name) {
    ASSERT_TRUE(store_.create_key(kClientSettingsKey));
    ASSERT_TRUE(store_.set(kClientSettingsKey, "Preferred Server", std::string(name)));
  }

  // Logged on as smith (or admin) on kServer.
  std::unique_ptr<MainWindow> loggedOn(bool administrator) {
    // The server name and the logon answer have to be in place before start(), which uses both.
    // Afterwards the queue is empty again, so a test that logs on a second time must push another
    // answer.
    preferServer(kServer);
    logons_.push_back(administrator ? link::LogonEntry{"admin", "adminpw"} : link::LogonEntry{"smith", "pw"});
    auto w = makeWindow();
    // An EXPECT_, because a function that returns a value cannot use ASSERT_.
    EXPECT_TRUE(w->start());
    return w;
  }

  platform::MemorySettingsStore store_;
  std::unique_ptr<platform::Transport> transport_;
  // makeWindow does not hand this to the window, yet the window's messages are read from it. Tests
  // call clear() to drop what start-up may have left.
  link::testing::ScriptedMessages messages_;
  // Answers for the logon dialog, taken from the front. An entry without a value is a Cancel, the
  // same as running out of entries.
  std::deque<std::optional<link::LogonEntry>> logons_;
  // The name each logon dialog was opened with, in order; its size is also the number of logons
  // asked for.
  std::vector<std::string> initialNames_;
  std::vector<std::string> chooserCalls_;
  link::ServerChoice choice_;
  std::vector<QUrl> opened_;
  // What openUrl reports back. False plays the part of a system without a browser.
  bool openResult_ = true;
  brivon::testing::TempDir programDir_;
};

// Context menu items are actions of their own, named "ctx" and the command number, and can be
// enabled differently from the menu bar's action for the same command. The result is null when the
// menu has no such item.
QAction* contextItem(MainWindow& w, Folder f, int id) {
  return w.contextMenu(f)->findChild<QAction*>(QStringLiteral("ctx%1").arg(id));
}

TEST_F(Shell, FirstRunCreatesTheKeyLogsOnAndDrawsTheWindow) {
  // No settings at all: the key is created with "Confirmation" 3 and "Preferred Server" ".", which
  // reaches this machine without asking.
  logons_.push_back(link::LogonEntry{"SMITH", "pw"});
  auto w = makeWindow();
  ASSERT_TRUE(w->start());
  EXPECT_EQ(store_.get_u32(kClientSettingsKey, "Confirmation"), 3u);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Preferred Server"), ".");
  EXPECT_TRUE(store_.get_binary(kClientSettingsKey, "Window Placement"));  // written at once
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Toolbar"), "1");
  EXPECT_TRUE(messages_.calls().empty());
  // With no "Login" stored yet, the dialog is offered the operating system's user name.
  EXPECT_EQ(initialNames_, (std::vector<std::string>{"osuser"}));

  EXPECT_TRUE(w->session().logged_on());
  EXPECT_EQ(w->windowTitle(), "Brivon for Linux");
  EXPECT_EQ(w->userField()->text(), "~19\tsmith");  // the name from the user record
  EXPECT_EQ(w->clockField()->text().right(2) == "AM" || w->clockField()->text().right(2) == "PM", true);
  EXPECT_EQ(w->activeFolder(), Folder::Send);
  EXPECT_EQ(w->folderWindow(Folder::Send)->windowTitle(), "Send Folder");
  EXPECT_EQ(w->folderWindow(Folder::Receive)->windowTitle(), "Receive Folder");

  // Most of the screen, and all of it on the screen.
  const QRect room = w->screen()->availableGeometry();
  EXPECT_TRUE(room.contains(w->frameGeometry())) << room.width() << "x" << room.height();
  // The window is at least 760 wide or as wide as the screen allows, less one pixel of slack: 759
  // on a screen 1024 wide, 639 on one 640 wide.
  EXPECT_GE(w->frameGeometry().width(), std::min(760, room.width()) - 1);

  // A fixed size keeps the picture independent of the screen, and the pending events are handled
  // so that the new layout is in place before the grab.
  w->resize(800, 560);
  QApplication::processEvents();
  const QImage shot = w->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-main.png")));
}

// Looks at the same command in three places, the menu, the tool button and the context menu, since
// each has its own enabled state.
TEST_F(Shell, CancelFollowsRightAndAdministrator) {
  auto user = loggedOn(false);
  ASSERT_EQ(user->activeFolder(), Folder::Send);
  EXPECT_FALSE(user->action(kCmdCancel)->isEnabled());
  EXPECT_FALSE(user->toolButton(kCmdCancel)->isEnabled());
  EXPECT_FALSE(contextItem(*user, Folder::Send, kCmdCancel)->isEnabled());
  EXPECT_TRUE(user->action(kCmdReschedule)->isEnabled());  // holds 0x1
  EXPECT_FALSE(user->action(kCmdUserProfiles)->isEnabled());
  EXPECT_FALSE(user->toolButton(kCmdDeviceSetup)->isEnabled());
  EXPECT_TRUE(user->action(kCmdChangePassword)->isEnabled());
  // The window points at store_, so it is destroyed before the store is replaced.
  user.reset();

  // The fixture's store keeps its address but loses its contents, so the administrator's run does
  // not inherit the user's "Login" or other settings.
  store_ = platform::MemorySettingsStore();
  auto admin = loggedOn(true);
  EXPECT_TRUE(admin->action(kCmdCancel)->isEnabled());
  EXPECT_TRUE(admin->toolButton(kCmdCancel)->isEnabled());
  EXPECT_TRUE(contextItem(*admin, Folder::Send, kCmdCancel)->isEnabled());
  EXPECT_TRUE(admin->action(kCmdUserProfiles)->isEnabled());
  EXPECT_FALSE(admin->action(kCmdImportUsers)->isEnabled());
}

// The menu and the tool button go by the active folder as well as the right; the send folder's
// context menu offers Delete by the right alone. A change to one rule must leave the other as it
// is.
TEST_F(Shell, DeleteGreyedInSendFolderButOfferedInItsContextMenu) {
  auto w = loggedOn(false);  // holds 0x4
  ASSERT_EQ(w->activeFolder(), Folder::Send);
  EXPECT_FALSE(w->action(kCmdDelete)->isEnabled());
  EXPECT_FALSE(w->toolButton(kCmdDelete)->isEnabled());
  EXPECT_TRUE(contextItem(*w, Folder::Send, kCmdDelete)->isEnabled());
  EXPECT_FALSE(w->action(kCmdRoute)->isEnabled());

  // The enabled states are checked straight after this call, without running the event loop, so
  // they have to follow the activation at once.
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Receive));
  ASSERT_EQ(w->activeFolder(), Folder::Receive);
  EXPECT_TRUE(w->action(kCmdDelete)->isEnabled());
  EXPECT_TRUE(w->toolButton(kCmdDelete)->isEnabled());
  EXPECT_TRUE(w->action(kCmdRoute)->isEnabled());
  EXPECT_FALSE(w->action(kCmdCancel)->isEnabled());
  EXPECT_FALSE(contextItem(*w, Folder::Receive, kCmdForward)->isEnabled());  // no 0x10
}

TEST_F(Shell, PhoneCommandsOpenTheirWindowsOverTheDefaultDirectory) {
  auto w = loggedOn(true);
  auto made = directory::create_directory(w->session().link(), directory::make_dir_session(w->session()), false,
                                          "Admin contacts");
  // The directory is made on the shared emulator, where no number may be free any more. That error
  // is accepted, as the windows below can still open.
  ASSERT_TRUE(made || made.error().code == directory::kErrNoFreeNumber);
  messages_.clear();
  QStringList titles;
  // Each window's title, then the button that closes it.
  auto closeWith = [&titles](const char* button) {
    // The button name is captured by value because closeWith has returned by the time the step
    // runs; titles belongs to the test and is captured by reference.
    return [&titles, button](QWidget& d) {
      titles << d.windowTitle();
      QTest::mouseClick(brivon::testing::child<QPushButton>(d, button), Qt::LeftButton);
    };
  };
  // One step for each command below, in the same order. The person and group windows are closed
  // with "close", the import and export dialogs with "cancel".
  brivon::testing::ModalScript steps({closeWith("close"), closeWith("close"), closeWith("cancel"), closeWith("cancel")});
  w->runCommand(kCmdPersons);
  w->runCommand(kCmdGroups);
  w->runCommand(kCmdImportDirectory);
  w->runCommand(kCmdExportDirectory);
  EXPECT_EQ(steps.remaining(), 0u);
  EXPECT_EQ(titles, (QStringList{"Person Directory", "Group Directory", "Import Directory", "Export Directory"}));
  EXPECT_TRUE(messages_.calls().empty());
}

// Each of the first five commands is refused for a different reason, and each refusal has to be
// silent. Delete is the contrast: it is greyed in the menu here but still runs.
TEST_F(Shell, UnknownAndRefusedCommandsDoNothing) {
  auto w = loggedOn(false);
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Send));
  messages_.clear();
  w->runCommand(9999);              // no such command
  w->runCommand(kCmdCancel);        // no right 0x2
  w->runCommand(kCmdRoute);         // needs the receive folder
  w->runCommand(kCmdDeviceSetup);   // administrators only
  w->runCommand(kCmdImportUsers);   // always greyed
  EXPECT_TRUE(messages_.calls().empty());
  w->runCommand(kCmdDelete);  // the send folder's Delete, for a holder of 0x4: it runs
  // Delete may show other messages; only this one is ruled out.
  for (int id : messages_.text_ids()) EXPECT_NE(id, kStrNotInThisBuild);
}

// A wrong password gives one message and then asks again, so it takes the Cancel that follows to
// make start() fail.
TEST_F(Shell, FailedLogonExits) {
  preferServer(kServer);
  logons_.push_back(link::LogonEntry{"smith", "wrong"});
  logons_.push_back(std::nullopt);  // then Cancel
  auto w = makeWindow();
  EXPECT_FALSE(w->start());
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{link::kStrBadLogon}));
  // The name typed is stored even though the logon failed.
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Login"), "smith");
  QApplication::processEvents();  // the posted Exit
  EXPECT_FALSE(w->isVisible());
}

TEST_F(Shell, AutomaticLogoffAfterFourTicksWithIntervalOne) {
  auto w = loggedOn(false);
  // An interval unit is four ticks, so an interval of 1 starts the countdown at 4.
  w->applyPreferences({.confirm_delete = true, .confirm_cancel = true, .logoff = true, .logoff_interval = 1});
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Logoff"), "1");
  // Mouse movement over the window starts the countdown again.
  w->housekeepingTick();
  w->housekeepingTick();
  EXPECT_EQ(w->housekeeping().logoff_remaining(), 2u);
  // Two ticks have brought the countdown from 4 to 2; the movement puts it back to 4.
  QTest::mouseMove(w->windowHandle(), QPoint(200, 200));
  EXPECT_EQ(w->housekeeping().logoff_remaining(), 4u);

  // Queued before the ticks because the logoff asks for a new logon as soon as its event is
  // handled. With an empty queue that would be a Cancel and the window would exit.
  logons_.push_back(link::LogonEntry{"smith", "pw"});  // the logon that follows
  // Three ticks take the countdown from 4 to 1, so no second logon has been asked for; the fourth
  // tick is the one that logs off.
  for (int i = 0; i < 3; ++i) w->housekeepingTick();
  QApplication::processEvents();
  EXPECT_EQ(initialNames_.size(), 1u);
  w->housekeepingTick();
  QApplication::processEvents();  // the posted Logoff runs the logon again
  EXPECT_EQ(initialNames_, (std::vector<std::string>{"osuser", "smith"}));  // then the stored "Login"
  EXPECT_TRUE(w->session().logged_on());
  // The new logon starts the countdown afresh.
  EXPECT_EQ(w->housekeeping().logoff_remaining(), 4u);
  EXPECT_EQ(w->userField()->text(), "~19\tsmith");
}

TEST_F(Shell, LogoffWithCancelledLogonExits) {
  auto w = loggedOn(false);
  // loggedOn used up the only queued answer, so the logon that follows finds the queue empty.
  w->runCommand(kCmdLogoff);  // the next logon is cancelled
  EXPECT_FALSE(w->session().logged_on());
  EXPECT_EQ(w->userField()->text(), "");
  // The exit is posted, not carried out inside the command, so the window goes only when the event
  // loop runs.
  QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(Shell, RefreshEveryTwentyTicksSkippingAMinimisedFolder) {
  auto w = loggedOn(false);
  // Five units of four ticks make 20 ticks between refreshes. Automatic logoff stays off, so its
  // interval plays no part here.
  w->applyPreferences({.refresh = true, .refresh_interval = 5, .logoff_interval = 15});
  // Records one signal for each folder to refresh, with the folder as its argument.
  QSignalSpy refreshed(w.get(), &MainWindow::folderRefreshRequested);
  for (int i = 0; i < 19; ++i) w->housekeepingTick();
  EXPECT_EQ(refreshed.count(), 0);
  w->housekeepingTick();
  // Stops the test on a wrong count, since the next lines index both entries. The send folder
  // comes first.
  ASSERT_EQ(refreshed.count(), 2);
  EXPECT_EQ(refreshed[0][0].value<Folder>(), Folder::Send);
  EXPECT_EQ(refreshed[1][0].value<Folder>(), Folder::Receive);

  w->folderWindow(Folder::Receive)->showMinimized();
  refreshed.clear();
  // The countdown began again after the first refresh, so the next one falls on the twentieth tick
  // of this loop, now for the send folder alone.
  for (int i = 0; i < 20; ++i) w->housekeepingTick();
  ASSERT_EQ(refreshed.count(), 1);
  EXPECT_EQ(refreshed[0][0].value<Folder>(), Folder::Send);
}

TEST_F(Shell, PreferencesDialogWritesAtOnceAndRestartsTheCountdowns) {
  auto w = loggedOn(false);
  // Lets five ticks pass first, so the full values checked at the end can only come from a restart
  // of the countdowns.
  for (int i = 0; i < 5; ++i) w->housekeepingTick();
  bool sawDialog = false;
  // runCommand does not return while the dialog is open, so the work is queued beforehand and runs
  // in the dialog's own event loop. A failed ASSERT_ leaves only the lambda, which is why
  // sawDialog is checked afterwards.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    sawDialog = true;
    d->findChild<QCheckBox*>("refresh")->setChecked(true);
    d->findChild<QCheckBox*>("logoff")->setChecked(true);
    d->findChild<QCheckBox*>("confirmCancel")->setChecked(false);
    auto* refresh = d->findChild<controls::FxUpDown*>("refreshInterval");
    EXPECT_EQ(refresh->buddy()->text(), "5");
    QTest::keyClick(refresh->buddy(), Qt::Key_Up);  // 6
    auto* logoff = d->findChild<controls::FxUpDown*>("logoffInterval");
    logoff->setValue(2);
    QTest::mouseClick(d->findChild<QPushButton*>("ok"), Qt::LeftButton);
  });
  w->runCommand(kCmdPreferences);
  ASSERT_TRUE(sawDialog);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Refresh"), "1");
  EXPECT_EQ(store_.get_u32(kClientSettingsKey, "Refresh Interval"), 6u);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Logoff"), "1");
  EXPECT_EQ(store_.get_u32(kClientSettingsKey, "Logoff Interval"), 2u);
  // The two confirmations share one number: 3 is both, and with the one for cancelling switched
  // off 2 is left, the one for deleting.
  EXPECT_EQ(store_.get_u32(kClientSettingsKey, "Confirmation"), 2u);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Save Settings"), "0");  // only Save Settings writes that
  // Four ticks a unit: the refresh interval of 6 gives 24, and the logoff interval of 2 below
  // gives 8.
  EXPECT_EQ(w->housekeeping().refresh_remaining(), 24u);
  EXPECT_EQ(w->housekeeping().logoff_remaining(), 8u);

  // Cancel changes nothing.
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->findChild<QCheckBox*>("refresh")->setChecked(false);
    QTest::mouseClick(d->findChild<QPushButton*>("cancel"), Qt::LeftButton);
  });
  w->runCommand(kCmdPreferences);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Refresh"), "1");
}

TEST_F(Shell, PreferencesKeepTypedIntervals) {
  auto w = loggedOn(false);
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<PreferencesDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    auto* refresh = d->findChild<controls::FxUpDown*>("refreshInterval");
    refresh->buddy()->setFocus();
    // Selecting the old text makes the typed digits replace it; otherwise "45" would be added to
    // the number already there.
    refresh->buddy()->selectAll();
    QTest::keyClicks(refresh->buddy(), "45");
    // Past the 60-minute bound: kept at 60 once the field is left for OK.
    auto* logoff = d->findChild<controls::FxUpDown*>("logoffInterval");
    // Moving the focus here also ends the editing of the refresh field, which has to keep its 45.
    logoff->buddy()->setFocus();
    logoff->buddy()->selectAll();
    QTest::keyClicks(logoff->buddy(), "90");
    QTest::mouseClick(d->findChild<QPushButton*>("ok"), Qt::LeftButton);
  });
  w->runCommand(kCmdPreferences);
  EXPECT_EQ(store_.get_u32(kClientSettingsKey, "Refresh Interval"), 45u);
  EXPECT_EQ(store_.get_u32(kClientSettingsKey, "Logoff Interval"), 60u);
}

TEST_F(Shell, SelectDirectoryOpensThePhoneDirectoryWindow) {
  auto w = loggedOn(false);
  bool opened = false;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<SelectDirectoryDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    opened = true;
    // Closes the dialog again; without this runCommand would not return.
    d->reject();
  });
  w->runCommand(kCmdSelectDirectory);
  EXPECT_TRUE(opened);
}

// The view commands change only the running window. The store keeps its old values until Save Now
// writes toggles, window placement and column stops together, and a second window on the same
// store then has to come up the same way.
TEST_F(Shell, ViewTogglesAndSaveSettings) {
  auto w = loggedOn(false);
  w->runCommand(kCmdToolbar);
  w->runCommand(kCmdStatusBar);
  EXPECT_FALSE(w->toolBarStrip()->isVisible());
  EXPECT_FALSE(w->statusBar()->isVisible());
  EXPECT_FALSE(w->action(kCmdToolbar)->isChecked());
  w->runCommand(kCmdShowErrors);
  EXPECT_FALSE(w->action(kCmdShowErrors)->isChecked());
  // Switches the setting on in the window; it shows up as "Save Settings" in the store after Save
  // Now.
  w->runCommand(kCmdSaveOnExit);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Toolbar"), "1");  // as the first start saved it
  w->folderWindow(Folder::Receive)->showMinimized();
  // The send folder's "Job Type" column widened by dragging its right edge 30 pixels.
  FolderWindow* send = w->folderWindow(Folder::Send)->folderWindow();
  // Stop 5 is the right edge that gets dragged. Pressing at edge and releasing at edge + 30 moves
  // the stop by the same 30.
  const int edge = send->stops()[5].x;
  QTest::mousePress(send->header(), Qt::LeftButton, {}, QPoint(edge, 4));
  QTest::mouseRelease(send->header(), Qt::LeftButton, {}, QPoint(edge + 30, 4));
  // A copy, because the stops are compared again after this window has been destroyed.
  const std::vector<ColumnStop> widened = send->stops();
  ASSERT_EQ(widened[5].x, edge + 30);
  w->runCommand(kCmdSaveNow);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Toolbar"), "0");
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "StatusBar"), "0");
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Show Errors"), "0");
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Save Settings"), "1");
  auto placements = decode_placements(*store_.get_binary(kClientSettingsKey, "Window Placement"));
  // Nothing can be read from placements if the stored bytes did not decode, so the test ends here
  // in that case.
  ASSERT_TRUE(placements);
  EXPECT_EQ(placements->receive.show, Placement::Minimised);
  EXPECT_EQ(placements->send.show, Placement::Normal);

  // The next start restores what was saved.
  w.reset();
  // The second window logs on for itself and needs an answer of its own.
  logons_.push_back(link::LogonEntry{"smith", "pw"});
  auto again = makeWindow();
  ASSERT_TRUE(again->start());
  EXPECT_FALSE(again->toolBarStrip()->isVisible());
  EXPECT_TRUE(again->folderWindow(Folder::Receive)->isMinimized());
  const std::vector<ColumnStop>& kept = again->folderWindow(Folder::Send)->folderWindow()->stops();
  // The sizes must match before the loop indexes both lists.
  ASSERT_EQ(kept.size(), widened.size());
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(kept[i].x, widened[i].x) << i;
  // The receive folder's columns were not dragged, so they still have their default stops.
  EXPECT_EQ(again->folderWindow(Folder::Receive)->folderWindow()->stops()[3].x, receive_folder_stops()[3].x);
}

TEST_F(Shell, SelectFaxServerStoresOnlyWhenAskedTo) {
  auto w = loggedOn(false);
  // Chosen for now but not to be saved, so the stored name has to stay kServer.
  choice_ = {link::kChooserChosen, "\\\\OTHER"};
  w->runCommand(kCmdSelectServer);
  EXPECT_EQ(chooserCalls_.size(), 1u);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Preferred Server"), kServer);
  // The environment names this computer "workstation", so the comparison must disregard the
  // leading backslashes and the case.
  choice_ = {link::kChooserChosenSaved, "\\\\WORKSTATION"};  // this computer: stored as "."
  w->runCommand(kCmdSelectServer);
  EXPECT_EQ(store_.get_text(kClientSettingsKey, "Preferred Server"), ".");
  EXPECT_TRUE(w->session().logged_on());  // the connection is not touched
}

TEST_F(Shell, HelpOpensTheProgramsPageOrSaysWhereItShouldBe) {
  auto w = loggedOn(false);
  messages_.clear();
  // The program folder is still empty, so the command can only report the path at which it
  // expected the page.
  w->runCommand(kCmdHelpContents);
  ASSERT_EQ(messages_.text_ids(), (std::vector<int>{kStrHelpNotFound}));
  EXPECT_NE(messages_.calls()[0].text.find(programDir_ / "brivon32.html"), std::string::npos);
  EXPECT_TRUE(opened_.empty());

  // The page is also found in the "help" subfolder, although the message above names the program
  // folder itself.
  fs::create_directories(programDir_ / "help");
  std::ofstream(programDir_ / "help/brivon32.html") << "<html></html>";
  messages_.clear();
  w->runCommand(kCmdHelpContents);
  // Opens the same page as Contents, but at its "commands" topic.
  w->runCommand(kCmdHelpSearch);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[0].toLocalFile().toStdString(), programDir_ / "help/brivon32.html");
  EXPECT_EQ(opened_[1].fragment(), "commands");
  EXPECT_TRUE(messages_.calls().empty());

  // No browser: the page in the program's own window, at the topic asked for.
  std::ofstream(programDir_ / "help/brivon32.html")
      << "<html><body><h1>Brivon Help</h1><p>Contents</p>" << std::string(60, '\n') << "<p>" << std::string(4000, 'x')
      << "</p><h2 id=\"using-help\">How to use help</h2><p>Press F1.</p></body></html>";
  // From here openUrl reports failure, and the program has to show the page in its own HelpWindow.
  openResult_ = false;
  w->runCommand(kCmdHelpOnHelp);
  EXPECT_TRUE(messages_.calls().empty());
  HelpWindow* help = w->helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_EQ(help->browser()->source().toLocalFile().toStdString(), programDir_ / "help/brivon32.html");
  EXPECT_TRUE(help->browser()->toPlainText().contains("How to use help"));
  w->runCommand(kCmdHelpContents);
  EXPECT_EQ(w->findChildren<HelpWindow*>().size(), 1);  // the same window again
  // Contents has no topic, so the one left by the help-on-help command must be gone from the
  // address.
  EXPECT_TRUE(help->browser()->source().fragment().isEmpty());

  // Loads the real help page in place of the test's own, for the picture.
  help->showPage(QUrl::fromLocalFile(QStringLiteral(BRIVON_HELP_PAGE)));
  QApplication::processEvents();
  EXPECT_TRUE(help->grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-help-window.png")));
}

TEST_F(Shell, MenuHelpAndProgressInTheMessageField) {
  auto w = loggedOn(false);
  // Qt sends this event when the pointer rests on a menu item; sending it directly avoids having
  // to open the menu.
  QStatusTipEvent tip(w->action(kCmdLogoff)->statusTip());
  QApplication::sendEvent(w.get(), &tip);
  EXPECT_EQ(w->messageField()->text(), "Logoff from the current fax server");
  w->runCommand(kCmdCascade);
  EXPECT_EQ(w->messageField()->text(), "");  // cleared after every command

  w->ShowProgress(kStrSearchingSend);
  EXPECT_EQ(w->messageField()->text(), "Searching send folder...");
  // Step 0 of 4 already shows 35, so the bar is not empty during the first step. Step 3 shows 146:
  // 111 more for three steps, or 37 a step.
  w->StepProgress(0, 4);
  EXPECT_EQ(w->messageField()->progressFilled(), 35);
  w->StepProgress(3, 4);
  EXPECT_EQ(w->messageField()->progressFilled(), 146);
  // Ends the progress before ShowWorking, which uses the same field for its own text.
  w->EndProgress();
  EXPECT_FALSE(w->messageField()->progressShown());
  w->ShowWorking(true);
  EXPECT_EQ(w->messageField()->text(), "Working...");
  w->ShowWorking(false);
  EXPECT_EQ(w->messageField()->text(), "");

  w->runCommand(kCmdStatusBar);  // hidden: no progress is shown
  w->ShowProgress(kStrSearchingReceive);
  EXPECT_FALSE(w->messageField()->progressShown());
  // Each ShowProgress is paired with an EndProgress, even when nothing was shown.
  w->EndProgress();
}

TEST_F(Shell, FolderKeysPostTheirCommands) {
  auto w = loggedOn(false);
  messages_.clear();
  FolderList* send = w->folderWindow(Folder::Send)->folderWindow()->list();
  QString opened;
  // Set up before the key is pressed, because the dialog stays open until something closes it. It
  // is cancelled, so no fax is scheduled.
  brivon::testing::whenModal([&](QWidget& d) {
    opened = d.objectName();
    brivon::testing::child<QPushButton>(d, "cancelButton")->click();
  });
  QTest::keyClick(send, Qt::Key_Insert);  // Schedule Fax
  EXPECT_EQ(opened, QStringLiteral("scheduleFax"));

  // Numeric-pad "+" in the receive list routes; in the send list it expands (the key table).
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Receive));
  FolderList* receive = w->folderWindow(Folder::Receive)->folderWindow()->list();
  // Listens to the list itself, so the test sees which command the key asks for whatever the
  // window then does with it.
  QSignalSpy posted(receive, &FolderList::commandRequested);
  // The modifier is what tells the numeric pad's "+" from the one on the main keyboard.
  QTest::keyClick(receive, Qt::Key_Plus, Qt::KeypadModifier);
  ASSERT_EQ(posted.count(), 1);
  EXPECT_EQ(posted[0][0].toInt(), kCmdRoute);
}

TEST(Dialogs, AboutAnimatesAndPreferencesShowTheirValues) {
  AboutDialog about;
  EXPECT_EQ(about.windowTitle(), "About Brivon");
  EXPECT_EQ(about.iconBitmap(), 9);
  std::vector<int> icons, sparkles;
  // Sixteen ticks are one full round: eight bitmaps for two ticks each. The first tick still shows
  // 9, the second moves to 10, and the sixteenth is back at 9.
  for (int i = 0; i < 16; ++i) {
    about.tick();
    icons.push_back(about.iconBitmap());
    sparkles.push_back(about.sparkleBitmap());
  }
  // The icon moves on every second tick through 9 to 16 and round again; the sparkles blink.
  EXPECT_EQ(icons, (std::vector<int>{9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 9}));
  EXPECT_EQ(sparkles[0] != sparkles[1], true);
  about.show();
  EXPECT_TRUE(about.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-about.png")));

  // Automatic logoff is left off but has an interval of 30, which the dialog must show and give
  // back all the same.
  PreferencesDialog prefs({.confirm_delete = true, .confirm_cancel = false, .notify = true, .refresh = true,
                           .refresh_interval = 12, .logoff_interval = 30});
  EXPECT_EQ(prefs.windowTitle(), "Preferences");
  EXPECT_EQ(prefs.findChild<controls::FxUpDown*>("refreshInterval")->buddy()->text(), "12");
  EXPECT_EQ(prefs.findChild<controls::FxUpDown*>("logoffInterval")->value(), 30);
  EXPECT_FALSE(prefs.findChild<QCheckBox*>("confirmCancel")->isChecked());
  // Read from the fields without OK having been pressed; a dialog nobody has touched has to return
  // exactly the values it was given.
  Preferences back = prefs.value();
  EXPECT_EQ(back, (Preferences{.confirm_delete = true, .confirm_cancel = false, .notify = true, .refresh = true,
                               .refresh_interval = 12, .logoff_interval = 30}));
  prefs.show();
  EXPECT_TRUE(prefs.grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-preferences.png")));
}

TEST(RowText, BitmapAndColumnsArePainted) {
  // One row, 16 pixels high and filled with white, so that any other colour is something
  // paintRowText drew.
  QImage image(300, 16, QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  // A leading "~54" names the bitmap to draw, and tabs separate the columns. The stops are those
  // of the receive folder, so the ranges below depend on receive_folder_stops().
  paintRowText(p, image.rect(), QStringLiteral("~54\t1-Jan\tX"), receive_folder_stops(), Qt::black);
  // Painting has to be finished before the pixels are read.
  p.end();
  // True when any pixel in the columns from "from" up to, but not including, "to" is not pure
  // white.
  auto inked = [&](int from, int to) {
    for (int x = from; x < to; ++x)
      for (int y = 0; y < 16; ++y)
        if (image.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
  };
  EXPECT_TRUE(inked(0, 16));    // bitmap 54 at stop 0
  // A bitmap wider than its 16 pixels, or a date aligned to the left, would leave ink here.
  EXPECT_FALSE(inked(17, 35));  // nothing before the date column
  EXPECT_TRUE(inked(50, 83));   // the date, right-aligned against 83
  EXPECT_FALSE(inked(84, 90));
  EXPECT_TRUE(inked(110, 133));  // "X" in the time column, right-aligned against 133
  EXPECT_FALSE(inked(134, 300));
}

// The first instance holds the name. A second claim on it fails, and that failed attempt is also
// what asks the first one to come forward.
TEST(OneInstance, ASecondStartBringsTheFirstForward) {
  brivon::testing::TempDir dir;
  // A name inside the temporary folder keeps the test apart from a copy of the program that is
  // running.
  const QString name = QString::fromStdString(dir / "run/brivon32-test.instance");
  SingleInstance first(name);
  ASSERT_TRUE(first.claim());
  QSignalSpy asked(&first, &SingleInstance::activationRequested);
  SingleInstance second(name);
  EXPECT_FALSE(second.claim());
  // The signal may already have arrived while second.claim() ran. The count is looked at first,
  // because wait() would then wait in vain for another one.
  EXPECT_TRUE(asked.count() == 1 || asked.wait(5000));
  EXPECT_EQ(asked.count(), 1);
  EXPECT_EQ(SingleInstance::instanceName().endsWith(QStringLiteral(".instance")), true);
}

}  // namespace
}  // namespace brivon::client::ui

// Lets a QVariant hold a Folder, as the arguments recorded by QSignalSpy do. The macro specialises
// a Qt template and so has to stand outside the namespaces.
Q_DECLARE_METATYPE(brivon::client::Folder)
