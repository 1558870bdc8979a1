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
#include "main_window.h"

namespace brivon::client::ui {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;

constexpr const char* kServer = "demo";
constexpr const char* kPassword = "demopw";

class ScheduleCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {kServer}, kPassword);
    o.manual_clock = 1709629200;  // 2024-03-05 09:00:00
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->seed_demo());
    transport_ = platform::make_socket_transport(o.pipe_root);
    ASSERT_TRUE(store_.create_key(platform::kClientSettingsKey));
    ASSERT_TRUE(store_.set(platform::kClientSettingsKey, "Preferred Server", std::string(kServer)));
    letter_ = dir_ / "letter.txt";
    std::ofstream(letter_) << "Dear Jane,\r\nsee you soon.\r\n";
  }
  void TearDown() override { scheduling::qt_schedule_dialog().set_file_chooser({}); }

  std::unique_ptr<MainWindow> start() {
    ShellServices s;
    s.settings = &store_;
    s.transport = transport_.get();
    s.chooser = [](std::string_view) { return link::ServerChoice{}; };
    s.environment.computer_name = [] { return std::string("workstation"); };
    s.environment.os_user_name = [] { return std::string("jsmith"); };
    s.logonDialog = [](QWidget*, std::string_view) -> std::optional<link::LogonEntry> {
      return link::LogonEntry{"jsmith", kPassword};
    };
    s.openUrl = [](const QUrl&) { return true; };
    auto w = std::make_unique<MainWindow>(std::move(s));
    EXPECT_TRUE(w->start());
    w->resize(900, 640);
    w->show();
    QApplication::processEvents();
    return w;
  }

  static void waitFor(const ModalScript& script) {
    for (int i = 0; i < 500 && (script.remaining() > 0 || QApplication::activeModalWidget() != nullptr); ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  brivon::testing::TempDir dir_;
  std::string letter_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  platform::MemorySettingsStore store_;
  link::testing::ScriptedMessages messages_;
};

TEST_F(ScheduleCommand, SubmitsAJobAndRefreshesTheSendFolder) {
  auto w = start();
  const size_t jobs = w->folders().rows(Folder::Send).size();
  scheduling::qt_schedule_dialog().set_file_chooser([this](QWidget*) { return QStringList{QString::fromStdString(letter_)}; });
  ModalScript script({
      [](QWidget& d) {
        auto* phone = child<QListWidget>(d, "phoneList");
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
  const FolderRows& rows = w->folders().rows(Folder::Send);
  ASSERT_EQ(rows.size(), jobs + 1);
}

TEST_F(ScheduleCommand, DroppedFilesOpenTheDialogWithThem) {
  auto w = start();
  QStringList listed;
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
  waitFor(script);
  EXPECT_EQ(listed, QStringList{QString::fromStdString(letter_)});

  // Anything but local files is not taken.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
  QDragEnterEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  refused.ignore();
  QApplication::sendEvent(send, &refused);
  EXPECT_FALSE(refused.isAccepted());
}

}  // namespace
}  // namespace brivon::client::ui
