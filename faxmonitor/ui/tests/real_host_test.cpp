// prnwatch32 with the real print monitor host in this process: a job handed in as CUPS's backend
// hands it reaches the window as a held file; releasing it opens the Schedule Fax dialog, where a
// destination is typed in, and the emulator sends the job.
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "brivon/capture/spool_host.h"
#include "brivon/capture/spooler_registry.h"
#include "brivon/emulator/server.h"
#include "brivon/faxmonitor/server_scheduler.h"
#include "brivon/link/local_time.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/scheduling/schedule_dialogs.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "monitor_window.h"
#include "support/send_status.h"

namespace brivon::faxmonitor::ui {
namespace {

using brivon::testing::child;

constexpr const char* kServer = "faxsrv";
constexpr const char* kAdminPassword = "Adm1n-pw";

std::string local_user() { return ::getpwuid(::getuid())->pw_name; }

TEST(RealHost, APrintedJobIsHeldAndReleasedThroughTheScheduleFaxDialog) {
  brivon::testing::TempDir dir;
  auto o = emulator::quiet_options(dir / "pipes", dir / "data", {kServer}, kAdminPassword);
  o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
  emulator::EmulatorServer server(std::move(o), emulator::PasswordHashing::FastForTests);
  ASSERT_TRUE(server.start());
  ASSERT_TRUE(server.add_account({.user = local_user(), .password = "pw", .rights = link::kRightSchedule}));

  ASSERT_TRUE(capture::add_monitor(dir / "registry.conf", "Brivon Port", BRIVON_PORTCAP32_PATH));
  capture::SpoolHostOptions h;
  h.job_socket = dir / "run/jobs";
  h.capture_socket = dir / "run/capture";
  h.spool_dir = dir / "spool";
  h.registry_path = dir / "registry.conf";
  h.pipe_root = dir / "pipes";
  h.computer_name = "thisbox";
  auto host = capture::SpoolHost::start(h);
  ASSERT_TRUE(host) << host.error().text();
  auto added = capture::send_port_request(dir / "run/jobs", capture::kAddPort, "\\\\faxsrv");
  ASSERT_TRUE(added && *added == capture::kJobDone);

  link::testing::ScriptedMessages messages;
  scheduling::install_schedule_dialogs();
  auto transport = platform::make_socket_transport(dir / "pipes");
  MonitorSettings settings;
  settings.server_name = kServer;
  settings.user_name = local_user();
  FaxMonitor* monitor_ptr = nullptr;
  ServerScheduler scheduler(*transport, [&](bool) -> std::optional<Credentials> {
    return Credentials{monitor_ptr->settings().server_name, monitor_ptr->settings().user_name, "pw"};
  });
  FaxMonitor monitor({&scheduler, nullptr, nullptr, {}, {}}, settings);
  monitor_ptr = &monitor;
  platform::MemorySettingsStore store;
  MonitorWindow window(monitor, store, {});
  ASSERT_TRUE(window.startServices(dir / "dde.socket", {.socket_path = dir / "run/capture", .spool_dir = dir / "spool"}));
  window.holdAction()->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(window.captureConnected(), 10000);

  // The backend's side: header, the bytes, end; the host answers once the fax monitor took it.
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  const std::string letter = "Dear Ann,\r\nthe quarterly figures follow.\r\n";
  ASSERT_EQ(::write(p[1], letter.data(), letter.size()), ssize_t(letter.size()));
  ::close(p[1]);
  auto submitted = capture::submit_job(dir / "run/jobs", {7, kServer, local_user(), "Quarterly letter", "", "brivon-fax"}, p[0]);
  ::close(p[0]);
  ASSERT_TRUE(submitted) << submitted.error().text();
  EXPECT_EQ(*submitted, capture::kJobDone);
  QTRY_COMPARE_WITH_TIMEOUT(window.heldList()->count(), 1, 10000);
  ASSERT_EQ(monitor.held().size(), 1u);
  const std::string spool_file = monitor.held()[0].path;
  EXPECT_TRUE(window.heldList()->item(0)->text().startsWith(QStringLiteral("Quarterly letter")));

  // Hold off: the Schedule Fax dialog opens with the file; the user types a destination and sends.
  brivon::testing::ModalScript script({
      [](QWidget& d) { child<QPushButton>(d, "newPersonButton")->click(); },
      [](QWidget& person) {
        child<QLineEdit>(person, "firstName")->setText(QStringLiteral("Ann"));
        child<QLineEdit>(person, "faxNumber")->setText(QStringLiteral("5550123"));
        child<QPushButton>(person, "okButton")->click();
      },
      [](QWidget& d) { child<QPushButton>(d, "okButton")->click(); },
  });
  window.holdAction()->trigger();
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_EQ(window.heldList()->count(), 0);
  const u16 job = monitor.last_job();
  ASSERT_NE(job, 0) << ::testing::PrintToString(messages.text_ids());
  EXPECT_FALSE(std::filesystem::exists(spool_file)) << "handed to a remote server: deleted";
  server.advance_clock(std::chrono::minutes(5));
  const auto status = faxmonitor::testing::destination_status(*transport, kServer, kAdminPassword, job);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, events::kStatusPending);
}

}  // namespace
}  // namespace brivon::faxmonitor::ui
