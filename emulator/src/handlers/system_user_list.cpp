// SYS_ENUM_USERS: the account list the route dialog and the command line pick a user from. It
// names accounts only (id, user name, full name), and only to those who may route a fax to one:
// administrators and holders of "Route In-bound Faxes".
#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/event_lookups.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {

u32 sys_enum_users(SysCall& call) {
  using R = link::UserListRec;
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (!call.conn.user || !core.logged_on(*call.conn.user)) return kStatusNotLoggedOn;
  const state::Account* me = core.account(*call.conn.user);
  if (!me) return kStatusNotLoggedOn;
  if (!has_right(*me, link::kRightRoute)) return kStatusAccessDenied;
  const auto& accounts = core.store().model().accounts.by_id;
  auto next = accounts.upper_bound(link::get(r, R::after));
  if (next == accounts.end()) return kStatusNotFound;
  link::put(r, R::user_id, next->second.id);
  put_text(r, R::user.at, R::user.width, next->second.user);
  put_text(r, R::full_name.at, R::full_name.width, next->second.full_name);
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
