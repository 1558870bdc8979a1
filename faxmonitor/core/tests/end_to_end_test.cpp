// The fax monitor against the in-process emulator: its log on's messages, a fax sent by brivon-dde
// through the DDE socket, and a captured print job from the capture socket held and released.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <sstream>

#include "brivon/capture/capture_socket.h"
#include "brivon/dde/server.h"
#include "brivon/emulator/server.h"
#include "brivon/events/folders.h"
#include "brivon/faxmonitor/server_scheduler.h"
#include "brivon/link/link.h"
#include "brivon/link/local_time.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/testing/temp_dir.h"
#include "dde_tool.h"
#include "support/fax_server.h"

namespace brivon::faxmonitor {
namespace {

constexpr const char* kServer = "faxsrv";
constexpr const char* kAdminPassword = "Adm1n-pw";

// The dialog of a call with files and no recipients: the user adds one destination and presses OK.
class OneDestinationDialog : public scheduling::ScheduleDialog {
 public:
  // Gives each file of the call a place in the plan, in the same order. The type is detected from
  // the path here, and a file without a title gets an empty one.
  std::optional<scheduling::JobPlan> run(scheduling::DialogContext& context) override {
    ++runs;
    scheduling::JobPlan plan;
    directory::Person p;
    p.first_name = "Ann";
    p.fax_number = "5550123";
    plan.destinations.push_back(p);
    for (const auto& f : context.call->files) {
      scheduling::JobFile j;
      j.path = f.path;
      j.title = f.title.value_or("");
      j.type = scheduling::detect_document_type(f.path).type;
      plan.files.push_back(j);
    }
    return plan;
  }
  // Lets a test prove that the dialog was really opened, and how often.
  int runs = 0;
};

// Runs an emulated server in a temporary folder and reaches it through a socket transport in that
// folder's "pipes". The three accounts differ in what log on makes of them: jsmith may schedule,
// viewer has no rights, and gone has the schedule right but is disabled.
class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    server = testing::start_fax_server(dir.path(), kServer, kAdminPassword);
    ASSERT_TRUE(server);
    ASSERT_TRUE(server->add_account({.user = "jsmith", .full_name = "Jo Smith", .password = "pw1", .rights = link::kRightSchedule}));
    ASSERT_TRUE(server->add_account({.user = "viewer", .full_name = "No Rights", .password = "pw2", .rights = 0}));
    ASSERT_TRUE(server->add_account(
        {.user = "gone", .full_name = "Left", .password = "pw3", .rights = link::kRightSchedule, .disabled = true}));
    transport = platform::make_socket_transport(dir / "pipes");
  }

  // Replaces the scheduler and then the monitor, so a reference from an earlier call is dead
  // afterwards. The callback hands out a fresh copy of the credentials for each send, which
  // matters because send wipes the password in its copy. It ignores the ask flag, so an empty
  // password would stay empty.
  FaxMonitor& monitor_for(Credentials c) {
    credentials = std::move(c);
    scheduler = std::make_unique<ServerScheduler>(*transport, [this](bool) { return credentials; });
    MonitorSettings s;
    s.server_name = credentials.server_name;
    s.user_name = credentials.user_name;
    monitor = std::make_unique<FaxMonitor>(FaxMonitor::Parts{scheduler.get(), nullptr, nullptr, {}, {}}, s);
    return *monitor;
  }

  std::optional<u16> destination_status(u16 job) {
    return testing::destination_status(*transport, kServer, kAdminPassword, job);
  }

  // Members are destroyed in reverse order: the monitor goes before the scheduler it points to,
  // the scheduler before its transport, and the temporary folder last.
  brivon::testing::TempDir dir;
  std::unique_ptr<emulator::EmulatorServer> server;
  std::unique_ptr<platform::Transport> transport;
  Credentials credentials;
  std::unique_ptr<ServerScheduler> scheduler;
  std::unique_ptr<FaxMonitor> monitor;
  link::testing::ScriptedMessages messages;
};

// Hold mode is off, so each drop starts a send at once. The viewer row has the right password and
// gets through log on, then fails the rights test in log_on. The "elsewhere" row names a server
// that isn't running and ends with the pipe notice.
TEST_F(EndToEnd, LogOnFailuresEndTheOperationWithTheirMessage) {
  const std::string letter = dir.write("letter.txt", "Dear Ann\r\n");
  struct Row {
    Credentials c;
    int notice;
  } rows[] = {
      {{kServer, "jsmith", "wrong"}, kStrNotAuthenticated},
      {{kServer, "nobody", "pw"}, kStrNotAuthenticated},
      {{kServer, "gone", "pw3"}, kStrDisabled},
      {{kServer, "viewer", "pw2"}, kStrAccessDenied},
      {{"elsewhere", "jsmith", "pw1"}, kStrNoSystemPipe},
  };
  for (const Row& row : rows) {
    // A new monitor for each row keeps notices and job ids from carrying over.
    FaxMonitor& m = monitor_for(row.c);
    m.on_drop({letter});
    const auto notices = m.take_notices();
    ASSERT_EQ(notices.size(), 1u) << row.c.user_name << "@" << row.c.server_name;
    EXPECT_EQ(notices[0].id, row.notice) << row.c.user_name << "@" << row.c.server_name;
    EXPECT_TRUE(m.held().empty()) << "the files of a failed operation count as released";
    EXPECT_EQ(m.last_job(), 0);
  }
}

TEST_F(EndToEnd, BrivonDdeSendsAFaxThroughTransmit) {
  FaxMonitor& m = monitor_for({kServer, "jsmith", "pw1"});
  auto dde = dde::DdeServer::start(m.dde(), {.socket_path = dir / "dde.socket", .executor = {}, .peer_allowed = {}});
  ASSERT_TRUE(dde) << dde.error().text();
  const std::string letter = dir.write("letter.txt", "Dear Ann,\r\nthe figures follow.\r\n");

  std::ostringstream out, err;
  // The command gives both a recipient and a file, so the fax can be scheduled without a dialog;
  // this test installs none.
  const std::vector<std::string> args{"--socket", dir / "dde.socket", "send", "--to", "5550123", "--name",
                                      "Ann Smith", "--subject", "Figures", "--cover", "Memo", "--attach", letter};
  ASSERT_EQ(dde::run_dde_tool(args, out, err), 0) << err.str();
  (*dde)->stop();  // the service's thread is done with the monitor
  EXPECT_TRUE(m.take_notices().empty());
  const u16 job = m.last_job();
  ASSERT_NE(job, 0);
  EXPECT_EQ(destination_status(job), std::optional<u16>(events::kStatusPending));
  // Moving the emulator's clock lets the event come due without a real wait. The test asks only
  // that the status has left pending, not which one follows.
  server->advance_clock(std::chrono::minutes(5));
  const auto sent = destination_status(job);
  ASSERT_TRUE(sent);
  EXPECT_NE(*sent, events::kStatusPending);
  EXPECT_FALSE(m.dde().job().pending());
}

TEST_F(EndToEnd, ACapturedPrintJobIsHeldAndReleasedToTheServer) {
  const std::string spool = dir / "spool";
  ::mkdir(spool.c_str(), 0711);
  // The spool file has to lie in the folder derived from this user's id, under the same spool root
  // that the client is given below.
  const std::string mine = capture::user_spool_dir(spool, ::getuid());
  ::mkdir(mine.c_str(), 0700);
  const std::string spool_file = mine + "/fax0001";
  {
    const int fd = ::open(spool_file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    const std::string text = "Quarterly figures\r\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
    ::close(fd);
  }
  auto host = capture::CaptureServer::start({.socket_path = dir / "capture", .peer_uid_for_tests = {}});
  ASSERT_TRUE(host) << host.error().text();
  auto client = capture::CaptureClient::connect({.socket_path = dir / "capture", .spool_dir = spool});
  ASSERT_TRUE(client) << client.error().detail;
  // Both ends of the exchange live in this process, so hand_over runs on a second thread while
  // this one receives.
  auto handed = std::async(std::launch::async, [&] { return (*host)->hand_over(::getuid(), {spool_file, "Quarterly letter"}); });
  auto job = (*client)->receive();
  ASSERT_TRUE(job) << job.error().detail;
  EXPECT_EQ(handed.get(), capture::HandOver::Done);

  OneDestinationDialog dialog;
  scheduling::set_schedule_dialog(&dialog);
  FaxMonitor& m = monitor_for({kServer, "jsmith", "pw1"});
  // Hold mode is switched on before the capture arrives; otherwise the job would be sent at once
  // instead of being held.
  m.toggle_hold();
  m.on_capture(job->path, job->document);
  ASSERT_EQ(m.held().size(), 1u);
  EXPECT_EQ(m.held()[0].title, "Quarterly letter");
  EXPECT_EQ(m.window_title(), "Brivon Fax Monitor - Holding 1 Files");

  // Switching hold off runs the whole send, dialog included, before it returns. That is why the
  // dialog, a local object, can be unregistered on the next line.
  m.toggle_hold();
  scheduling::set_schedule_dialog(nullptr);
  EXPECT_EQ(dialog.runs, 1);
  EXPECT_TRUE(m.take_notices().empty());
  ASSERT_NE(m.last_job(), 0);
  // The monitor goes by the server name: "faxsrv" isn't ".", so the server counts as remote even
  // though the emulator runs in this process.
  EXPECT_FALSE(std::filesystem::exists(spool_file)) << "handed to a remote server: deleted";
  server->advance_clock(std::chrono::minutes(5));
  const auto sent = destination_status(m.last_job());
  ASSERT_TRUE(sent);
  EXPECT_NE(*sent, events::kStatusPending);
}

}  // namespace
}  // namespace brivon::faxmonitor
