// brivon-spoold in-process with the real portcap32 loaded from the registry: jobs as the backend
// hands them in, port requests, and what the job socket refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "brivon/capture/capture_socket.h"
#include "brivon/capture/seqpacket.h"
#include "brivon/capture/spool_host.h"
#include "brivon/capture/spooler_registry.h"
#include "brivon/emulator/server.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"
#include "faxes_received.h"

namespace brivon::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kOwnNumber = "5550100";

// Jobs must name an account that exists on this machine, so the tests use the one they run under.
std::string local_user() { return ::getpwuid(::getuid())->pw_name; }

// Runs the emulated fax server for each test but leaves the host to start_host, so that one test
// can try a start without the monitor.
class SpoolHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "Adm1n-pw");
    o.fax_number = kOwnNumber;
    o.speed = 64;
    o.devices = 8;  // each fax to the server's own number takes a sending and a receiving line
    // The host runs inside this process, so the server sees it under this uid.
    o.trusted_spooler_uids = {::getuid()};
    emulator_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(emulator_->start());
    ASSERT_TRUE(emulator_->add_account({.user = local_user(), .password = "pw", .rights = link::kRightSchedule}));
  }

  // All paths lie in the test's own folder; pipe_root must be the folder the emulator was given,
  // or the host would not find the server.
  SpoolHostOptions options() const {
    SpoolHostOptions o;
    o.job_socket = dir_ / "run/jobs";
    o.capture_socket = dir_ / "run/capture";
    o.spool_dir = dir_ / "spool";
    o.registry_path = dir_ / "registry.conf";
    o.pipe_root = dir_ / "pipes";
    o.computer_name = "thisbox";
    return o;
  }

  // The order matters: the monitor is registered first because start fails without it, and the
  // port is added last because the request goes to the running host.
  void start_host() {
    ASSERT_TRUE(add_monitor(dir_ / "registry.conf", "Brivon Port", BRIVON_PORTCAP32_PATH));
    auto h = SpoolHost::start(options());
    ASSERT_TRUE(h) << h.error().text();
    host_ = std::move(*h);
    auto added = send_port_request(dir_ / "run/jobs", kAddPort, "\\\\faxsrv");
    ASSERT_TRUE(added && *added == kJobDone);
  }

  // Without a fax number the job has no recipient and needs a connected fax monitor.
  JobHeader header(std::string title, std::string fax_number = "") const {
    return {7, "faxsrv", local_user(), std::move(title), std::move(fax_number), "brivon-fax"};
  }

  // Submits bytes through a pipe, as CUPS gives them on standard input.
  u32 submit(const JobHeader& h, const std::string& bytes) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    // Written from a second thread because a pipe holds only 64 KiB by default on Linux: a larger
    // job would block the write before submit_job began to read.
    std::thread writer([&] {
      EXPECT_EQ(::write(p[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
      ::close(p[1]);
    });
    auto r = submit_job(dir_ / "run/jobs", h, p[0]);
    // The read end is closed only after the writer is done; closing it earlier could raise SIGPIPE
    // in the writer.
    writer.join();
    ::close(p[0]);
    EXPECT_TRUE(r) << r.error().text();
    return r ? *r : 99;
  }

  bool fax_arrived() { return arrivals::wait_for_faxes(*emulator_, 1); }

  bool host_folder_empty() const { return fs::is_empty(dir_ / "spool/host"); }

  // Members are destroyed in reverse order: first the host, then the server it talks to, then the
  // folder both use.
  testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> emulator_;
  std::unique_ptr<SpoolHost> host_;
};

// No registry file has been written yet, so the host must refuse to start.
TEST_F(SpoolHostTest, StartsOnlyWithTheMonitorRegistered) {
  auto h = SpoolHost::start(options());
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().code, 3000);
}

TEST_F(SpoolHostTest, AJobWithAFaxNumberIsScheduledAndSent) {
  start_host();
  std::string letter;
  // 2,000 lines of 51 bytes make 102,000 bytes, so the job crosses the socket in several messages.
  for (int i = 0; i < 2'000; ++i) letter += "A line of the letter, more than one chunk in all.\r\n";
  EXPECT_EQ(submit(header("Letter", kOwnNumber), letter), kJobDone);
  EXPECT_TRUE(fax_arrived());
  EXPECT_TRUE(host_folder_empty());
}

TEST_F(SpoolHostTest, JobsEndingAtOnceAreAllScheduled) {
  start_host();
  // Each job has its own thread, pipe and connection. Three faxes at two lines each take six of
  // the server's eight devices.
  std::vector<std::future<u32>> jobs;
  for (int i = 0; i < 3; ++i)
    jobs.push_back(std::async(std::launch::async, [&, i] {
      return submit(header("Letter " + std::to_string(i), kOwnNumber), "Letter number " + std::to_string(i) + "\r\n");
    }));
  for (auto& j : jobs) EXPECT_EQ(j.get(), kJobDone);
  EXPECT_TRUE(arrivals::wait_for_faxes(*emulator_, 3));
}

TEST_F(SpoolHostTest, AJobReachesTheConnectedFaxMonitorWhole) {
  start_host();
  // Connected before the job is handed in: with no fax number and no monitor the same job would
  // fail, as RefusesWhatItCannotDeliver shows.
  auto client = CaptureClient::connect({.socket_path = dir_ / "run/capture", .spool_dir = dir_ / "spool"});
  ASSERT_TRUE(client) << client.error().detail;
  // Receives on another thread, since submit below blocks until the host has answered.
  auto received = std::async(std::launch::async, [&] { return (*client)->receive(); });
  std::string bytes;
  // Numbered lines make a lost, doubled or swapped chunk show in the comparison.
  for (int i = 0; i < 20'000; ++i) bytes += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(submit(header("Quarterly letter"), bytes), kJobDone);
  auto job = received.get();
  ASSERT_TRUE(job) << job.error().detail;
  EXPECT_EQ(job->document, "Quarterly letter");
  std::ifstream in(job->path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

// Each cause has its own reply: a server without a port, a user unknown to this machine, and a job
// with neither a recipient nor a fax monitor to take it.
TEST_F(SpoolHostTest, RefusesWhatItCannotDeliver) {
  start_host();
  JobHeader elsewhere = header("x", kOwnNumber);
  elsewhere.server = "nowhere";
  EXPECT_EQ(submit(elsewhere, "x\r\n"), kJobNoPort);
  JobHeader stranger = header("x", kOwnNumber);
  stranger.user = "no-such-local-user";
  EXPECT_EQ(submit(stranger, "x\r\n"), kJobRefused);
  EXPECT_EQ(submit(header("no recipient, no fax monitor, no dialog"), "x\r\n"), kJobFailed);

  // Damaged messages and a job cut off before its end.
  const int fd = seqpacket::connect_seqpacket(dir_ / "run/jobs");
  ASSERT_GE(fd, 0);
  // The right type byte, but far too short for a header.
  const u8 junk[] = {'H', 1, 2, 3};
  ASSERT_TRUE(seqpacket::send_message(fd, junk));
  // Waits at most five seconds, so a host that stays silent fails the test instead of hanging it.
  ASSERT_EQ(seqpacket::wait_readable(fd, -1, 5000), 1);
  EXPECT_EQ(seqpacket::recv_u32(fd), kJobBadRequest);
  ::close(fd);

  // Sends a valid header and two bytes of data, then shuts down only the sending side: the host
  // sees the job stop without its end, and this side can still read the reply.
  const int cut = seqpacket::connect_seqpacket(dir_ / "run/jobs");
  auto h = encode_job_header(header("cut off", kOwnNumber));
  ASSERT_TRUE(seqpacket::send_message(cut, *h));
  const u8 data[] = {'D', 'a', 'b'};
  ASSERT_TRUE(seqpacket::send_message(cut, data));
  ::shutdown(cut, SHUT_WR);
  ASSERT_EQ(seqpacket::wait_readable(cut, -1, 5000), 1);
  EXPECT_EQ(seqpacket::recv_u32(cut), kJobBadRequest);
  ::close(cut);
  EXPECT_TRUE(host_folder_empty()) << "nothing of the cut job stays";
}

TEST_F(SpoolHostTest, PortRequests) {
  start_host();
  const std::string socket = dir_ / "run/jobs";
  // A slash inside the name and a name without the leading backslashes are both malformed, which
  // is a different reply from an unknown port.
  EXPECT_EQ(*send_port_request(socket, kAddPort, "\\\\bad/name"), kJobBadRequest);
  EXPECT_EQ(*send_port_request(socket, kAddPort, "faxsrv"), kJobBadRequest);
  // Port names ignore case: the port was added as faxsrv. The second removal then finds nothing,
  // and jobs for that server are turned away.
  EXPECT_EQ(*send_port_request(socket, kRemovePort, "\\\\FAXSRV\\Brivon"), kJobDone);
  EXPECT_EQ(*send_port_request(socket, kRemovePort, "\\\\faxsrv\\Brivon"), kJobNoPort);
  EXPECT_EQ(submit(header("x", kOwnNumber), "x\r\n"), kJobNoPort);
  // Reads the file itself, to show that the removal was stored and not just forgotten by the
  // running host.
  auto names = registry_value_names(dir_ / "registry.conf",
                                    "System\\CurrentControlSet\\Control\\Print\\Monitors\\Brivon Port\\Ports");
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
}

}  // namespace
}  // namespace brivon::capture
