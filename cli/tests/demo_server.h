// An emulator filled with its demonstration content, on a private pipe root and a manual clock,
// and brivon run in-process against it.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brivon/emulator/server.h"
#include "brivon/link/local_time.h"
#include "brivon/platform/settings.h"
#include "cli_test_support.h"

namespace brivon::cli::testing {

inline constexpr const char* kPassword = "Dem0-secret";  // the administrator's, and so every demo account's
inline const std::string kTyped = std::string(kPassword) + "\n";
inline constexpr const char* kOwnNumber = "5550100";

// The demo's accounts: admin (1) and, from the seed, jsmith (2: schedule, cancel, delete),
// mbrown (3: schedule, cancel, route; no delete) and kdavis (disabled).
class DemoServer {
 public:
  // with_forwarder: the emulator also takes pipes from a forwarder (an SMB server in front of it).
  explicit DemoServer(bool with_forwarder = false) {
    char pattern[] = "/tmp/brivon-cli-folders.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    auto o = emulator::quiet_options(dir_ + "/pipes", dir_ + "/data", {"faxsrv"}, kPassword);
    o.fax_number = kOwnNumber;
    o.devices = 2;
    // Monday 2026-03-02 09:00:00; the seeded jobs and faxes are placed around it.
    o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
    if (with_forwarder) o.forwarder_port = 0;
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
  }
  ~DemoServer() {
    server_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  Status start() {
    if (dir_.empty()) return make_error(-1, "test: no temporary folder");
    if (auto s = server_->start(); !s) return s;
    if (auto s = server_->seed_demo(); !s) return s;
    return {};
  }

  // One run as user with the password on standard input. brivon wait's pauses move the
  // emulator's clock on, never the wall clock.
  Outcome run(const std::string& user, std::vector<std::string> argv, const std::string& input = kTyped,
              platform::Transport* transport = nullptr) {
    argv.insert(argv.end(), {"--user", user, "--password-stdin"});
    return run_brivon(std::move(argv), input,
                               {.env = {{"BRIVON_SERVER", "faxsrv"}},
                                .terminal = &terminal_,
                                .settings = &settings_,
                                .pipe_root = dir_ + "/pipes",
                                .clock_ms = [this] { return waited_ms_; },
                                .pause =
                                    [this](std::uint32_t ms) {
                                      ++pauses_;
                                      waited_ms_ += ms;
                                      server_->advance_clock(std::chrono::milliseconds(ms));
                                    },
                                .transport = transport});
  }

  emulator::EmulatorServer& server() { return *server_; }
  std::string pipe_root() const { return dir_ + "/pipes"; }
  std::string folder() const { return dir_; }
  int pauses() const { return pauses_; }
  void reset_pauses() { pauses_ = 0; }

 private:
  std::string dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  FakeTerminal terminal_;
  platform::MemorySettingsStore settings_;
  std::uint64_t waited_ms_ = 0;
  int pauses_ = 0;
};

// One demo server for a whole test suite, its faults cleared after each test.
template <class Base = ::testing::Test>
class SuiteDemoServer : public Base {
 protected:
  static void SetUpTestSuite() {
    demo_ = new DemoServer;
    auto started = demo_->start();
    ASSERT_TRUE(started) << started.error().text();
  }
  static void TearDownTestSuite() {
    delete demo_;
    demo_ = nullptr;
  }
  void TearDown() override { demo_->server().set_faults({}); }
  static inline DemoServer* demo_ = nullptr;
};

}  // namespace brivon::cli::testing
