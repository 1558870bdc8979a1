// brivon32's folder windows against the in-process emulator with its demonstration content, offscreen:
// what the windows show, Refresh and the Envelope menu's toggles, envelopes by glyph, key and menu,
// the context menu on rows, the pending-row update of the housekeeping tick, the new-fax notice, a
// connection that breaks off in the middle of a refresh, and screenshots of both folders.
#include <filesystem>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/client/directory_chooser.h"
#include "brivon/client/folders.h"
#include "brivon/emulator/server.h"
#include "brivon/events/codes.h"
#include "brivon/events/folders.h"
#include "brivon/link/string_table.h"
#include "brivon/records/link.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"
#include "folder_window.h"
#include "main_window.h"
#include "status_fields.h"
#include "support/demo_shell.h"
#include "support/raw_jobs.h"

namespace brivon::client::ui {
namespace {

namespace fs = std::filesystem;
using platform::kClientSettingsKey;

// A fresh emulator with the demonstration content for each test, and brivon32 logged on to it.
class Folders32 : public testing::DemoShell {
 protected:
  static FolderWindow* window(MainWindow& w, Folder f) { return w.folderWindow(f)->folderWindow(); }
  static const FolderRows& rows(MainWindow& w, Folder f) { return w.folders().rows(f); }
  static std::optional<size_t> findRow(MainWindow& w, Folder f, const std::function<bool(const FolderRow&)>& match) {
    const FolderRows& r = rows(w, f);
    for (size_t i = 0; i < r.size(); ++i)
      if (match(r[i])) return i;
    return std::nullopt;
  }
  static void select(MainWindow& w, Folder f, size_t row) {
    w.mdiArea()->setActiveSubWindow(w.folderWindow(f));
    window(w, f)->list()->setCurrentIndex(window(w, f)->rows()->index(int(row)));
  }
};

TEST_F(Folders32, BothFoldersShowTheServersEventsAndScreenshots) {
  auto w = start();
  for (Folder f : {Folder::Send, Folder::Receive}) {
    const FolderRows& r = rows(*w, f);
    ASSERT_GT(r.size(), 0u) << int(f);
    FolderModel* model = window(*w, f)->rows();
    ASSERT_EQ(model->rowCount(), int(r.size()));
    for (size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(model->index(int(i)).data().toString().toStdString(), w->folders().text(f, i));
      // Owner 0, or an owner without a name, shows "None".
      if (r[i].owner == 0) {
        EXPECT_EQ(r[i].owner_name, "None");
      }
    }
  }
  // Collapsed by default: an envelope row and no destination rows.
  EXPECT_TRUE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.bitmap == kBitmapEnvelope; }));
  EXPECT_FALSE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.destination_row(); }));

  // Screenshots of both windows, an envelope expanded in the send folder.
  if (auto env = findRow(*w, Folder::Send, [](const FolderRow& r) { return r.envelope(); })) w->expandEnvelope(*env);
  for (Folder f : {Folder::Send, Folder::Receive}) {
    FolderSubWindow* sub = w->folderWindow(f);
    sub->showNormal();
    sub->resize(760, 320);
    select(*w, f, 0);
    QApplication::processEvents();
    const QString name = f == Folder::Send ? QStringLiteral("brivon32-send-folder.png")
                                           : QStringLiteral("brivon32-receive-folder.png");
    EXPECT_TRUE(sub->grab().save(QStringLiteral(BRIVON_SHOT_DIR "/") + name));
  }
}

TEST_F(Folders32, AWrongOldPasswordLeavesTheSessionLoggedOn) {
  auto w = start();
  const FolderRows& send = rows(*w, Folder::Send);
  const size_t jobs = send.size();
  bool tried = false;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    d->findChild<QLineEdit*>("oldPassword")->setText("wrongpw");
    d->findChild<QLineEdit*>("newPassword")->setText("fresh");
    d->findChild<QLineEdit*>("retypePassword")->setText("fresh");
    QTest::mouseClick(d->findChild<QPushButton*>("ok"), Qt::LeftButton);
    tried = d->isVisible();
    qobject_cast<QDialog*>(d)->reject();
  });
  w->runCommand(kCmdChangePassword);
  ASSERT_TRUE(tried);
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text_id, int(link::kStrWrongOldPassword));
  messages_.clear();

  // The server still knows the session's user: a job scheduled now shows at the next refresh.
  ASSERT_TRUE(testing::schedule_raw_job(w->serverLink(), w->session().user_id(), {{"Zoe", "Quill", "5550123"}},
                                        "After the wrong password"));
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Send));
  w->runCommand(kCmdRefresh);
  EXPECT_EQ(send.size(), jobs + 1);
  EXPECT_TRUE(messages_.calls().empty());
  EXPECT_TRUE(w->messageField()->text().isEmpty());
}

TEST_F(Folders32, RefreshAndTheEnvelopeMenusToggles) {
  auto w = start();
  const FolderRows& send = rows(*w, Folder::Send);
  const size_t jobs = send.size();
  QSignalSpy refreshed(w.get(), &MainWindow::folderRefreshRequested);

  // F5 re-reads the active folder: a job scheduled meanwhile appears.
  ASSERT_TRUE(testing::schedule_raw_job(w->serverLink(), w->session().user_id(),
                                        {{"Zoe", "Quill", "5550123"}, {"Yan", "Quill", "5550124"}}, "Added"));
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Send));
  w->runCommand(kCmdRefresh);
  EXPECT_EQ(refreshed.count(), 1);
  EXPECT_EQ(send.size(), jobs + 1);
  EXPECT_TRUE(messages_.calls().empty());  // no "not available" any more

  // Expand by Default only flips the setting; the next refresh opens every envelope. Expand All
  // opens them once and leaves the setting as it was.
  w->runCommand(kCmdExpandByDefault);
  EXPECT_TRUE(w->settings().expand_all);
  EXPECT_FALSE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.destination_row(); }));
  w->runCommand(kCmdRefresh);
  EXPECT_TRUE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.destination_row(); }));
  EXPECT_FALSE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.bitmap == kBitmapEnvelope; }));
  w->runCommand(kCmdExpandByDefault);
  w->runCommand(kCmdRefresh);
  EXPECT_FALSE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.destination_row(); }));
  w->runCommand(kCmdExpandAll);
  EXPECT_TRUE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.destination_row(); }));
  EXPECT_FALSE(w->settings().expand_all);

  // Show Errors off re-reads the active folder without failed events; on again brings them back.
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Receive));
  const FolderRows& receive = rows(*w, Folder::Receive);
  const size_t all = receive.size();
  w->runCommand(kCmdShowErrors);
  EXPECT_FALSE(w->settings().show_errors);
  for (const FolderRow& r : receive.rows()) EXPECT_EQ(r.status, events::kStatusDone);
  EXPECT_LE(receive.size(), all);
  w->runCommand(kCmdShowErrors);
  EXPECT_EQ(receive.size(), all);
  EXPECT_TRUE(messages_.calls().empty());
}

TEST_F(Folders32, EnvelopesByGlyphKeysAndMenu) {
  auto w = start();
  auto env = findRow(*w, Folder::Send, [](const FolderRow& r) { return r.envelope() && r.destinations >= 2; });
  ASSERT_TRUE(env);
  const size_t before = rows(*w, Folder::Send).size();
  const u16 destinations = rows(*w, Folder::Send)[*env].destinations;
  FolderList* list = window(*w, Folder::Send)->list();

  // The glyph at the row's left edge opens it and closes it again.
  const QRect rect = list->visualRect(window(*w, Folder::Send)->rows()->index(int(*env)));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 4, rect.center().y()));
  EXPECT_TRUE(rows(*w, Folder::Send)[*env].expanded());
  EXPECT_GT(rows(*w, Folder::Send).size(), before);
  EXPECT_LE(rows(*w, Folder::Send).size(), before + destinations - 1);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(rect.left() + 4, rect.center().y()));
  EXPECT_FALSE(rows(*w, Folder::Send)[*env].expanded());
  EXPECT_EQ(rows(*w, Folder::Send).size(), before);

  // Expand Envelope and Collapse Envelope act on the selected row, from the keys and the menu.
  select(*w, Folder::Send, *env);
  QApplication::setActiveWindow(w.get());
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Plus);
  EXPECT_TRUE(rows(*w, Folder::Send)[*env].expanded());
  EXPECT_EQ(list->currentIndex().row(), int(*env));
  QTest::keyClick(list, Qt::Key_Minus);
  EXPECT_FALSE(rows(*w, Folder::Send)[*env].expanded());
  w->action(kCmdExpandEnvelope)->trigger();
  EXPECT_TRUE(rows(*w, Folder::Send)[*env].expanded());
  w->action(kCmdCollapseEnvelope)->trigger();
  EXPECT_FALSE(rows(*w, Folder::Send)[*env].expanded());
  // Ctrl with "*" lists every envelope open; F5 re-reads them as the settings say.
  QTest::keyClick(list, Qt::Key_Asterisk, Qt::ControlModifier);
  EXPECT_TRUE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.destination_row(); }));
  QTest::keyClick(list, Qt::Key_F5);
  EXPECT_FALSE(findRow(*w, Folder::Send, [](const FolderRow& r) { return r.destination_row(); }));
  // ... and they do nothing while the receive folder is active.
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Receive));
  w->runCommand(kCmdExpandEnvelope);
  EXPECT_FALSE(rows(*w, Folder::Send)[*env].expanded());
}

TEST_F(Folders32, RightButtonOpensTheMenuOnARowOfTheActiveFolderOnly) {
  auto w = start();
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Receive));
  FolderWindow* receive = window(*w, Folder::Receive);
  ASSERT_GT(receive->rows()->rowCount(), 0);
  QMenu* menu = w->contextMenu(Folder::Receive);
  const QPoint onRow = receive->list()->visualRect(receive->rows()->index(0)).center();
  const QPoint empty(onRow.x(), receive->list()->viewport()->height() - 3);
  ASSERT_FALSE(receive->list()->indexAt(empty).isValid());
  QContextMenuEvent below(QContextMenuEvent::Mouse, empty, receive->list()->viewport()->mapToGlobal(empty));
  QApplication::sendEvent(receive->list()->viewport(), &below);
  EXPECT_FALSE(menu->isVisible());
  QContextMenuEvent click(QContextMenuEvent::Mouse, onRow, receive->list()->viewport()->mapToGlobal(onRow));
  QApplication::sendEvent(receive->list()->viewport(), &click);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(rows(*w, Folder::Receive).selected(), 0u);  // the row under the mouse is the one acted on
  menu->hide();
  // The send folder's menu stays shut while the receive folder is active.
  FolderWindow* send = window(*w, Folder::Send);
  ASSERT_GT(send->rows()->rowCount(), 0);
  const QPoint sendRow = send->list()->visualRect(send->rows()->index(0)).center();
  QContextMenuEvent inactive(QContextMenuEvent::Mouse, sendRow, send->list()->viewport()->mapToGlobal(sendRow));
  QApplication::sendEvent(send->list()->viewport(), &inactive);
  EXPECT_FALSE(w->contextMenu(Folder::Send)->isVisible());
}

TEST_F(Folders32, PendingSelectedRowTurnsDoneOnTheTickWithoutARefresh) {
  auto w = start();
  auto id = testing::schedule_raw_job(w->serverLink(), w->session().user_id(), {{"Pat", "Lane", "5550100"}}, "Now");
  ASSERT_TRUE(id);
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Send));
  w->runCommand(kCmdRefresh);
  auto row = findRow(*w, Folder::Send, [&](const FolderRow& r) { return r.id == *id; });
  ASSERT_TRUE(row);
  ASSERT_EQ(rows(*w, Folder::Send)[*row].status, events::kStatusPending);
  select(*w, Folder::Send, *row);
  QSignalSpy refreshed(w.get(), &MainWindow::folderRefreshRequested);
  w->housekeepingTick();  // still pending
  EXPECT_EQ(rows(*w, Folder::Send)[*row].status, events::kStatusPending);

  // The server's lines send it; the next tick shows the outcome in the same row.
  server_->advance_clock(std::chrono::minutes(5));
  w->housekeepingTick();
  const FolderRow& done = rows(*w, Folder::Send)[*row];
  EXPECT_EQ(done.id, *id);
  EXPECT_NE(done.status, events::kStatusPending);
  EXPECT_EQ(refreshed.count(), 0);
  EXPECT_EQ(window(*w, Folder::Send)->rows()->index(int(*row)).data().toString().toStdString(),
            w->folders().text(Folder::Send, *row));
}

TEST_F(Folders32, NewFaxNoticeOncePerNewFax) {
  ASSERT_TRUE(store_.set(kClientSettingsKey, "Notify", std::string("1")));
  auto w = start();
  messages_.clear();  // whatever the logon found
  // Faxes routed to the logged-on user arrive unviewed in their own folder.
  std::vector<u16> others;
  for (const FolderRow& r : rows(*w, Folder::Receive).rows())
    if (r.owner != w->session().user_id()) others.push_back(r.id);
  ASSERT_GE(others.size(), 2u);
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Receive));

  ASSERT_TRUE(events::reown_receive_event(w->serverLink(), others[0], w->session().user_id()));
  w->runCommand(kCmdRefresh);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrNewFaxes}));
  EXPECT_EQ(messages_.calls()[0].caption, "Fax Notification");
  w->runCommand(kCmdRefresh);  // the same faxes: nothing
  EXPECT_EQ(messages_.calls().size(), 1u);
  ASSERT_TRUE(events::reown_receive_event(w->serverLink(), others[1], w->session().user_id()));
  w->runCommand(kCmdRefresh);
  EXPECT_EQ(messages_.text_ids(), (std::vector<int>{kStrNewFaxes, kStrNewFaxes}));
}

// The connection breaks off while Select Directory lists: the window lists nothing and says why,
// and so does the status bar once it is closed.
TEST_F(Folders32, ABrokenDirectoryListingSaysSo) {
  auto w = start();
  messages_.clear();
  emulator::FaultPlan plan;
  ASSERT_TRUE(plan.add("SYS_FIND_FILE:drop"));
  server_->set_faults(plan);
  int listed = -1;
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    listed = d->findChild<QListWidget*>("directories")->count();
    EXPECT_TRUE(d->findChild<QLabel*>("status")->isVisible());
    qobject_cast<QDialog*>(d)->reject();
  });
  w->runCommand(kCmdSelectDirectory);
  EXPECT_EQ(listed, 0);
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, kTextCannotList);
  EXPECT_EQ(w->messageField()->text().toStdString(), kTextCannotList);
}

// The connection breaks off at the second send-event read of a refresh: the window keeps the rows
// it showed, the status bar says the folder could not be read, and the message comes once.
TEST_F(Folders32, ABrokenRefreshKeepsTheRowsAndSaysSo) {
  auto w = start();
  messages_.clear();
  w->mdiArea()->setActiveSubWindow(w->folderWindow(Folder::Send));
  const std::vector<FolderRow> before = rows(*w, Folder::Send).rows();
  ASSERT_GT(before.size(), 1u);
  emulator::FaultPlan plan;
  ASSERT_TRUE(plan.add("FB_READ_SEND_EVENT:drop,after=1"));
  server_->set_faults(plan);

  w->runCommand(kCmdRefresh);
  EXPECT_EQ(rows(*w, Folder::Send).rows(), before);
  EXPECT_EQ(window(*w, Folder::Send)->rows()->rowCount(), int(before.size()));
  EXPECT_EQ(w->messageField()->text().toStdString(), broken_refresh_text(Folder::Send));
  ASSERT_EQ(messages_.text_ids(), (std::vector<int>{link::kStrServerNotFound}));
  EXPECT_EQ(messages_.calls()[0].icon, link::Icon::Error);

  w->housekeepingTick();  // the timer's refreshes fail the same way, quietly
  w->runCommand(kCmdRefresh);
  EXPECT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(rows(*w, Folder::Send).rows(), before);
  EXPECT_EQ(w->messageField()->text().toStdString(), broken_refresh_text(Folder::Send));
  // Shown as a user sees it: the old rows under the status bar's text.
  QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(QStringLiteral(BRIVON_SHOT_DIR "/brivon32-broken-refresh.png")));
}

}  // namespace
}  // namespace brivon::client::ui
