/*
 * Holds the state that all connections share and the life of a single connection: its logon, open
 * files, sessions and jobs still being built. A request on either channel is resolved to an
 * account through account_for, which ties a faxbios connection to a system connection's logon.
 * Files in the queue folder are kept or deleted by what the file index and the building counts say
 * about them. The Core methods here do not take mu themselves; callers such as ~Connection hold
 * it, while the fault plan and the log have their own mutexes.
 */
#include "core.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <tuple>

#include "brivon/emulator/status_codes.h"
#include "brivon/records/link.h"
#include "handlers/handlers.h"
#include "state/passwords.h"

namespace brivon::emulator {

// The folder paths are built from store_ and files_ because the parameters are already moved from
// by then. Members initialise in declaration order, so these two must stay declared ahead of the
// members that use them.
Core::Core(std::unique_ptr<state::Store> store, state::FileArea files, LogSink log, CoreOptions options)
    : store_(std::move(store)),
      files_(std::move(files)),
      passwords_(options.password_cost, options.concurrent_hashes),
      jobs_(store_->data_dir() + "/jobs"),
      received_(store_->data_dir() + "/received"),
      directories_(files_.files_dir() + "/PHONE"),
      clock_(options.manual_clock_ms),
      lines_(*this, std::move(options.lines)),
      log_(std::move(log)) {}

// Returns the first failure and skips the later steps. The file index has to be filled before
// requests are served, since a queue file it does not name counts as unused and can be unlinked.
Status Core::load_tables() {
  if (auto ok = jobs_.load(); !ok) return ok;
  if (auto ok = received_.load(); !ok) return ok;
  for (const auto& [id, job] : jobs_.jobs()) {
    file_index_.add_job(job);
    lines_.enqueue(job);
  }
  for (const auto& [id, fax] : received_.faxes()) file_index_.add_fax(fax);
  return handlers::apply_device_records(*this);
}

void Core::add_system_link(u64 link, pid_t pid) { system_links_[link].pid = pid; }

void Core::remove_system_link(u64 link) { system_links_.erase(link); }

void Core::set_link_user(u64 link, std::optional<u32> user) { system_links_[link].user = user; }

const state::Account* Core::account_for(Connection& conn) {
  std::optional<u32> uid;
  if (conn.channel == link::Channel::System) {
    uid = conn.user;
  } else {
    // The choice is made once and kept in conn.link. If that logon later ends, the connection gets
    // no account rather than moving to another user's link.
    if (conn.link == 0 && conn.peer_pid > 0) {
      // A system connection of the same process with somebody logged on: one no other faxbios
      // connection took first, then the newest accepted before this one, else the oldest after
      // it (the client opened it first, the server took the two in the other order).
      auto rank = [&](u64 number, const SystemLink& l) {
        // The greatest tuple wins. With conn.number 10 and unpaired links 4, 8, 12 and 15, link 8
        // is chosen; with only 12 and 15 left, the complement makes the smaller number rank
        // higher, so 12 is.
        return std::tuple(l.paired == 0, number < conn.number, number < conn.number ? number : ~number);
      };
      auto best = system_links_.end();
      for (auto it = system_links_.begin(); it != system_links_.end(); ++it) {
        const SystemLink& l = it->second;
        if (l.pid != conn.peer_pid || !l.user || !logged_on(*l.user)) continue;
        if (best == system_links_.end() || rank(it->first, l) > rank(best->first, best->second)) best = it;
      }
      if (best != system_links_.end()) {
        conn.link = best->first;
        ++best->second.paired;
      }
    }
    if (auto it = system_links_.find(conn.link); conn.link != 0 && it != system_links_.end()) uid = it->second.user;
  }
  if (!uid || !logged_on(*uid)) return nullptr;
  return account(*uid);
}

// Gives back the count that account_for added, so the system link ranks as free again. The check
// for a positive count covers a link that was set directly and never paired.
void Core::unpair(const Connection& conn) {
  if (conn.channel != link::Channel::Faxbios || conn.link == 0) return;
  if (auto it = system_links_.find(conn.link); it != system_links_.end() && it->second.paired > 0) --it->second.paired;
}

void Core::kick_lines() {
  if (clock_.manual()) {
    lines_.run_until(clock_.now_ms());
  } else {
    lines_wake.notify_all();
  }
}

// The name is not reserved on disk, but the counter has moved on, so a second call before the
// first image is written still yields a different name. The modulo keeps the number at seven
// digits.
state::ServerPath Core::next_image_name() {
  for (;;) {
    char name[16];
    std::snprintf(name, sizeof name, "R%07u.TIF", unsigned(next_image_number_ % 10000000));
    ++next_image_number_;
    state::ServerPath path{"DATA", std::string(state::kQueueFolder), name};
    if (!files_.file_exists(path)) return path;
  }
}

// A file stays while any job or fax refers to it. job_done passes its own job as except_job
// because that job is still indexed; 0 makes no exception.
void Core::remove_queue_file_if_unused(const std::string& wire_name, u16 except_job) {
  auto path = state::parse_server_path(wire_name);
  if (!path || !state::in_queue_folder(*path)) return;
  if (const auto* refs = file_index_.refs(state::FileIndex::key(*path))) {
    const bool only_except = refs->faxes.empty() && refs->jobs.size() == 1 && refs->jobs[0] == except_job;
    if (except_job == 0 || !only_except) return;
  }
  if (auto host = files_.find_file(*path)) ::unlink(host->c_str());
}

void Core::release_building_files(const state::Job& job) {
  for (const auto& f : job.files) {
    auto it = building_files_.find(state::FileIndex::key(f.server_name()));
    if (it != building_files_.end() && --it->second <= 0) building_files_.erase(it);
  }
}

void Core::remove_untaken_uploads(const std::vector<state::ServerPath>& uploads) {
  for (const auto& path : uploads) {
    const std::string key = state::FileIndex::key(path);
    if (!state::in_queue_folder(path) || file_index_.refs(key) || building_files_.contains(key)) continue;
    if (auto host = files_.find_file(path)) ::unlink(host->c_str());
    file_index_.forget_upload(key);
  }
}

void Core::discard_job(const state::Job& job) {
  jobs_.release_id(job.id);
  release_building_files(job);
  for (const auto& f : job.files) {
    // Only what this job's owner uploaded goes; files of other jobs or faxes stay.
    const auto uploader = file_index_.uploader(state::FileIndex::key(f.server_name()));
    if (uploader && *uploader == job.owner) remove_queue_file_if_unused(f.server_name());
  }
}

void Core::job_done(const state::Job& job) {
  for (const auto& f : job.files)
    if (f.disposition() == 2) remove_queue_file_if_unused(f.server_name(), job.id);
}

void Core::bind_user(u32 user_id) { ++bound_[user_id]; }

void Core::unbind_user(u32 user_id) {
  auto it = bound_.find(user_id);
  if (it != bound_.end() && --it->second <= 0) bound_.erase(it);
}

// Rights are read from the model on each call, so disabling an account takes effect on connections
// that are already logged on.
bool Core::logged_on(u32 user_id) const {
  if (user_id == 0 || !bound_.contains(user_id)) return false;
  const state::Account* a = store_->model().accounts.find(user_id);
  return a && !(a->rights & link::kRightLogonDisabled);
}

// Id 0 is skipped, as discard_jobs reads it as every session. The 65535 tries visit each id from 1
// to 65535 once, so nullopt means all are open.
std::optional<u16> Core::open_session() {
  for (u32 tries = 0; tries < 0xFFFF; ++tries) {
    last_session_ = u16(last_session_ + 1);
    if (last_session_ == 0) last_session_ = 1;
    if (sessions_.insert(last_session_).second) return last_session_;
  }
  return std::nullopt;
}

void Core::close_session(u16 id) { sessions_.erase(id); }

const std::string& Core::dummy_hash() {
  std::call_once(dummy_once_, [this] {
    auto h = passwords_.hash("\x01 no account has this password");
    if (h) dummy_hash_ = *h;
  });
  return dummy_hash_;
}

void Core::set_faults(FaultPlan plan) {
  std::lock_guard lock(fault_mu_);
  faults_ = std::move(plan);
  fault_seen_.assign(faults_.rules().size(), 0);
}

// Every matching rule counts the request, even when an earlier rule already supplied the fault.
// With after=2 the first two requests leave the count at 1 and 2, and the third reaches 3 and is
// hit. The count stops at its maximum so that it cannot wrap and let requests pass again.
std::optional<FaultRule> Core::fault_for(link::Channel channel, u32 id) {
  std::lock_guard lock(fault_mu_);
  std::optional<FaultRule> hit;
  const auto& rules = faults_.rules();
  for (size_t i = 0; i < rules.size(); ++i) {
    if (rules[i].channel != channel || rules[i].id != id) continue;
    if (fault_seen_[i] < 0xFFFFFFFFu) ++fault_seen_[i];
    if (!hit && fault_seen_[i] > rules[i].after) hit = rules[i];
  }
  return hit;
}

void Core::log(std::string_view line) {
  std::lock_guard lock(log_mu_);
  if (log_) {
    log_(line);
  } else {
    std::cerr << "brivon-emulator: " << line << '\n';
  }
}

// The handle is gone whatever the result, so a failed close cannot be retried. Written data sits
// in temp_path until the rename, and every failure path unlinks it.
u16 Connection::close_file(u32 handle, bool keep) {
  auto it = files.find(handle);
  if (it == files.end()) return kStatusBadHandle;
  OpenFile f = std::move(it->second);
  files.erase(it);
  if (!f.writing) {
    ::close(f.fd);
    return kStatusOk;
  }
  // Flushing before the rename keeps the target name from pointing at data that never reached the
  // disk.
  const bool flushed = ::fsync(f.fd) == 0;
  const bool closed = ::close(f.fd) == 0;
  if (!keep || !flushed || !closed) {
    ::unlink(f.temp_path.c_str());
    return keep ? kStatusIoError : kStatusOk;
  }
  // One lock spans the reference check, the rename and the uploader entry, so no job or fax can
  // start to name the target in between.
  std::lock_guard lock(core.mu);
  // A job or fax may have come to name the file since it was opened; it is not replaced then.
  if (core.file_index().refs(state::FileIndex::key(f.target))) {
    ::unlink(f.temp_path.c_str());
    return kStatusAccessDenied;
  }
  auto host = core.files().place_file(f.target);
  if (!host) {
    ::unlink(f.temp_path.c_str());
    return u16(host.error().code);
  }
  if (::rename(f.temp_path.c_str(), host->c_str()) != 0) {
    ::unlink(f.temp_path.c_str());
    return kStatusIoError;
  }
  core.file_index().set_uploader(state::FileIndex::key(f.target), f.owner);
  if (state::in_queue_folder(f.target)) uploads.push_back(f.target);
  return kStatusOk;
}

Connection::Connection(Core& core, link::Channel channel, u64 number, pid_t peer_pid)
    : core(core), channel(channel), number(number ? number : core.new_link_id()), peer_pid(peer_pid) {
  if (channel == link::Channel::System) {
    // The parameter hides the member and may be 0, so the member with the assigned number is used.
    link = this->number;
    std::lock_guard lock(core.mu);
    core.add_system_link(link, peer_pid);
  }
}

void Connection::discard_jobs(u16 session) {
  for (auto it = building.begin(); it != building.end();) {
    if (session != 0 && it->second.session != session) {
      ++it;
      continue;
    }
    core.discard_job(it->second.job);
    it = building.erase(it);
  }
}

Connection::~Connection() {
  while (!files.empty()) close_file(files.begin()->first, false);
  std::lock_guard lock(core.mu);
  if (user) core.unbind_user(*user);
  if (channel == link::Channel::System) core.remove_system_link(link);
  core.unpair(*this);
  for (u16 s : sessions) core.close_session(s);
  // Dropping the unfinished jobs first releases their building counts, which would otherwise make
  // remove_untaken_uploads keep this connection's files.
  discard_jobs(0);
  core.remove_untaken_uploads(uploads);
  for (const auto& [handle, d] : directories)
    if (d.update) core.directories().unlock(d.key, this);
}

}  // namespace brivon::emulator
