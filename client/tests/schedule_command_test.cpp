// brivon32's "Schedule Fax..." against the in-process emulator with its demonstration content,
// offscreen: the command submits a job through qplan32's dialog and the send folder shows it;
// files dropped onto the send folder open the dialog with them.
#include <fstream>

#include <QApplication>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

#include <gtest/gtest.h>

#include "brivon/client/folders.h"
#include "brivon/emulator/server.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/scheduling/schedule_dialogs.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "folder_window.h"
#include "support/demo_shell.h"
#include "main_window.h"

namespace brivon::client::ui {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;

// Adds to DemoShell the one text file that both tests fax. The window, the temporary folder and
// the recorded messages used below come from the base class.
class ScheduleCommand : public testing::DemoShell {
 protected:
  void SetUp() override {
    DemoShell::SetUp();
    letter_ = dir_ / "letter.txt";
    // The unnamed stream is destroyed at the end of the statement, so the letter is written out
    // and closed before a test hands its path to the dialog.
    std::ofstream(letter_) << "Dear Jane,\r\nsee you soon.\r\n";
  }
  // A test's chooser captures the fixture, so it is replaced by an empty one before the fixture
  // goes away.
  void TearDown() override { scheduling::qt_schedule_dialog().set_file_chooser({}); }

  // Runs the event loop until every step of the script has been used and no modal dialog is left.
  // The limit of 500 rounds turns a dialog that does not open into a failed expectation instead of
  // a hang; 10 is the most milliseconds a round may spend, not a wait.
  static void waitFor(const ModalScript& script) {
    for (int i = 0; i < 500 && (script.remaining() > 0 || QApplication::activeModalWidget() != nullptr); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  std::string letter_;
};

TEST_F(ScheduleCommand, SubmitsAJobAndRefreshesTheSendFolder) {
  auto w = start("jsmith");
  // The demonstration content may already hold jobs, so the test compares with this count and
  // expects exactly one more.
  const size_t jobs = w->folders().rows(Folder::Send).size();
  // Answers in place of the file picker, so the Add File click gets the letter without a further
  // dialog.
  scheduling::qt_schedule_dialog().set_file_chooser([this](QWidget*) { return QStringList{QString::fromStdString(letter_)}; });
  ModalScript script({
      [](QWidget& d) {
        auto* phone = child<QListWidget>(d, "phoneList");
        // value(0) gives null rather than reading past the end when the name is not in the list.
        phone->setCurrentItem(phone->findItems(QStringLiteral("Smith, Jane"), Qt::MatchExactly).value(0));
        child<QPushButton>(d, "addButton")->click();
        child<QPushButton>(d, "addFileButton")->click();  // File Parameters follows
        child<QPushButton>(d, "okButton")->click();
      },
      [](QWidget& p) { child<QPushButton>(p, "okButton")->click(); },
  });
  w->runCommand(kCmdScheduleFax);
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_TRUE(messages_.calls().empty());
  // Read again after the command, with no refresh asked for here: the new job has to be in the
  // rows already.
  const FolderRows& rows = w->folders().rows(Folder::Send);
  ASSERT_EQ(rows.size(), jobs + 1);
}

TEST_F(ScheduleCommand, DroppedFilesOpenTheDialogWithThem) {
  auto w = start("jsmith");
  QStringList listed;
  // Notes the listed files while the dialog is open, then cancels, so no job is submitted.
  ModalScript script({
      [&](QWidget& d) {
        auto* files = child<QTreeWidget>(d, "fileList");
        for (int i = 0; i < files->topLevelItemCount(); ++i) listed << files->topLevelItem(i)->text(0);
        child<QPushButton>(d, "cancelButton")->click();
      },
  });
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(letter_))});
  FolderSubWindow* send = w->folderWindow(Folder::Send);
  const QPoint at = send->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(send, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(send, &drop);
  EXPECT_TRUE(drop.isAccepted());
  // The drop event is answered first; the dialog's step may still need the event loop, unlike in
  // the test above.
  waitFor(script);
  EXPECT_EQ(listed, QStringList{QString::fromStdString(letter_)});

  // Anything but local files is not taken.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
  QDragEnterEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  // Starts from refused, so the expectation below fails if the window accepts the web address
  // itself.
  refused.ignore();
  QApplication::sendEvent(send, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace brivon::client::ui
