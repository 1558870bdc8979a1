// Accounts, routing profiles, default rights and CSI routes.
#include <algorithm>

#include "brivon/admin/admin.h"
#include "brivon/link/session.h"
#include "wire.h"

namespace brivon::admin {

using namespace link;

const u32 kAccessRights[11] = {kRightAdministrator, kRightSchedule,  kRightSchedulePriority, kRightDelete,
                               kRightCancel,        kRightMonitor,   kRightRoute,            kRightForward,
                               kRightReporting,     kRightManageShared, kRightSetCoverPage};

namespace {

// Orders names without regard to case, then by raw bytes when they differ in case alone. "Bob" and
// "bob" tie on the lowered text, and "Bob" comes first because 'B' is the smaller byte. The second
// step gives names that differ in case a fixed order.
bool name_less(const std::string& a, const std::string& b) {
  const std::string la = to_lower_ascii(a), lb = to_lower_ascii(b);
  return la != lb ? la < lb : a < b;
}

// Strips spaces at both ends; tabs and other white space stay. The result is a view into the
// caller's text, so it must not outlive that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

// Walks the accounts by cursor: the user id of each reply goes into the next request, starting
// from 0. The number of requests is bounded by kMaxListing, and progress hears the running count
// after each account is stored. The names are sorted at the end, so progress follows the server's
// order and not the final one.
Outcome<std::vector<Account>> list_accounts(Link& link, const std::function<void(size_t)>& progress) {
  std::vector<Account> out;
  u32 cursor = 0;
  for (u32 n = 0; n < wire::kMaxListing; ++n) {
    auto r = wire::sys_record(SYS_ENUM_USERS);
    put(r, EnumUsersRec::cursor, cursor);
    put(r, EnumUsersRec::kind, kEnumUsersKind);
    // An empty result means the record holds an account. A result that is set ends the loop: a
    // failed one is the caller's error and discards what was read, a good one is the normal end of
    // the listing.
    if (auto end = wire::listing_end(link, link.sys_request(r, SYS_ENUM_USERS), SYS_ENUM_USERS)) {
      if (!*end) return end->error();
      break;
    }
    Account a{get(r, EnumUsersRec::user_id), wire::text(r, EnumUsersRec::user), wire::text(r, EnumUsersRec::full_name)};
    // A cursor that does not move would list the same account for ever.
    if (n > 0 && a.user_id == cursor) break;
    cursor = a.user_id;
    out.push_back(std::move(a));
    if (progress) progress(out.size());
  }
  std::stable_sort(out.begin(), out.end(), [](const Account& a, const Account& b) { return name_less(a.user_name, b.user_name); });
  return out;
}

// Reads the whole listing and takes the first match, ignoring case, in the order list_accounts
// sorted it. A name that is not there is a successful outcome with an empty optional, so callers
// must test both the outcome and the optional.
Outcome<std::optional<Account>> find_account(Link& link, std::string_view user_name) {
  auto all = list_accounts(link);
  if (!all) return all.error();
  for (Account& a : *all)
    if (equals_ignore_case(a.user_name, user_name)) return std::optional<Account>(std::move(a));
  return std::optional<Account>();
}

// Decodes the fields the admin code edits and keeps the whole reply in record, which write_user
// later uses as its base. The password is not copied into the profile's own field.
Outcome<UserProfile> read_user(Link& link, u32 user_id) {
  auto r = wire::sys_record(SYS_GET_USER);
  put(r, UserRec::user_id, user_id);
  if (auto o = wire::read_without_password(link, r, SYS_GET_USER, UserRec::password); !o) return o.error();
  UserProfile p;
  p.user_id = get(r, UserRec::user_id);
  p.rights = get(r, UserRec::rights);
  p.user_name = wire::text(r, UserRec::user);
  p.full_name = wire::text(r, UserRec::full_name);
  p.router_id = wire::text(r, UserRec::router_id);
  // The move comes last because the lines above still read from r.
  p.record = std::move(r);
  return p;
}

namespace {
// Starts from the record as it was read and overlays the edited fields, so bytes that have no
// field in UserProfile go back as they came. A new profile field needs a line both here and in
// read_user, or an edit to it is lost.
std::vector<u8> user_bytes(const UserProfile& p) {
  std::vector<u8> r = p.record;
  put(r, UserRec::user_id, p.user_id);
  put(r, UserRec::rights, p.rights);
  wire::put(r, UserRec::user, p.user_name);
  wire::put(r, UserRec::full_name, p.full_name);
  wire::put(r, UserRec::password, p.password);
  wire::put(r, UserRec::router_id, p.router_id);
  return r;
}
}  // namespace

LinkStatus write_user(Link& link, const UserProfile& profile) {
  // A profile that was not read has no base record to overlay, and a record of another size does
  // not fit the request; both are refused before anything is sent.
  if (!profile.loaded() || profile.record.size() != sys_size(SYS_PUT_USER)) return wire::not_read("the user record");
  auto r = user_bytes(profile);
  auto o = wire::sys(link, r, SYS_PUT_USER);
  // The buffer holds the password, so it is wiped whether or not the request succeeded. The result
  // is already in o by then.
  wipe(r);
  return o;
}

// Works like read_user: the named fields are decoded and the full reply is kept for write_routing
// to build on.
Outcome<RoutingProfile> read_routing(Link& link, u32 user_id) {
  auto r = wire::sys_record(SYS_GET_ROUTING);
  put(r, RoutingRec::user_id, user_id);
  if (auto o = wire::sys(link, r, SYS_GET_ROUTING); !o) return o.error();
  RoutingProfile p;
  p.user_id = get(r, RoutingRec::user_id);
  p.router_id = wire::text(r, RoutingRec::router_id);
  p.flags = get(r, RoutingRec::flags);
  p.print_driver = get(r, RoutingRec::print_driver);
  p.print_form = get(r, RoutingRec::print_form);
  p.print_quality = get(r, RoutingRec::print_quality);
  p.print_path = wire::text(r, RoutingRec::print_path);
  // The wire field is unsigned and the profile's is signed. routing_bytes casts it back, so -1
  // travels as 0xFFFFFFFF and is read as -1 again.
  p.gateway_id = i32(get(r, RoutingRec::gateway_id));
  p.mail_address = wire::text(r, RoutingRec::mail_address);
  p.image_format = get(r, RoutingRec::image_format);
  p.text_format = get(r, RoutingRec::text_format);
  p.forward_number = wire::text(r, RoutingRec::forward_number);
  p.record = std::move(r);
  return p;
}

namespace {
// A loaded profile is laid over the record it came from. One without a record, as create_account
// sends, starts from a fresh SYS_PUT_ROUTING record, so all it carries beyond that are the fields
// set here.
std::vector<u8> routing_bytes(const RoutingProfile& p) {
  std::vector<u8> r = p.loaded() ? p.record : wire::sys_record(SYS_PUT_ROUTING);
  put(r, RoutingRec::user_id, p.user_id);
  wire::put(r, RoutingRec::router_id, p.router_id);
  put(r, RoutingRec::flags, p.flags);
  put(r, RoutingRec::print_driver, p.print_driver);
  put(r, RoutingRec::print_form, p.print_form);
  put(r, RoutingRec::print_quality, p.print_quality);
  wire::put(r, RoutingRec::print_path, p.print_path);
  put(r, RoutingRec::gateway_id, u32(p.gateway_id));
  wire::put(r, RoutingRec::mail_address, p.mail_address);
  put(r, RoutingRec::image_format, p.image_format);
  put(r, RoutingRec::text_format, p.text_format);
  // The forward number is cut to kMaxForwardNumber before it is stored, while the other texts go
  // in as they stand.
  wire::put(r, RoutingRec::forward_number, utf8_prefix(p.forward_number, kMaxForwardNumber));
  return r;
}
// A new account's routing profile carries the marker the reads never clear.
bool is_new_routing(const RoutingProfile& p) { return !p.loaded() && (p.flags & kRoutingNewAccount) != 0; }
}  // namespace

// Accepts two kinds of profile: one that was read, with a record of the right size, and one
// without a record that carries kRoutingNewAccount. Anything else is refused, since sending it
// would replace stored settings with values nobody read.
LinkStatus write_routing(Link& link, const RoutingProfile& routing) {
  if (!routing.loaded() && !is_new_routing(routing)) return wire::not_read("the routing profile");
  if (routing.loaded() && routing.record.size() != sys_size(SYS_PUT_ROUTING)) return wire::not_read("the routing profile");
  auto r = routing_bytes(routing);
  return wire::sys(link, r, SYS_PUT_ROUTING);
}

Outcome<u32> read_default_rights(Link& link) {
  auto r = wire::sys_record(SYS_GET_DEFAULT_RIGHTS);
  if (auto o = wire::sys(link, r, SYS_GET_DEFAULT_RIGHTS); !o) return o.error();
  return get(r, DefaultRightsRec::rights);
}

LinkStatus write_default_rights(Link& link, u32 rights) {
  auto r = wire::sys_record(SYS_PUT_DEFAULT_RIGHTS);
  put(r, DefaultRightsRec::rights, rights);
  return wire::sys(link, r, SYS_PUT_DEFAULT_RIGHTS);
}

// Reads both halves of an account or returns the first error, so a caller gets no account with one
// half missing.
Outcome<AccountRecords> open_account(Link& link, u32 user_id) {
  auto user = read_user(link, user_id);
  if (!user) return user.error();
  auto routing = read_routing(link, user_id);
  if (!routing) return routing.error();
  return AccountRecords{std::move(*user), std::move(*routing)};
}

// Both halves are checked before the first write, so an account with an unread routing profile
// changes nothing. The writes are two separate requests, user record first: when the second fails,
// its error is returned and the first has already been made.
LinkStatus save_account(Link& link, const AccountRecords& account) {
  if (!account.user.loaded()) return wire::not_read("the user record");
  if (!account.routing.loaded()) return wire::not_read("the routing profile");
  if (auto o = write_user(link, account.user); !o) return o;
  // The router id is changed in a copy, so the caller's account stays as it was.
  RoutingProfile routing = account.routing;
  routing.router_id = account.user.router_id;  // the sheet's router id is saved through the profile
  return write_routing(link, routing);
}

// Prepares an account to be filled in and sends nothing but the read of the default rights.
// Neither half has a record, so the result is meant for create_account; save_account refuses it.
Outcome<AccountRecords> new_account(Link& link) {
  auto rights = read_default_rights(link);
  if (!rights) return rights.error();
  AccountRecords a;
  a.user.rights = *rights;
  a.routing = RoutingProfile{};
  return a;
}

// Creates the account and then writes its routing profile under the id the server returned. Two
// requests are needed because the routing profile is keyed by that id. An error can therefore come
// from either step, and created_id tells them apart.
Outcome<u32> create_account(Link& link, const AccountRecords& account, u32* created_id) {
  const UserProfile& u = account.user;
  // The password is passed as its own retyped copy, so here the check decides on the user name and
  // the field lengths.
  if (check_profile(u, u.password)) return wire::invalid("the profile is not complete");
  auto r = wire::sys_record(SYS_CREATE_USER);
  put(r, CreateUserRec::kind, kCreateUserKind);
  put(r, CreateUserRec::rights, u.rights);
  wire::put(r, CreateUserRec::user, u.user_name);
  wire::put(r, CreateUserRec::full_name, u.full_name);
  wire::put(r, CreateUserRec::password, u.password);
  wire::put(r, CreateUserRec::router_id, u.router_id);
  auto o = wire::sys(link, r, SYS_CREATE_USER);
  // The new id must be taken out before the wipe clears the record. It is used only after the
  // outcome has been checked.
  const u32 id = get(r, CreateUserRec::new_user_id);
  wipe(r);
  if (!o) return o.error();
  // Set before the routing write, so a caller that gets an error from that step still learns which
  // account now exists.
  if (created_id) *created_id = id;
  RoutingProfile routing = account.routing;
  // The record is dropped and the marker set so that write_routing treats the profile as new, even
  // when the caller copied it from an existing account.
  routing.record.clear();
  routing.flags |= kRoutingNewAccount;
  routing.user_id = id;
  routing.router_id = u.router_id;
  if (auto w = write_routing(link, routing); !w) {
    LinkError e = w.error();
    // Names the request that failed, so this error can be told from a refused SYS_CREATE_USER.
    e.detail = "SYS_PUT_ROUTING";
    return e;
  }
  return id;
}

LinkStatus delete_account(Link& link, u32 user_id) {
  auto r = wire::sys_record(SYS_DELETE_USER);
  put(r, DeleteRec::key, user_id);
  return wire::sys(link, r, SYS_DELETE_USER);
}

// Returns the first problem found, in the order name, password, lengths; an empty result means the
// profile can be sent. Texts that do not fit their wire fields are reported here.
std::optional<ProfileProblem> check_profile(const UserProfile& p, std::string_view retyped) {
  if (p.user_name.empty()) return ProfileProblem::NoUserName;
  if (!equals_ignore_case(p.password, retyped)) return ProfileProblem::PasswordMismatch;
  if (!wire::fits(UserRec::user, p.user_name) || !wire::fits(UserRec::full_name, p.full_name) ||
      !wire::fits(UserRec::password, p.password) || !wire::fits(UserRec::router_id, p.router_id))
    return ProfileProblem::TooLong;
  return std::nullopt;
}

// Turns a comma-separated list into right bits. With "x , y" the first pass takes "x" and leaves "
// y", the second takes "y" and leaves nothing. Empty items are skipped, repeated names set the
// same bit again, and an empty list gives 0, which is a valid result and not a failure.
std::optional<u32> parse_rights(std::string_view names, std::string* unknown) {
  u32 bits = 0;
  while (!names.empty()) {
    const size_t comma = names.find(',');
    const std::string_view item = trim(names.substr(0, comma));
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    if (item.empty()) continue;
    const auto it = std::find_if(std::begin(kRightNames), std::end(kRightNames),
                                 [&](const RightName& r) { return equals_ignore_case(r.text, item); });
    if (it == std::end(kRightNames)) {
      // One unknown name rejects the whole list; the bits gathered so far are not returned. The
      // name is copied because item only points into the caller's text.
      if (unknown) *unknown = std::string(item);
      return std::nullopt;
    }
    bits |= it->bit;
  }
  return bits;
}

// --- CSI routes ---

std::string CsiRoute::text() const { return csi + "\t" + name_with_detail(user_name, full_name); }

// Lists the routes by ordinal and adds the account names for display. Names are remembered for the
// last user id only: routes of users 7, 7, 9 cost two account reads, while 7, 9, 7 cost three.
Outcome<std::vector<CsiRoute>> list_csi_routes(Link& link) {
  std::vector<CsiRoute> out;
  u32 last_user = 0;
  std::string last_name, last_full;
  for (u32 n = 0; n < wire::kMaxListing; ++n) {
    auto r = wire::sys_record(SYS_ENUM_CSI_ROUTES);
    put(r, EnumCsiRoutesRec::ordinal, n);
    if (auto end = wire::listing_end(link, link.sys_request(r, SYS_ENUM_CSI_ROUTES), SYS_ENUM_CSI_ROUTES)) {
      if (!*end) return end->error();
      break;
    }
    CsiRoute c{get(r, EnumCsiRoutesRec::association), get(r, EnumCsiRoutesRec::user_id),
               wire::text(r, EnumCsiRoutesRec::csi), {}, {}};
    // A record without a CSI is left out, but its ordinal is still used up, so the loop goes on to
    // the next one.
    if (c.csi.empty()) continue;
    if (c.user_id != 0 && c.user_id != last_user) {
      last_name.clear();
      last_full.clear();
      // An account that cannot be read leaves the names empty and the route stays in the list. A
      // pipe failure ends the listing instead, since the requests after it would need the same
      // connection.
      if (auto u = read_user(link, c.user_id)) {
        last_name = u->user_name;
        last_full = u->full_name;
      } else if (link::is_pipe_failure(u.error().status)) {
        return u.error();
      }
      // Set after a failed read too, so further routes of the same account in a row do not ask
      // again.
      last_user = c.user_id;
    }
    if (c.user_id != 0) {
      c.user_name = last_name;
      c.full_name = last_full;
    }
    out.push_back(std::move(c));
  }
  std::stable_sort(out.begin(), out.end(), [](const CsiRoute& a, const CsiRoute& b) { return a.text() < b.text(); });
  return out;
}

// Writes the CSI and the account of one association. A CSI that does not fit its field is refused
// before the request is built.
LinkStatus associate_csi_route(Link& link, u32 association_id, u32 user_id, std::string_view csi) {
  if (!wire::fits(CsiRouteRec::csi, csi)) return wire::invalid("the CSI is too long");
  auto r = wire::sys_record(SYS_PUT_CSI_ROUTE);
  put(r, CsiRouteRec::association, association_id);
  put(r, CsiRouteRec::user_id, user_id);
  wire::put(r, CsiRouteRec::csi, csi);
  return wire::sys(link, r, SYS_PUT_CSI_ROUTE);
}

LinkStatus add_csi_route(Link& link, std::string_view csi, u32 user_id) {
  if (csi.empty()) return wire::invalid("the CSI is empty");
  // Association id 0 stands for a route that has no id yet; changing an existing route passes its
  // own id.
  return associate_csi_route(link, 0, user_id, csi);
}

Outcome<std::string> read_csi_route(Link& link, u32 association_id) {
  auto r = wire::sys_record(SYS_GET_CSI_ROUTE);
  put(r, CsiRouteRec::association, association_id);
  if (auto o = wire::sys(link, r, SYS_GET_CSI_ROUTE); !o) return o.error();
  return wire::text(r, CsiRouteRec::csi);
}

LinkStatus remove_csi_route(Link& link, u32 association_id) {
  auto r = wire::sys_record(SYS_DELETE_CSI_ROUTE);
  put(r, DeleteRec::key, association_id);
  return wire::sys(link, r, SYS_DELETE_CSI_ROUTE);
}

// Reads the route first, so an association that cannot be read is reported with the read's error
// and no delete is sent. remove_csi_route sends the delete without that check.
LinkStatus delete_csi_route(Link& link, u32 association_id) {
  if (auto read = read_csi_route(link, association_id); !read) return read.error();
  return remove_csi_route(link, association_id);
}

}  // namespace brivon::admin
