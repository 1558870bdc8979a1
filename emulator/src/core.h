// What all connections of one server share (the state, who is logged on, the open sessions, the
// fault plan, the log) and what each connection holds for itself.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/emulator/fault_plan.h"
#include "brivon/emulator/server.h"
#include "brivon/link/catalogue.h"
#include "state/file_area.h"
#include "state/store.h"

namespace brivon::emulator {

using LogSink = std::function<void(std::string_view)>;

class Core {
 public:
  Core(std::unique_ptr<state::Store> store, state::FileArea files, PasswordHashing hashing, LogSink log);

  // Guards the store, the logon registry and the session ids. Never held while hashing or while
  // waiting on a channel.
  std::mutex mu;
  state::Store& store() { return *store_; }
  const state::FileArea& files() const { return files_; }
  PasswordHashing hashing() const { return hashing_; }

  // --- Logon registry (mu held) ---
  void bind_user(u32 user_id);
  void unbind_user(u32 user_id);
  // True while some system connection is bound to the account and the account may log on.
  bool logged_on(u32 user_id) const;

  // --- Faxbios sessions (mu held) ---
  // A fresh id, never 0 and never one that is open; nullopt when all are taken.
  std::optional<u16> open_session();
  void close_session(u16 id);

  // --- Uploads ---
  u64 next_upload_number() { return ++upload_counter_; }

  // A hash to verify against when the name is unknown, so both refusals take the same time.
  const std::string& dummy_hash();

  // --- Faults (own lock) ---
  void set_faults(FaultPlan plan);
  // The rule to apply to this request, counting it.
  std::optional<FaultRule> fault_for(link::Channel channel, u32 id);

  void log(std::string_view line);

 private:
  std::unique_ptr<state::Store> store_;
  state::FileArea files_;
  PasswordHashing hashing_;
  std::map<u32, int> bound_;  // user id -> system connections logged on as it
  std::set<u16> sessions_;
  u16 last_session_ = 0;
  std::atomic<u64> upload_counter_{0};

  std::once_flag dummy_once_;
  std::string dummy_hash_;

  std::mutex fault_mu_;
  FaultPlan faults_;
  std::vector<u32> fault_seen_;

  std::mutex log_mu_;
  LogSink log_;
};

// A file opened with FB_FILE_OPEN on one connection.
struct OpenFile {
  int fd = -1;
  u32 owner = 0;         // the user id that opened it
  bool writing = false;  // writes go to temp_path and move to target when closed
  std::string temp_path;
  state::ServerPath target;
};

struct Connection {
  Connection(Core& core, link::Channel channel) : core(core), channel(channel) {}
  ~Connection();  // logs the account off, closes its sessions and files, discards unfinished uploads
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Core& core;
  const link::Channel channel;

  // System channel: the account that logged on through this connection.
  std::optional<u32> user;
  // Faxbios channel: sessions opened here and the files open here.
  std::set<u16> sessions;
  std::map<u32, OpenFile> files;
  u32 last_handle = 0;

  // Closes a file; for a written one, moves it into place. A ServerStatus.
  u16 close_file(u32 handle, bool keep);
};

inline constexpr size_t kMaxSessionsPerConnection = 16;
inline constexpr size_t kMaxFilesPerConnection = 32;

}  // namespace brivon::emulator
