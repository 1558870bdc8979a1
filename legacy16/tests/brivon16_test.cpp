// brivon16-cli against the emulator through PIPEBRIDGE over the emulated SPX network, as a
// NetWare workstation of the 16-bit builds reaches the server.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "brivon/cli/cli16.h"
#include "brivon/emulator/server.h"
#include "brivon/link/local_time.h"
#include "brivon/pipebridge/pipe_bridge.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/spx/hub.h"
#include "brivon/spx/pipe_bridge_peer.h"
#include "brivon/testing/temp_dir.h"

namespace brivon {
namespace {

constexpr const char* kPassword = "Dem0-secret";

class NoTerminal final : public cli::Terminal {
 public:
  bool is_terminal() override { return false; }
  std::optional<std::string> read_secret(const std::string&) override { return std::nullopt; }
};

class Brivon16 : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/brivon-legacy16.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    auto o = emulator::quiet_options(dir_ + "/pipes", dir_ + "/data", {"faxsrv"}, kPassword);
    o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->seed_demo());

    auto hub = spx::IpxHub::start({.drop_percent = 10, .reorder_percent = 30, .seed = 11});
    ASSERT_TRUE(hub);
    hub_ = std::move(*hub);
    pipes_ = platform::make_socket_transport(dir_ + "/pipes");
    auto peer = spx::SpxBridgePeer::start({.hub_port = hub_->port(), .server_name = "FAXSRV", .pipes = pipes_.get()});
    ASSERT_TRUE(peer) << peer.error().text();
    peer_ = std::move(*peer);

    std::filesystem::create_directories(dir_ + "/config/brivon");
    std::ofstream(dir_ + "/config/brivon/brivon.ini")
        << "[Brivon Settings]\r\nPreferred Server=faxsrv\r\n[Network]\r\nTransport=PIPEBRIDGE\r\n";
  }
  void TearDown() override {
    peer_.reset();
    hub_.reset();
    server_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  struct Outcome {
    int exit;
    std::string out, err;
  };
  Outcome run(std::vector<std::string> argv) {
    argv.insert(argv.end(), {"--user", "jsmith", "--password-stdin"});
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    std::istringstream in(std::string(kPassword) + "\n");
    std::ostringstream out, err;
    cli::Context c;
    c.getenv = [](const char*) { return std::optional<std::string>(); };
    c.terminal = &terminal_;
    c.pipe_root = dir_ + "/pipes";
    const std::string config_home = dir_ + "/config";
    const testing::ScopedEnv config("XDG_CONFIG_HOME", config_home.c_str());
    const int exit = cli::run_16bit(args, out, err, in, c);
    return {exit, out.str(), err.str()};
  }

  std::string dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<spx::IpxHub> hub_;
  std::unique_ptr<platform::Transport> pipes_;
  std::unique_ptr<spx::SpxBridgePeer> peer_;
  NoTerminal terminal_;
};

TEST_F(Brivon16, LogsOnListsAndSendsThroughPipeBridgeOverALossyNetwork) {
  const std::string port = std::to_string(hub_->port());
  const testing::ScopedEnv hub(pipebridge::kHubEnvironment, port.c_str());
  const Outcome send_folder = run({"status"});
  ASSERT_EQ(send_folder.exit, 0) << send_folder.err;
  EXPECT_NE(send_folder.out.find("Alice Walker       555-0142"), std::string::npos) << send_folder.out;
  EXPECT_NE(send_folder.out.find("Bob Chen           555-0173"), std::string::npos) << send_folder.out;

  const Outcome receive_folder = run({"status", "--receive"});
  ASSERT_EQ(receive_folder.exit, 0) << receive_folder.err;
  EXPECT_FALSE(receive_folder.out.empty());

  // A file of more than one 4,096-byte chunk goes up in transfer blocks of several packets.
  const Outcome sent = run({"send", "-d", "5550100", BRIVON_CLI_SAMPLES "/page.tif"});
  ASSERT_EQ(sent.exit, 0) << sent.err;
  const Outcome after = run({"status"});
  EXPECT_NE(after.out.find("Pending      00:00      0  5550100            5550100"), std::string::npos) << after.out;

  // Every run went through the bridge: two pipes each.
  EXPECT_EQ(peer_->counts().pipes_opened, 8u);
  const spx::HubCounts counts = hub_->counts();
  EXPECT_GT(counts.dropped, 0u);
  EXPECT_GT(counts.reordered, 0u);
}

TEST_F(Brivon16, WithoutAnIpxDriverThePipesAreOpenedDirectly) {
  const testing::ScopedEnv hub(pipebridge::kHubEnvironment, nullptr);
  const Outcome o = run({"status"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("Alice Walker"), std::string::npos);
  EXPECT_EQ(peer_->counts().connections, 0u);
}

}  // namespace
}  // namespace brivon
