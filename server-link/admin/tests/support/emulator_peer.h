// Logged-on links to an in-process emulator, for the tests of the administration module and of
// the windows over it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "brivon/emulator/server.h"
#include "brivon/link/session.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::admin::testing {

inline constexpr const char* kAdminPassword = "admin-pw";

// One logged-on connection to the server "faxsrv".
struct Peer {
  Peer(const std::string& pipes, const std::string& user, const std::string& password)
      : transport(platform::make_socket_transport(pipes)), link(*transport), session(link, settings, {}) {
    (void)link.set_server_name("faxsrv");
    logon = session.connect();
    if (logon) logon = session.logon(user, password);
  }
  std::unique_ptr<platform::Transport> transport;
  link::Link link;
  platform::MemorySettingsStore settings;
  link::Session session;
  link::LinkStatus logon;
};

// An emulator of two lines on its manual clock with nominal line timings, with the accounts sam
// ("Sam Reed": schedule, cancel, monitor) and mona (monitor only), password "pw".
class MonitorServer {
 public:
  bool start() {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, kAdminPassword);
    o.manual_clock = 825638400;  // 1996-03-01
    o.speed = 1;
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    return server_->start().ok() &&
           server_->add_account({.user = "sam", .full_name = "Sam Reed", .password = "pw",
                                 .rights = link::kRightSchedule | link::kRightCancel | link::kRightMonitor})
               .ok() &&
           server_->add_account({.user = "mona", .password = "pw", .rights = link::kRightMonitor}).ok();
  }
  ~MonitorServer() {
    if (server_) server_->stop();
  }
  std::unique_ptr<Peer> peer(const std::string& user, const std::string& password = "pw") {
    return std::make_unique<Peer>(dir_ / "pipes", user, password);
  }
  void advance(unsigned seconds) { server_->advance_clock(std::chrono::seconds(seconds)); }
  emulator::EmulatorServer& server() { return *server_; }
  const brivon::testing::TempDir& dir() const { return dir_; }

 private:
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
};

}  // namespace brivon::admin::testing
