// What all connections of one server share (the state, who is logged on, the open sessions, the
// fault plan, the log) and what each connection holds for itself.
#pragma once

#include <atomic>
#include <condition_variable>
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
#include "brivon/records/catalogue.h"
#include "devices/clock.h"
#include "devices/line_simulator.h"
#include "state/directories.h"
#include "state/file_area.h"
#include "state/file_index.h"
#include "state/jobs.h"
#include "state/passwords.h"
#include "state/received.h"
#include "state/store.h"

namespace brivon::emulator {

using LogSink = std::function<void(std::string_view)>;
struct Connection;

// What the server was started with beyond its state.
struct CoreOptions {
  devices::LineOptions lines{};
  std::optional<state::i64> manual_clock_ms;  // set: the clock moves only by advance
  PasswordCost password_cost;                 // resolved: no zero field
  unsigned concurrent_hashes = 2;
};

class Core {
 public:
  Core(std::unique_ptr<state::Store> store, state::FileArea files, LogSink log, CoreOptions options = {});
  // Loads the stored jobs and received faxes, queues what waits to be sent and sets the lines up
  // from the device records (mu held).
  Status load_tables();

  // Guards the store, the logon registry and the session ids. Never held while hashing or while
  // waiting on a channel.
  std::mutex mu;
  state::Store& store() { return *store_; }
  const state::FileArea& files() const { return files_; }
  // Hashes and checks passwords a few at a time; never called with mu held.
  state::PasswordGate& passwords() { return passwords_; }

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

  // --- Who a faxbios connection acts for (mu held) ---
  // Every connection gets a number in accept order; a system connection's number is its link.
  // A faxbios connection is paired with a system connection of the same client process when a
  // request first needs its account (so accept order does not matter), and then acts for whoever
  // is logged on there.
  u64 new_link_id() { return ++link_counter_; }
  void add_system_link(u64 link, pid_t pid);
  // Also ends the pairing of the faxbios connections paired with it: they act for nobody then.
  void remove_system_link(u64 link);
  void set_link_user(u64 link, std::optional<u32> user);
  // The account a connection acts for, when it is logged on (and not disabled); pairs a faxbios
  // connection that is not paired yet.
  const state::Account* account_for(Connection& conn);
  // A faxbios connection ends: its system connection may be paired again.
  void unpair(const Connection& conn);
  const state::Account* account(u32 user_id) const { return store_->model().accounts.find(user_id); }

  // --- Send and receive folders, phone directories, lines (mu held) ---
  state::JobTable& jobs() { return jobs_; }
  state::ReceiveTable& received() { return received_; }
  state::FileIndex& file_index() { return file_index_; }
  state::DirectoryTable& directories() { return directories_; }
  devices::LineSimulator& lines() { return lines_; }
  devices::Clock& clock() { return clock_; }
  // Lets the lines look at the queue now (runs them at once on a manual clock).
  void kick_lines();
  std::condition_variable lines_wake;
  // The number the next received image gets (R0000001.TIF ...), skipping names in use.
  state::ServerPath next_image_name();

  // Removes a file of the queue folder that no stored job or received fax names any more (and
  // none but `except_job` when given). Other files are never removed this way.
  void remove_queue_file_if_unused(const std::string& wire_name, u16 except_job = 0);
  // A job being built is thrown away: its id is free again and its uploads that nothing else
  // names are removed.
  void discard_job(const state::Job& job);
  // Files named by jobs being built on any connection: they are not removed as unused uploads.
  void hold_building_file(const std::string& key) { ++building_files_[key]; }
  void release_building_files(const state::Job& job);
  // A connection ends: the files it uploaded into the queue folder that no job took are removed.
  void remove_untaken_uploads(const std::vector<state::ServerPath>& uploads);
  // Called by the lines when a job has no waiting destination left: files to be deleted when
  // done are removed.
  void job_done(const state::Job& job);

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
  state::PasswordGate passwords_;
  std::map<u32, int> bound_;  // user id -> system connections logged on as it
  std::set<u16> sessions_;
  u16 last_session_ = 0;
  std::atomic<u64> upload_counter_{0};
  std::atomic<u64> link_counter_{0};
  struct SystemLink {
    pid_t pid = 0;
    std::optional<u32> user;  // logged on there
    int paired = 0;           // faxbios connections paired with it
  };
  std::map<u64, SystemLink> system_links_;
  std::map<std::string, int> building_files_;
  state::JobTable jobs_;
  state::ReceiveTable received_;
  state::FileIndex file_index_;
  state::DirectoryTable directories_;
  devices::Clock clock_;
  devices::LineSimulator lines_;
  u32 next_image_number_ = 1;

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

struct DirectoryHandle {
  std::string key;  // DirectoryTable::key of its base name
  u64 generation = 0;
  bool update = false;
};

struct FolderHandle {
  bool send = true;
  std::vector<u16> ids;  // job or event ids in folder order, as the folder was when opened
};

struct BuildingJob {
  u16 session = 0;  // the session that created it; closing that session discards it
  state::Job job;
};

struct Connection {
  // A system connection gets a link id of its own when it is given none; link is the system
  // connection a faxbios connection belongs to (0: none).
  // number: the accept order (0: a fresh one); peer_pid: the client process (0: unknown, which a
  // faxbios connection is never paired for).
  Connection(Core& core, link::Channel channel, u64 number = 0, pid_t peer_pid = 0);
  // Logs the account off, closes its sessions, files and directories, discards unfinished uploads
  // and the jobs it was building.
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Core& core;
  const link::Channel channel;
  const u64 number;
  const pid_t peer_pid;
  // System: its own number. Faxbios: the system connection it is paired with (0: not yet).
  u64 link = 0;

  // System channel: the account that logged on through this connection, and the names
  // SYS_FIND_FILE found for its last enumeration.
  std::optional<u32> user;
  std::vector<std::string> found_files;
  // Faxbios channel: sessions opened here and the files, directories, folders and jobs being
  // built that belong to it.
  std::set<u16> sessions;
  std::map<u32, OpenFile> files;
  u32 last_handle = 0;
  std::vector<state::ServerPath> uploads;  // files written here into the queue folder
  std::map<u16, DirectoryHandle> directories;
  u16 last_directory_handle = 0;
  std::map<u16, FolderHandle> folders;
  u16 last_folder_handle = 0;
  std::map<u16, BuildingJob> building;

  // Closes a file; for a written one, moves it into place. A ServerStatus.
  u16 close_file(u32 handle, bool keep);
  // Discards the jobs being built in a session (every session when 0). mu held.
  void discard_jobs(u16 session);
};

inline constexpr size_t kMaxSessionsPerConnection = 16;
inline constexpr size_t kMaxFilesPerConnection = 32;
inline constexpr size_t kMaxHandlesPerConnection = 32;  // directory and folder handles, each
inline constexpr size_t kMaxJobsPerConnection = 16;     // jobs being built

}  // namespace brivon::emulator
