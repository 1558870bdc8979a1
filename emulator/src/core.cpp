#include "core.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "brivon/emulator/status_codes.h"
#include "brivon/link/records.h"
#include "state/passwords.h"

namespace brivon::emulator {

Core::Core(std::unique_ptr<state::Store> store, state::FileArea files, PasswordHashing hashing, LogSink log)
    : store_(std::move(store)), files_(std::move(files)), hashing_(hashing), log_(std::move(log)) {}

void Core::bind_user(u32 user_id) { ++bound_[user_id]; }

void Core::unbind_user(u32 user_id) {
  auto it = bound_.find(user_id);
  if (it != bound_.end() && --it->second <= 0) bound_.erase(it);
}

bool Core::logged_on(u32 user_id) const {
  if (user_id == 0 || !bound_.contains(user_id)) return false;
  const state::Account* a = store_->model().accounts.find(user_id);
  return a && !(a->rights & link::kRightLogonDisabled);
}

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
    auto h = state::hash_password("\x01 no account has this password", hashing_);
    if (h) dummy_hash_ = *h;
  });
  return dummy_hash_;
}

void Core::set_faults(FaultPlan plan) {
  std::lock_guard lock(fault_mu_);
  faults_ = std::move(plan);
  fault_seen_.assign(faults_.rules().size(), 0);
}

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

u16 Connection::close_file(u32 handle, bool keep) {
  auto it = files.find(handle);
  if (it == files.end()) return kStatusBadHandle;
  OpenFile f = std::move(it->second);
  files.erase(it);
  if (!f.writing) {
    ::close(f.fd);
    return kStatusOk;
  }
  const bool flushed = ::fsync(f.fd) == 0;
  const bool closed = ::close(f.fd) == 0;
  if (!keep || !flushed || !closed) {
    ::unlink(f.temp_path.c_str());
    return keep ? kStatusIoError : kStatusOk;
  }
  std::lock_guard lock(core.mu);
  auto host = core.files().place_file(f.target);
  if (!host) {
    ::unlink(f.temp_path.c_str());
    return u16(host.error().code);
  }
  if (::rename(f.temp_path.c_str(), host->c_str()) != 0) {
    ::unlink(f.temp_path.c_str());
    return kStatusIoError;
  }
  return kStatusOk;
}

Connection::~Connection() {
  while (!files.empty()) close_file(files.begin()->first, false);
  std::lock_guard lock(core.mu);
  if (user) core.unbind_user(*user);
  for (u16 s : sessions) core.close_session(s);
}

}  // namespace brivon::emulator
