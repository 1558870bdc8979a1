// SYS_ENUM_USERS, SYS_CREATE_USER, SYS_DELETE_USER, SYS_GET/PUT_DEFAULT_RIGHTS,
// SYS_GET/PUT_ROUTING: the account administration. Administrators only, but for the account list,
// which holders of "Route In-bound Faxes" read too (they pick who a fax goes to).
#include "brivon/records/admin.h"
#include "handlers/admin_access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

using namespace link;

// A fresh account's routing profile, as the server keeps it until one is written.
state::Bytes default_routing(u32 user_id) {
  // The record starts as all zeros at the full message size, so a field not set below reads as
  // zero.
  state::Bytes r(sys_size(SYS_GET_ROUTING), 0);
  put(r, RoutingRec::user_id, user_id);
  put(r, RoutingRec::flags, kRoutingNewAccount);
  put(r, RoutingRec::gateway_id, kNoGateway);
  return r;
}

}  // namespace

// Walks the accounts one call at a time: the caller sends the last user id it got as the cursor
// and receives the next higher one. With ids 3 and 7 stored, cursor 3 yields 7, and cursor 7
// yields kStatusNotFound. The cursor is an id and not a position, so an account deleted between
// two calls does not make the walk skip another.
u32 sys_enum_users(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  if (!has_right(*me, kRightRoute)) return kStatusAccessDenied;
  const u32 cursor = get(r, EnumUsersRec::cursor);
  const auto& accounts = core.store().model().accounts.by_id;
  const auto next = accounts.upper_bound(cursor);
  // Cleared before the end test, so the reply that ends the walk carries no leftover request bytes
  // from offset 20 on.
  std::fill(r.begin() + 20, r.end(), 0);
  if (next == accounts.end()) return kStatusNotFound;
  put(r, EnumUsersRec::user_id, next->first);
  put_text(r, EnumUsersRec::user.at, EnumUsersRec::user.width, next->second.user);
  put_text(r, EnumUsersRec::full_name.at, EnumUsersRec::full_name.width, next->second.full_name);
  return kStatusOk;
}

// Works in two locked stages with the password hash between them. The first check refuses a bad
// request before the slow hashing starts; the second protects the commit against changes made
// meanwhile.
u32 sys_create_user(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  const u32 rights = get(r, CreateUserRec::rights);
  const std::string user = get_text(r, CreateUserRec::user.at, CreateUserRec::user.width);
  const std::string full_name = get_text(r, CreateUserRec::full_name.at, CreateUserRec::full_name.width);
  const std::string password = wire_text(r, CreateUserRec::password);
  const std::string router_id = get_text(r, CreateUserRec::router_id.at, CreateUserRec::router_id.width);
  // The password is already copied out; blanking the field keeps it from going back in the reply.
  put_wire(r, CreateUserRec::password, "");
  // Stays 0 on every failure, because the real id is written only after the commit.
  put(r, CreateUserRec::new_user_id, 0);
  auto check = [&]() -> u32 {
    if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
    if (user.empty() || password.empty()) return kStatusBadRequest;
    for (const Text f : {CreateUserRec::user, CreateUserRec::full_name, CreateUserRec::password, CreateUserRec::router_id})
      if (!terminated(r, f)) return kStatusBadRequest;
    if (core.store().model().accounts.find_by_name(user)) return kStatusNameInUse;
    return kStatusOk;
  };
  {
    std::lock_guard lock(core.mu);
    if (const u32 s = check(); s != kStatusOk) return s;
  }
  auto hash = core.passwords().hash(password);  // slow on purpose: not under the lock
  if (!hash) return kStatusIoError;
  std::lock_guard lock(core.mu);
  // The mutex was free during the hashing, so another call may have taken the name or removed the
  // caller's account by now.
  if (const u32 s = check(); s != kStatusOk) return s;
  state::Model next = core.store().model();
  // The counter is raised in the copied model, so it reaches the store in the same commit as the
  // account that uses the id.
  const u32 id = next.counters.next_user_id++;
  next.accounts.by_id[id] = state::Account{id, rights, user, full_name, std::move(*hash), router_id, ""};
  if (const u32 s = commit(core, std::move(next)); s != kStatusOk) return s;
  put(r, CreateUserRec::new_user_id, id);
  core.log("account created: " + user);
  return kStatusOk;
}

u32 sys_delete_user(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 id = get(call.record, DeleteRec::key);
  if (!core.store().model().accounts.find(id)) return kStatusNotFound;
  // An administrator cannot lock the server out by removing the account in use.
  if (call.conn.user && *call.conn.user == id) return kStatusInUse;
  state::Model next = core.store().model();
  next.accounts.by_id.erase(id);
  // The routing profile goes with the account, and the loop below sets CSI routes that named it to
  // user 0, so neither keeps pointing at a deleted id.
  next.admin.routing.erase(id);
  for (auto& [rid, route] : next.admin.csi_routes)
    if (route.user == id) route.user = 0;
  return commit(core, std::move(next));
}

u32 sys_get_default_rights(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  put(call.record, DefaultRightsRec::rights, core.store().model().admin.default_rights);
  return kStatusOk;
}

// Replaces the whole rights value. To change a single right, a caller has to read the value first
// and send the other bits back with it.
u32 sys_put_default_rights(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  state::Model next = core.store().model();
  next.admin.default_rights = get(call.record, DefaultRightsRec::rights);
  return commit(core, std::move(next));
}

// Every existing account gets an answer: without a stored profile the default one is built for
// this reply and not saved.
u32 sys_get_routing(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 id = get(r, RoutingRec::user_id);
  const state::Model& model = core.store().model();
  const state::Account* a = model.accounts.find(id);
  if (!a) return kStatusNotFound;
  const auto it = model.admin.routing.find(id);
  copy_body(it != model.admin.routing.end() ? it->second : default_routing(id), r);
  // Written after the body so that the account's router id wins. sys_create_user sets it on the
  // account and makes no profile, so the default body would lack it.
  put_text(r, RoutingRec::router_id.at, RoutingRec::router_id.width, a->router_id);
  return kStatusOk;
}

u32 sys_put_routing(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 id = get(r, RoutingRec::user_id);
  if (!core.store().model().accounts.find(id)) return kStatusNotFound;
  for (const Text f : {RoutingRec::router_id, RoutingRec::print_path, RoutingRec::mail_address, RoutingRec::forward_number})
    if (!terminated(r, f)) return kStatusBadRequest;
  if (wire_text(r, RoutingRec::forward_number).size() > kMaxForwardNumber) return kStatusBadRequest;
  // The profile and the account's router id change in one copy and one commit, so they cannot be
  // stored apart.
  state::Model next = core.store().model();
  state::Bytes stored(r.begin(), r.end());
  // The first 12 bytes are cleared so that nothing from the start of this request stays in the
  // stored profile.
  std::fill(stored.begin(), stored.begin() + 12, 0);
  next.admin.routing[id] = std::move(stored);
  // The router id is the account's; the profile carries it.
  next.accounts.find(id)->router_id = get_text(r, RoutingRec::router_id.at, RoutingRec::router_id.width);
  return commit(core, std::move(next));
}

}  // namespace brivon::emulator::handlers
