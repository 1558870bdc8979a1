// SYS_LOGON, SYS_GET_USER, SYS_PUT_USER: accounts and the connection's logon.
#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

using link::LogonRec;
using link::UserRec;

std::string text(std::span<const u8> r, link::Text f) { return get_text(r, f.at, f.width); }
std::string raw(std::span<const u8> r, link::Text f) { return get_raw_text(r, f.at, f.width); }
void clear(std::span<u8> r, link::Text f) { put_raw_text(r, f.at, f.width, ""); }

// The account this system connection acts for (core.mu held); null when not logged on.
const state::Account* acting_account(Connection& conn) {
  if (!conn.user || !conn.core.logged_on(*conn.user)) return nullptr;
  return conn.core.store().model().accounts.find(*conn.user);
}

}  // namespace

u32 sys_logon(SysCall& call) {
  Core& core = call.conn.core;
  const std::string user = text(call.record, LogonRec::user);
  const std::string password = raw(call.record, LogonRec::password);
  clear(call.record, LogonRec::password);  // the reply never carries the password back
  link::put(call.record, LogonRec::user_id, 0);
  link::put(call.record, LogonRec::rights, 0);

  std::string hash;
  u32 id = 0;
  {
    std::lock_guard lock(core.mu);
    // A new logon ends the one before it, whatever its outcome.
    if (call.conn.user) core.unbind_user(*call.conn.user);
    call.conn.user.reset();
    core.set_link_user(call.conn.link, std::nullopt);
    if (const state::Account* a = core.store().model().accounts.find_by_name(user)) {
      hash = a->password_hash;
      id = a->id;
    }
  }
  const bool good = core.passwords().verify(id ? hash : core.dummy_hash(), password) && id != 0;
  if (!good) {
    core.log("logon refused: " + user);
    return kStatusBadLogon;
  }
  std::lock_guard lock(core.mu);
  const state::Account* a = core.store().model().accounts.find(id);
  if (!a) return kStatusBadLogon;
  // Disabled is told only to whoever knows the password.
  if (a->rights & link::kRightLogonDisabled) return kStatusAccountDisabled;
  core.bind_user(id);
  call.conn.user = id;
  core.set_link_user(call.conn.link, id);
  link::put(call.record, LogonRec::user_id, id);
  link::put(call.record, LogonRec::rights, a->rights);
  return kStatusOk;
}

u32 sys_get_user(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = acting_account(call.conn);
  if (!me) return kStatusNotLoggedOn;
  const u32 id = link::get(call.record, UserRec::user_id);
  if (!is_admin(*me) && id != me->id) return kStatusAccessDenied;
  const state::Account* a = core.store().model().accounts.find(id);
  if (!a) return kStatusNotFound;
  auto r = call.record;
  link::put(r, UserRec::rights, a->rights);
  put_text(r, UserRec::user.at, UserRec::user.width, a->user);
  put_text(r, UserRec::full_name.at, UserRec::full_name.width, a->full_name);
  clear(r, UserRec::password);  // stored as a hash only; never sent
  put_text(r, UserRec::router_id.at, UserRec::router_id.width, a->router_id);
  put_raw_text(r, UserRec::default_directory.at, UserRec::default_directory.width, a->default_directory);
  return kStatusOk;
}

// A user's id by name. A logged-on connection only learns the id. One that has not logged on
// is refused unless it may act for that account without a logon (access.h); then it acts for the
// account from now on, as after a logon.
u32 sys_find_user(SysCall& call) {
  Core& core = call.conn.core;
  const std::string user = text(call.record, link::FindUserRec::user);
  link::put(call.record, link::FindUserRec::user_id, 0);
  std::lock_guard lock(core.mu);
  const state::Account* a = core.store().model().accounts.find_by_name(user);
  if (acting_account(call.conn)) {
    if (!a) return kStatusNotFound;
    link::put(call.record, link::FindUserRec::user_id, a->id);
    return kStatusOk;
  }
  if (!a || !may_act_without_logon(core, call.conn.peer_uid, *a)) {
    core.log("SYS_FIND_USER refused without logon: " + user);
    // Only a trusted spooler learns that a name is unknown; nobody else learns which names exist.
    return !a && is_trusted_spooler(core, call.conn.peer_uid) ? kStatusNotFound : kStatusAccessDenied;
  }
  if (a->rights & link::kRightLogonDisabled) return kStatusAccountDisabled;
  if (call.conn.user) core.unbind_user(*call.conn.user);
  core.bind_user(a->id);
  call.conn.user = a->id;
  core.set_link_user(call.conn.link, a->id);
  link::put(call.record, link::FindUserRec::user_id, a->id);
  return kStatusOk;
}

u32 sys_put_user(SysCall& call) {
  Core& core = call.conn.core;
  const u32 id = link::get(call.record, UserRec::user_id);
  const u32 rights = link::get(call.record, UserRec::rights);
  const std::string user = text(call.record, UserRec::user);
  const std::string full_name = text(call.record, UserRec::full_name);
  const std::string password = raw(call.record, UserRec::password);
  const std::string router_id = text(call.record, UserRec::router_id);
  const std::string directory = raw(call.record, UserRec::default_directory);
  clear(call.record, UserRec::password);

  // Who may write what (core.mu held). Administrators may change anything; others only their
  // own record, never its rights or logon name, and the password only with the right to.
  auto check = [&]() -> u32 {
    const state::Account* me = acting_account(call.conn);
    if (!me) return kStatusNotLoggedOn;
    if (!is_admin(*me) && id != me->id) return kStatusAccessDenied;
    const state::Account* a = core.store().model().accounts.find(id);
    if (!a) return kStatusNotFound;
    if (!is_admin(*me)) {
      if (rights != a->rights || user != a->user) return kStatusAccessDenied;
      if (!password.empty() && !(me->rights & link::kRightChangePassword)) return kStatusAccessDenied;
    }
    if (user.empty()) return kStatusBadRequest;
    const state::Account* other = core.store().model().accounts.find_by_name(user);
    if (other && other->id != id) return kStatusNameInUse;
    return kStatusOk;
  };
  {
    std::lock_guard lock(core.mu);
    if (const u32 s = check(); s != kStatusOk) return s;
  }
  // Hashing is slow on purpose; the lock is not held meanwhile, so everything is checked again.
  std::string hash;
  if (!password.empty()) {
    auto h = core.passwords().hash(password);
    if (!h) return kStatusIoError;
    hash = std::move(*h);
  }
  std::lock_guard lock(core.mu);
  if (const u32 s = check(); s != kStatusOk) return s;
  state::Model next = core.store().model();
  state::Account& a = *next.accounts.find(id);
  a.rights = rights;
  a.user = user;
  a.full_name = full_name;
  if (!hash.empty()) a.password_hash = std::move(hash);
  a.router_id = router_id;
  a.default_directory = directory;
  if (auto ok = core.store().commit(std::move(next)); !ok) {
    core.log(ok.error().text());
    return kStatusIoError;
  }
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
