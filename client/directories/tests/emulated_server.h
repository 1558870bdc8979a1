// The emulated server on a private pipe root, and workstations logged on to it, for the directory
// windows' tests: what a window shows and changes is what the server keeps.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "brivon/emulator/server.h"
#include "brivon/link/session.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::client::testing {

// Answers the logon dialog with one name and password.
inline link::LogonPrompts fixedLogon(const std::string& name, const std::string& password) {
  link::LogonPrompts prompts;
  prompts.ask_credentials = [=](std::string_view) { return std::optional<link::LogonEntry>({name, password}); };
  return prompts;
}

// One workstation: its own link and session, logged on as one user.
struct Workstation {
  Workstation(const std::string& pipes, const std::string& user, const std::string& password = "pw")
      : transport(platform::make_socket_transport(pipes)), link(*transport) {
    EXPECT_TRUE(link.set_server_name("faxsrv"));
    session = std::make_unique<link::Session>(link, settings, fixedLogon(user, password));
    EXPECT_TRUE(session->logon_procedure()) << user;
  }
  ~Workstation() {
    session.reset();
    link.disconnect();
  }

  std::unique_ptr<platform::Transport> transport;
  link::Link link;
  platform::MemorySettingsStore settings;
  std::unique_ptr<link::Session> session;
};

// Users "smith" (no rights) and "boss" (Manage Shared Directories).
class EmulatedServer : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "admin-pw");
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw"}));
    ASSERT_TRUE(server_->add_account(
        {.user = "boss", .full_name = "Bo Boss", .password = "pw", .rights = link::kRightManageShared}));
  }
  void TearDown() override {
    if (server_) server_->stop();
  }
  std::unique_ptr<Workstation> logon(const std::string& user) {
    return std::make_unique<Workstation>(dir_ / "pipes", user);
  }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  link::testing::ScriptedMessages messages_;
};

}  // namespace brivon::client::testing
