// brivon against servers it must not trust or wait for: a server of another account, and servers
// that stop answering.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "brivon/base/bytes.h"
#include "brivon/emulator/server.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"
#include "cli_test_support.h"

namespace brivon::cli {
namespace {

constexpr const char* kPassword = "Sm1th-secret\n";

std::string own_account() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw != nullptr ? pw->pw_name : "";
}

class ServerAccount : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "Adm1n-secret");
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    ASSERT_TRUE(server_->add_account(
        emulator::AccountSeed{.user = "smith", .password = "Sm1th-secret", .rights = link::kRightSchedule}));
  }

  testing::Outcome run(std::vector<std::string> argv, std::vector<uid_t> server_uids = {}) {
    testing::Surroundings s;
    s.env = {{"BRIVON_SERVER", "faxsrv"}};
    s.settings = &settings_;
    s.pipe_root = dir_ / "pipes";
    s.server_uids = std::move(server_uids);
    for (const char* a : {"--user", "smith", "--password-stdin"}) argv.emplace_back(a);
    return testing::run_brivon(std::move(argv), kPassword, s);
  }
  testing::Outcome whoami(std::vector<uid_t> server_uids) { return run({"whoami"}, std::move(server_uids)); }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  platform::MemorySettingsStore settings_;
};

// The emulator runs as this test's user; the accepted list stands in for a server of another
// account, whose uid a test cannot take.
TEST_F(ServerAccount, AServerOfAnotherAccountIsRefusedUntilTheSettingNamesIt) {
  const std::string me = own_account();
  if (me.empty()) GTEST_SKIP() << "this process's user has no account name";
  const std::vector<uid_t> others_only = {::geteuid() + 4242};

  testing::Outcome o = whoami(others_only);
  EXPECT_EQ(o.exit, 69);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("could not be located"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("served by " + me + " (uid " + std::to_string(::geteuid()) + ")"), std::string::npos) << o.err;

  ASSERT_TRUE(settings_.set(platform::kClientSettingsKey, platform::kServerAccountValue, me));
  o = whoami(others_only);
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("user name: smith"), std::string::npos) << o.out;

  // By default the user's own server is trusted.
  ASSERT_TRUE(settings_.remove(platform::kClientSettingsKey, platform::kServerAccountValue));
  EXPECT_EQ(whoami({}).exit, 0);
}

// On the real clock, wait's own limit ends a healthy wait: a job still pending is reported as such,
// not as a request the server left unanswered.
TEST_F(ServerAccount, WaitOnAHealthyServerEndsAsStillPending) {
  const testing::Outcome sent =
      run({"send", "-d", "555-0142", "--at", "09:30", "--on", "12/31/2030", BRIVON_CLI_SAMPLES "/letter.txt"});
  ASSERT_EQ(sent.exit, 0) << sent.err;
  std::string job = sent.out.substr(0, sent.out.find_last_not_of("\n") + 1);
  job = job.substr(job.find_last_of(' ') + 1);
  const testing::Outcome o = run({"wait", job, "--timeout", "1"});
  EXPECT_EQ(o.exit, 1) << o.err;
  EXPECT_NE(o.err.find("still pending after 1 seconds"), std::string::npos) << o.err;
}

// A server that answers the first records of each pipe (echoed with status 0) and then nothing.
class GoesSilent {
 public:
  GoesSilent(const std::string& root, size_t sys_answers, size_t fb_answers) {
    auto sys = platform::PipeListener::listen("\\\\mute\\pipe\\brivon", root);
    auto fb = platform::PipeListener::listen("\\\\mute\\pipe\\faxbios.pip", root);
    EXPECT_TRUE(sys && fb);
    if (!sys || !fb) return;
    sys_ = std::move(*sys);
    fb_ = std::move(*fb);
    if (sys_answers + fb_answers == 0) return;  // listens, never accepts
    sys_thread_ = std::thread([this, sys_answers] { serve(*sys_, sys_answers, 4, 8); });
    fb_thread_ = std::thread([this, fb_answers] { serve(*fb_, fb_answers, 2, 4); });
  }
  ~GoesSilent() {
    // The client has gone: its channels are closed, so reads end; a listener not yet accepted on
    // is shut down.
    if (sys_) sys_->shutdown();
    if (fb_) fb_->shutdown();
    if (sys_thread_.joinable()) sys_thread_.join();
    if (fb_thread_.joinable()) fb_thread_.join();
  }

 private:
  static void serve(platform::PipeListener& l, size_t answers, size_t length_width, size_t status_at) {
    auto ch = l.accept();
    if (!ch) return;
    for (size_t n = 0;; ++n) {
      std::vector<u8> record(length_width);
      if (!(*ch)->read_all(record)) return;
      const size_t size = length_width == 4 ? get_u32le(record, 0) : get_u16le(record, 0);
      if (size < status_at + 2 || size > 65536) return;
      record.resize(size);
      if (!(*ch)->read_all(std::span<u8>(record).subspan(length_width))) return;
      if (n >= answers) continue;
      record[status_at] = record[status_at + 1] = 0;
      if (!(*ch)->write_all(record)) return;
    }
  }

  std::unique_ptr<platform::PipeListener> sys_, fb_;
  std::thread sys_thread_, fb_thread_;
};

struct SilentRow {
  const char* name;
  size_t sys_answers, fb_answers;
  std::vector<std::string> argv;
  std::string step;  // the request named as unanswered
  u32 reply_timeout_setting = 0;
};

void PrintTo(const SilentRow& row, std::ostream* os) { *os << row.name; }

class SilentServer : public ::testing::TestWithParam<SilentRow> {};

// Only the exit code and the step are asserted: the run must end, with 69, however long it took.
TEST_P(SilentServer, EndsTheCommandWithUnreachableNamingTheStep) {
  const SilentRow& row = GetParam();
  brivon::testing::TempDir root;
  GoesSilent server(root.path(), row.sys_answers, row.fb_answers);
  testing::Surroundings s;
  s.env = {{"BRIVON_SERVER", "mute"}};
  platform::MemorySettingsStore settings;
  if (row.reply_timeout_setting != 0) {
    ASSERT_TRUE(settings.set(platform::kClientSettingsKey, platform::kReplyTimeoutValue, row.reply_timeout_setting));
  }
  s.settings = &settings;
  s.pipe_root = root.path();
  std::vector<std::string> argv = row.argv;
  for (const char* a : {"--user", "smith", "--password-stdin"}) argv.emplace_back(a);
  const testing::Outcome o = testing::run_brivon(argv, kPassword, s);
  EXPECT_EQ(o.exit, 69) << o.err;
  EXPECT_NE(o.err.find("brivon: mute: the server did not answer " + row.step + " in time"), std::string::npos)
      << o.err;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SilentServer,
    ::testing::Values(
        SilentRow{"AcceptsNothing", 0, 0, {"whoami", "--timeout", "1"}, "FB_OPEN_SESSION"},
        SilentRow{"WaitAcceptsNothing", 0, 0, {"wait", "3", "--timeout", "1"}, "FB_OPEN_SESSION"},
        SilentRow{"SilentAfterTheSession", 0, 1, {"status", "--timeout", "1"}, "SYS_LOGON"},
        // The logon goes through; the command's own request finds no reply.
        SilentRow{"SilentAfterTheLogon", 1, 1, {"--timeout", "1", "whoami"}, "SYS_GET_USER"},
        SilentRow{"ReplyTimeoutSetting", 0, 0, {"dirs"}, "FB_OPEN_SESSION", 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::cli
