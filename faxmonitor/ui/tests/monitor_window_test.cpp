// prnwatch32's window and settings dialog offscreen: a print job from the capture host shown held
// and released, the settings dialog's checks, and screenshots of both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include "brivon/capture/capture_socket.h"
#include "brivon/dde/client.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "monitor_window.h"
#include "settings_dialog.h"
#include "support/recording_scheduler.h"

namespace brivon::faxmonitor::ui {
namespace {

using testing::RecordingScheduler;

// Drives the real widgets with scripted message answers, an in-memory settings store and a
// scheduler that records its calls. The first test follows one spool file from the capture server
// into the window's held list and on to the recorded scheduler call, with a DDE request and a
// cancelled close on the way. The second fills in the dialog, clicks its buttons and reads the
// outcome back through settings() and password(). Work arriving from other threads needs this
// thread's event loop, so those steps are polled with the QTRY macros and never simply waited for.
const std::string kShots = BRIVON_SHOT_DIR;

TEST(MonitorWindow, AJobFromTheCaptureHostIsShownHeldAndReleased) {
  brivon::testing::TempDir dir;
  // Mode 0711 on the root lets other users pass through it without listing it; the per-user
  // directory below is 0700, for its owner alone.
  const std::string spool = dir / "spool";
  ::mkdir(spool.c_str(), 0711);
  const std::string mine = capture::user_spool_dir(spool, ::getuid());
  ::mkdir(mine.c_str(), 0700);
  const std::string file = mine + "/fax0001";
  ::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600));
  {
    // The file already exists with mode 0600, and "w" truncates it without changing that mode.
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("%!PS\n/Times findfont 12 scalefont setfont\nshowpage\n", f);
    std::fclose(f);
  }
  auto host = capture::CaptureServer::start({.socket_path = dir / "capture", .peer_uid_for_tests = {}});
  ASSERT_TRUE(host) << host.error().text();

  link::testing::ScriptedMessages messages;
  platform::MemorySettingsStore store;
  RecordingScheduler scheduler;
  MonitorSettings settings;
  settings.server_name = "faxsrv";
  settings.user_name = "jsmith";
  FaxMonitor monitor({&scheduler, nullptr, nullptr, {}, [](const std::string&) {}}, settings);
  MonitorWindow window(monitor, store, {});
  ASSERT_TRUE(window.startServices(dir / "dde.socket", {.socket_path = dir / "capture", .spool_dir = spool}));
  // The action is a toggle: this trigger turns holding on before a job can arrive, and the second
  // one further down turns it off and releases the list.
  window.holdAction()->trigger();
  window.show();

  // The capture thread connects on its own; the hand-over waits for its acknowledgement.
  QTRY_VERIFY_WITH_TIMEOUT((*host)->connected(::getuid()), 10000);
  // Run on another thread so that this one stays free to process events while the job travels to
  // the list.
  auto handed = std::async(std::launch::async, [&] { return (*host)->hand_over(::getuid(), {file, "Quarterly letter"}); });
  QTRY_COMPARE_WITH_TIMEOUT(window.heldList()->count(), 1, 10000);
  EXPECT_EQ(handed.get(), capture::HandOver::Done);
  EXPECT_TRUE(window.heldList()->item(0)->text().startsWith(QStringLiteral("Quarterly letter")));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivon Fax Monitor - Holding 1 Files"));
  EXPECT_TRUE(window.grab().save(QString::fromStdString(kShots + "/prnwatch32.png")));

  // The DDE service answers on the window's thread.
  std::promise<std::optional<std::string>> status;
  // The request blocks until it is answered, and the answer comes from this thread, so asking from
  // here would never finish. A refused connection sets nullopt, which fails the comparison below
  // at once instead of running into the timeout.
  std::thread client([&] {
    auto c = dde::DdeClient::open(dir / "dde.socket");
    if (c && c->connect("Brivon", "System")) status.set_value(c->request("Status").value());
    else status.set_value(std::nullopt);
  });
  auto answer = status.get_future();
  // A zero wait only polls; between polls the macro processes events, which is what lets the DDE
  // service answer.
  QTRY_VERIFY_WITH_TIMEOUT(answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 10000);
  client.join();
  EXPECT_EQ(answer.get(), std::optional<std::string>("Ready"));

  window.holdAction()->trigger();
  ASSERT_EQ(scheduler.calls.size(), 1u);
  EXPECT_EQ(scheduler.calls[0].files.at(0).path, file);
  EXPECT_EQ(window.heldList()->count(), 0);
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Brivon Fax Monitor"));

  // Closing asks first; Cancel keeps the program running.
  messages.answer_next(link::Answer::Cancel);
  EXPECT_FALSE(window.close());
  EXPECT_EQ(messages.text_ids().back(), kStrCloseQuestion);
}

TEST(SettingsDialog, OkChecksTheFieldsAndOnlyAFaxPrinterIsTaken) {
  link::testing::ScriptedMessages messages;
  MonitorSettings start;
  start.server_name = ".";
  start.user_name = "jsmith";
  SettingsDialogParts parts;
  parts.computer = "desk7";
  parts.print_queues = [] {
    return std::vector<FaxPrinter>{{"laser", "", "ipp://10.0.0.5/ipp/print"}, {"brivon-fax", "", "brivon://FAXSRV"}};
  };
  SettingsDialog dialog(start, "", parts);
  dialog.show();
  auto* server = dialog.findChild<QLineEdit*>("serverName");
  auto* user = dialog.findChild<QLineEdit*>("userName");
  auto* password = dialog.findChild<QLineEdit*>("password");
  ASSERT_TRUE(server && user && password);
  // The server "." is shown as this computer's name in upper case behind two backslashes, so
  // "desk7" becomes \\DESK7; the user name is upper-cased as well.
  EXPECT_EQ(server->text(), QStringLiteral("\\\\DESK7"));
  EXPECT_EQ(user->text(), QStringLiteral("JSMITH"));
  EXPECT_EQ(password->maxLength(), 15);
  EXPECT_EQ(user->maxLength(), 15);
  EXPECT_EQ(dialog.findChild<QLabel*>("currentPrinter")->text(), QStringLiteral("None"));

  // The handler is set up before the click, because the click opens a modal input dialog and comes
  // back only after that has been closed.
  auto pick = [&](const char* queue) {
    brivon::testing::whenModal([queue](QWidget& w) {
      auto* input = qobject_cast<QInputDialog*>(&w);
      if (input == nullptr) return;
      input->setTextValue(QString::fromLatin1(queue));
      input->accept();
    });
    QTest::mouseClick(dialog.findChild<QPushButton*>("printer"), Qt::LeftButton);
  };
  pick("laser");
  EXPECT_EQ(messages.text_ids(), std::vector<int>{kStrNotAFaxPrinter});
  EXPECT_NE(messages.calls().back().text.find("laser"), std::string::npos);
  pick("brivon-fax");
  EXPECT_EQ(dialog.findChild<QLabel*>("currentPrinter")->text(), QStringLiteral("brivon-fax on brivon://FAXSRV"));
  EXPECT_TRUE(dialog.grab().save(QString::fromStdString(kShots + "/prnwatch32_settings.png")));

  // Without the C++ escapes this is just two backslashes: a prefix with no name behind it, which
  // counts as no server name.
  server->setText(QStringLiteral("\\\\"));
  QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
  EXPECT_EQ(messages.text_ids().back(), kStrNoServerName);
  EXPECT_TRUE(dialog.isVisible()) << "the dialog stays";

  server->setText(QStringLiteral("\\\\FAXSRV"));
  password->setText(QStringLiteral("secret"));
  QTest::mouseClick(dialog.findChild<QPushButton*>("ok"), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The kept name has lost its prefix: \\FAXSRV in the field, FAXSRV in the settings.
  EXPECT_EQ(dialog.settings().server_name, "FAXSRV");
  EXPECT_EQ(dialog.password(), "secret");
  // The printer picked before the refused OK is still part of the accepted settings.
  ASSERT_TRUE(dialog.settings().printer);
  EXPECT_EQ(dialog.settings().printer->queue, "brivon-fax");
}

}  // namespace
}  // namespace brivon::faxmonitor::ui
