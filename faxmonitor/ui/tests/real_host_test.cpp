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
#include "brivon/dde/client.h"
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
#include "support/fax_server.h"

namespace brivon::faxmonitor::ui {
namespace {

using brivon::testing::child;

// Joins a print monitor host, an emulated fax server and the fax monitor with its window, all over
// sockets and files in one temporary directory. SetUp starts them in the order they depend on each
// other and returns once the capture link is up. print() then plays the backend, and sent_status()
// asks the server what became of the job. One test holds a job and releases it through the
// dialogs; the other lets a DDE script address the job beforehand, so that no dialog is needed.
constexpr const char* kServer = "faxsrv";
constexpr const char* kAdminPassword = "Adm1n-pw";

// The same name serves as server account, monitor user and owner of the printed jobs.
std::string local_user() { return ::getpwuid(::getuid())->pw_name; }

class RealHost : public ::testing::Test {
 protected:
  void SetUp() override {
    server = testing::start_fax_server(dir.path(), kServer, kAdminPassword);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->add_account({.user = local_user(), .password = "pw", .rights = link::kRightSchedule}));

    // The port monitor is registered before the host starts, since the host is given this registry
    // file. A failed ASSERT anywhere in SetUp keeps the test body from running.
    ASSERT_TRUE(capture::add_monitor(dir / "registry.conf", "Brivon Port", BRIVON_PORTCAP32_PATH));
    capture::SpoolHostOptions h;
    h.job_socket = dir / "run/jobs";
    h.capture_socket = dir / "run/capture";
    h.spool_dir = dir / "spool";
    h.registry_path = dir / "registry.conf";
    h.pipe_root = dir / "pipes";
    h.computer_name = "thisbox";
    auto started = capture::SpoolHost::start(h);
    ASSERT_TRUE(started) << started.error().text();
    host = std::move(*started);
    // Ports are added through the same socket as print jobs and answered with the same kJobDone.
    auto added = capture::send_port_request(dir / "run/jobs", capture::kAddPort, "\\\\faxsrv");
    ASSERT_TRUE(added && *added == capture::kJobDone);

    scheduling::install_schedule_dialogs();
    transport = platform::make_socket_transport(dir / "pipes");
    MonitorSettings settings;
    settings.server_name = kServer;
    settings.user_name = local_user();
    // The callback uses monitor, which is created only after the scheduler. It captures this and
    // looks the pointer up when credentials are asked for, so it must not be called before monitor
    // is set.
    scheduler = std::make_unique<ServerScheduler>(*transport, [this](bool) -> std::optional<Credentials> {
      return Credentials{monitor->settings().server_name, monitor->settings().user_name, "pw"};
    });
    monitor = std::make_unique<FaxMonitor>(FaxMonitor::Parts{scheduler.get(), nullptr, nullptr, {}, {}}, settings);
    window = std::make_unique<MonitorWindow>(*monitor, store, SettingsDialogParts{});
    ASSERT_TRUE(window->startServices(dir / "dde.socket", {.socket_path = dir / "run/capture", .spool_dir = dir / "spool"}));
    // The link comes up on its own; waiting here means that a test's first job finds it connected.
    QTRY_VERIFY_WITH_TIMEOUT(window->captureConnected(), 10000);
  }

  // The backend's side: header, the bytes, end; the host answers once the fax monitor took it.
  void print(const std::string& title, const std::string& bytes) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    // All bytes are written before anyone reads, so they must fit into the pipe's buffer; a longer
    // text would block here. Closing the write end afterwards gives the reader its end of file.
    ASSERT_EQ(::write(p[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(p[1]);
    // This blocks the window's thread until the host answers, so the job has to be taken without
    // the event loop. The window shows it only when the caller processes events again.
    auto submitted = capture::submit_job(dir / "run/jobs", {7, kServer, local_user(), title, "", "brivon-fax"}, p[0]);
    ::close(p[0]);
    ASSERT_TRUE(submitted) << submitted.error().text();
    EXPECT_EQ(*submitted, capture::kJobDone);
  }

  std::optional<u16> sent_status(u16 job) {
    // Moves the emulator's clock instead of waiting; each call adds another five minutes.
    server->advance_clock(std::chrono::minutes(5));
    return faxmonitor::testing::destination_status(*transport, kServer, kAdminPassword, job);
  }

  // Members are destroyed in reverse order: the window goes before the store and monitor it uses,
  // the scheduler before its transport, and the directory last.
  brivon::testing::TempDir dir;
  std::unique_ptr<emulator::EmulatorServer> server;
  std::unique_ptr<capture::SpoolHost> host;
  link::testing::ScriptedMessages messages;
  std::unique_ptr<platform::Transport> transport;
  std::unique_ptr<ServerScheduler> scheduler;
  std::unique_ptr<FaxMonitor> monitor;
  platform::MemorySettingsStore store;
  std::unique_ptr<MonitorWindow> window;
};

TEST_F(RealHost, APrintedJobIsHeldAndReleasedThroughTheScheduleFaxDialog) {
  MonitorWindow& w = *window;
  w.holdAction()->trigger();
  print("Quarterly letter", "Dear Ann,\r\nthe quarterly figures follow.\r\n");
  QTRY_COMPARE_WITH_TIMEOUT(w.heldList()->count(), 1, 10000);
  ASSERT_EQ(monitor->held().size(), 1u);
  // Copied now, because the release empties the held list and the path is checked afterwards.
  const std::string spool_file = monitor->held()[0].path;
  EXPECT_TRUE(w.heldList()->item(0)->text().startsWith(QStringLiteral("Quarterly letter")));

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
  // The trigger returns only after the modal dialogs have closed, so the script had to be ready
  // before it. Its steps are the schedule dialog, the person dialog above it, and the schedule
  // dialog again.
  w.holdAction()->trigger();
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_EQ(w.heldList()->count(), 0);
  const u16 job = monitor->last_job();
  // last_job() is 0 until a job has been scheduled; on failure the ids of the messages shown tell
  // why.
  ASSERT_NE(job, 0) << ::testing::PrintToString(messages.text_ids());
  EXPECT_FALSE(std::filesystem::exists(spool_file)) << "handed to a remote server: deleted";
  const auto status = sent_status(job);
  ASSERT_TRUE(status);
  EXPECT_NE(*status, events::kStatusPending);
}

// A script addressed the job and left it pending; the next print job is its document, and it is
// scheduled without any dialog.
TEST_F(RealHost, APendingDdeJobIsSentWithTheNextPrintJob) {
  // The poke is served by the window's thread, so it has to come from another one.
  std::thread script([this] {
    auto c = dde::DdeClient::open(dir / "dde.socket");
    if (!c || !c->connect("Brivon", "TRANSMIT")) return;
    (void)c->poke("SendFax", R"(recipient("5550123","","","Ann Smith","Acme","Figures"))");
  });
  QTRY_VERIFY_WITH_TIMEOUT(monitor->dde().job().pending(), 10000);
  // Joined only after the wait: joining first would stop the event loop that the poke depends on.
  script.join();
  // Holding was never switched on here, so the job is sent at once and the held list stays empty.
  print("Figures", "Q1 12\r\nQ2 14\r\n");
  QTRY_VERIFY_WITH_TIMEOUT(monitor->last_job() != 0, 10000);
  EXPECT_FALSE(monitor->dde().job().pending());
  EXPECT_TRUE(monitor->held().empty());
  EXPECT_TRUE(messages.calls().empty()) << ::testing::PrintToString(messages.text_ids());
  const auto status = sent_status(monitor->last_job());
  ASSERT_TRUE(status);
  EXPECT_NE(*status, events::kStatusPending);
}

}  // namespace
}  // namespace brivon::faxmonitor::ui
