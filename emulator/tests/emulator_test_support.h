// Raw-socket helpers for the emulator tests: records are typed in from the layout tables (sizes
// and offsets as numbers), never built by the client link or the emulator's own record code.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/emulator/server.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::emulator::testing {

using Bytes = std::vector<u8>;

using brivon::testing::ScopedEnv;
using brivon::testing::TempDir;

inline void le16(Bytes& r, size_t at, u16 v) {
  r.at(at) = u8(v);
  r.at(at + 1) = u8(v >> 8);
}
inline void le32(Bytes& r, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) r.at(at + i) = u8(v >> (8 * i));
}
inline u16 rd16(const Bytes& r, size_t at) { return u16(r.at(at) | r.at(at + 1) << 8); }
inline u32 rd32(const Bytes& r, size_t at) {
  return u32(r.at(at)) | u32(r.at(at + 1)) << 8 | u32(r.at(at + 2)) << 16 | u32(r.at(at + 3)) << 24;
}
// Writes s and a NUL at offset at (the field must be wider than s).
inline void put_str(Bytes& r, size_t at, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) r.at(at + i) = u8(s[i]);
  r.at(at + s.size()) = 0;
}
inline std::string str_at(const Bytes& r, size_t at, size_t width) {
  std::string s;
  for (size_t i = 0; i < width && r.at(at + i); ++i) s += char(r.at(at + i));
  return s;
}
inline bool all_zero(const Bytes& r, size_t at, size_t width) {
  for (size_t i = 0; i < width; ++i)
    if (r.at(at + i)) return false;
  return true;
}

// u32 length, u32 id, u32 status 0.
inline Bytes sys_record(u32 size, u32 id) {
  Bytes r(size, 0);
  le32(r, 0, size);
  le32(r, 4, id);
  return r;
}
// u16 length, u16 id, u16 status 0, u16 session, ..., u16 length copy.
inline Bytes fb_record(u16 size, u16 id, u16 session) {
  Bytes r(size, 0);
  le16(r, 0, size);
  le16(r, 2, id);
  le16(r, 6, session);
  le16(r, size - 2, size);
  return r;
}
// Transfer block: u16 n + 4, the data, u16 n + 4.
inline Bytes transfer_block(const Bytes& data) {
  Bytes b(data.size() + 4, 0);
  le16(b, 0, u16(data.size() + 4));
  std::copy(data.begin(), data.end(), b.begin() + 2);
  le16(b, data.size() + 2, u16(data.size() + 4));
  return b;
}

inline constexpr u32 kAdminRights = 0x1000000 | 0xF7F;
inline constexpr const char* kAdminPassword = "Adm1n-pw";
inline constexpr const char* kServer = "faxsrv";

// Reads until the peer closes; true when it closed without sending anything more.
inline bool closed_by_peer(platform::Channel& ch) {
  u8 b;
  return !ch.read_all(std::span(&b, 1));
}

class EmulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(start().ok()); }

  EmulatorOptions options(FaultPlan faults = {}) {
    EmulatorOptions o;
    o.pipe_root = dir / "p";
    o.data_dir = dir / "d";
    o.server_names = {kServer};
    o.faults = std::move(faults);
    o.admin_password = kAdminPassword;
    o.devices = devices;
    o.speed = speed;
    o.manual_clock = manual_clock;
    o.forwarder_port = forwarder_port;
    o.peer_pid_for_tests = [this](pid_t reported) {
      const pid_t played = played_pid.load();
      return played ? played : reported;
    };
    o.log = [this](std::string_view line) {
      std::lock_guard lock(log_mu);
      log.emplace_back(line);
    };
    return o;
  }
  Status start(FaultPlan faults = {}) {
    server = std::make_unique<EmulatorServer>(options(std::move(faults)), PasswordHashing::FastForTests);
    return server->start();
  }
  void restart(FaultPlan faults = {}) {
    server.reset();
    ASSERT_TRUE(start(std::move(faults)).ok());
  }
  bool logged(std::string_view fragment) {
    std::lock_guard lock(log_mu);
    for (const auto& l : log)
      if (l.find(fragment) != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<platform::Channel> open(const std::string& pipe) {
    auto ch = transport->open("\\\\" + std::string(kServer) + "\\pipe\\" + pipe);
    EXPECT_TRUE(ch.ok()) << (ch.ok() ? "" : ch.error().text());
    return ch.ok() ? std::move(*ch) : nullptr;
  }
  std::unique_ptr<platform::Channel> system() { return open("brivon"); }
  std::unique_ptr<platform::Channel> faxbios() { return open("faxbios.pip"); }

  static bool exchange(platform::Channel& ch, Bytes& r) { return ch.write_all(r) && ch.read_all(r); }

  // SYS_LOGON (68): +12 user char[16], +28 password char[16]; reply +44 user id, +48 rights.
  static Bytes logon_request(std::string_view user, std::string_view password) {
    Bytes r = {0x44, 0, 0, 0 /*length 68*/, 0, 0, 0, 0 /*id 0*/, 0, 0, 0, 0 /*status*/};
    r.resize(68, 0);
    put_str(r, 12, user);
    put_str(r, 28, password);
    return r;
  }
  static u32 logon(platform::Channel& ch, std::string_view user, std::string_view password, u32* uid = nullptr) {
    Bytes r = logon_request(user, password);
    if (!exchange(ch, r)) return 201;
    if (uid) *uid = rd32(r, 44);
    return rd32(r, 8);
  }
  // FB_OPEN_SESSION (138): the reply's session id at +6.
  static u16 open_session(platform::Channel& ch, u16* status = nullptr) {
    Bytes r = fb_record(138, 1, 0);
    if (!exchange(ch, r)) return 0;
    if (status) *status = rd16(r, 4);
    return rd16(r, 6);
  }
  // SYS_GET_USER (152) for a user id.
  static Bytes get_user(platform::Channel& ch, u32 id) {
    Bytes r = sys_record(152, 4);
    le32(r, 12, id);
    EXPECT_TRUE(exchange(ch, r));
    return r;
  }

  // Connections opened from here on are taken to come from process `pid` (0: this one), as if
  // another local program opened them. Each must have had an answer before the next switch, so
  // that the server has taken it.
  void play_process(pid_t pid) { played_pid = pid; }

  // Settings of the server start() makes; tests change them before SetUp runs start().
  unsigned devices = 2;
  unsigned speed = 8;
  std::optional<unsigned> manual_clock;
  std::optional<u16> forwarder_port;  // set: the forwarder listener too

  std::atomic<pid_t> played_pid{0};
  TempDir dir;
  std::mutex log_mu;  // the log outlives the server that writes to it
  std::vector<std::string> log;
  std::unique_ptr<EmulatorServer> server;
  std::unique_ptr<platform::Transport> transport = platform::make_socket_transport(dir / "p");
};

}  // namespace brivon::emulator::testing
