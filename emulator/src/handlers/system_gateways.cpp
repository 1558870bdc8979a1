// Mail gateways (SYS_ENUM/CREATE/DELETE/GET/PUT_GATEWAY), CSI routes (SYS_ENUM/DELETE/GET/
// PUT_CSI_ROUTE) and FB_CONFIG_CHANGED. Administrators only. A gateway's password is kept for the
// mail system the server logs on to and is never sent back; a write with an empty one keeps it.
#include "brivon/records/admin.h"
#include "handlers/admin_access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

using namespace link;

// Checks a submitted gateway record for sys_create_gateway and sys_put_gateway and hands back the
// status to reply with. All four texts must end inside their fields before any of them is read as
// text. An empty password passes here, because on a write it means that the stored one stays.
u32 gateway_problem(std::span<const u8> r) {
  for (const Text f : {GatewayRec::display_name, GatewayRec::name, GatewayRec::password, GatewayRec::server_path})
    if (!terminated(r, f)) return kStatusBadRequest;
  if (wire_text(r, GatewayRec::name).empty()) return kStatusBadRequest;
  const u32 interval = get(r, GatewayRec::interval);
  // The interval runs from 1 to 1000 inclusive, so 0 and 1001 are refused. The transport is an
  // index into kMailTransports and must stay below its entry count.
  if (interval < 1 || interval > 1000 || get(r, GatewayRec::transport) >= std::size(kMailTransports))
    return kStatusBadRequest;
  return kStatusOk;
}

// Builds the form a gateway is kept in: the whole record, with its first 12 bytes zeroed so that
// nothing of the request's header is stored. The id comes from the argument and is written after
// the fill, which therefore cannot wipe it. The record must hold at least 12 bytes.
state::Bytes stored_gateway(std::span<const u8> r, u32 id) {
  state::Bytes g(r.begin(), r.end());
  std::fill(g.begin(), g.begin() + 12, 0);
  put(g, GatewayRec::id, id);
  // Names are kept in upper case whatever the caller typed: "smtp1" is stored, and later listed,
  // as "SMTP1".
  put_wire(g, GatewayRec::name, to_upper_ascii(wire_text(r, GatewayRec::name)));
  return g;
}

}  // namespace

u32 sys_enum_gateways(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  // Held to the end, because the references taken below point into the live model rather than into
  // a copy.
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 ordinal = get(r, EnumGatewaysRec::ordinal);
  const auto& gateways = core.store().model().admin.gateways;
  // The ordinal has been read by now. Clearing first means that a not-found reply carries no
  // leftover request bytes from offset 16 on, and that fields not set below read as zero.
  std::fill(r.begin() + 16, r.end(), 0);
  // Ordinals count from zero: with three gateways 0 to 2 answer and 3 gives kStatusNotFound, which
  // ends a caller's walk. They are positions, not ids, so deleting an entry during a walk moves
  // the later ones down by one.
  if (ordinal >= gateways.size()) return kStatusNotFound;
  const auto& [id, g] = *std::next(gateways.begin(), long(ordinal));
  put(r, EnumGatewaysRec::id, id);
  put(r, EnumGatewaysRec::flags, get(g, GatewayRec::flags));
  put_wire(r, EnumGatewaysRec::display_name, wire_text(g, GatewayRec::display_name));
  put_wire(r, EnumGatewaysRec::name, wire_text(g, GatewayRec::name));
  return kStatusOk;
}

u32 sys_create_gateway(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 problem = gateway_problem(r);
  put_wire(r, GatewayRec::password, "");
  // A refused create replies with id 0; the real id is filled in only after the commit has
  // succeeded.
  put(r, GatewayRec::id, 0);
  if (problem != kStatusOk) return problem;
  // Changes are made on a copy of the model, so every early return below leaves the stored one as
  // it was.
  state::Model next = core.store().model();
  if (next.admin.gateways.size() >= state::kMaxGateways) return kStatusLimit;
  // The counter is part of the copied model and is committed together with the entry. Deleting a
  // gateway does not turn it back, so a freed id is not handed out again.
  const u32 id = next.admin.next_gateway_id++;
  next.admin.gateways[id] = stored_gateway(call.record, id);
  if (const u32 s = commit(core, std::move(next)); s != kStatusOk) return s;
  put(r, GatewayRec::id, id);
  return kStatusOk;
}

u32 sys_delete_gateway(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  state::Model next = core.store().model();
  // erase reports how many entries went; with none there is nothing to commit.
  if (next.admin.gateways.erase(get(call.record, DeleteRec::key)) == 0) return kStatusNotFound;
  return commit(core, std::move(next));
}

u32 sys_get_gateway(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const auto& gateways = core.store().model().admin.gateways;
  const auto it = gateways.find(get(r, GatewayRec::id));
  if (it == gateways.end()) return kStatusNotFound;
  // The stored bytes include the password, so blanking has to come after the copy.
  copy_body(it->second, r);
  put_wire(r, GatewayRec::password, "");
  return kStatusOk;
}

u32 sys_put_gateway(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 problem = gateway_problem(r);
  // Taken before the reply's password is blanked, since afterwards the submitted one would be gone
  // from the record. A record with a problem is converted too, but the result is then dropped.
  state::Bytes g = stored_gateway(r, get(r, GatewayRec::id));
  put_wire(r, GatewayRec::password, "");
  if (problem != kStatusOk) return problem;
  state::Model next = core.store().model();
  const auto it = next.admin.gateways.find(get(r, GatewayRec::id));
  if (it == next.admin.gateways.end()) return kStatusNotFound;
  // The old password must be fetched before the entry is overwritten. As empty means "keep", this
  // call can replace a password but not remove it.
  if (wire_text(g, GatewayRec::password).empty()) put_wire(g, GatewayRec::password, wire_text(it->second, GatewayRec::password));
  it->second = std::move(g);
  return commit(core, std::move(next));
}

u32 sys_enum_csi_routes(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 ordinal = get(r, EnumCsiRoutesRec::ordinal);
  const auto& routes = core.store().model().admin.csi_routes;
  std::fill(r.begin() + 16, r.end(), 0);
  if (ordinal >= routes.size()) return kStatusNotFound;
  // Walks to the entry by position, as sys_enum_gateways does, so the same ordinal rules hold.
  const auto& [id, route] = *std::next(routes.begin(), long(ordinal));
  put(r, EnumCsiRoutesRec::association, id);
  put(r, EnumCsiRoutesRec::user_id, route.user);
  put_wire(r, EnumCsiRoutesRec::csi, route.csi);
  return kStatusOk;
}

u32 sys_delete_csi_route(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  state::Model next = core.store().model();
  // Removes the whole entry, CSI text included; to keep the CSI on record without a user,
  // sys_put_csi_route is called with user 0.
  if (next.admin.csi_routes.erase(get(call.record, DeleteRec::key)) == 0) return kStatusNotFound;
  return commit(core, std::move(next));
}

u32 sys_get_csi_route(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const auto& routes = core.store().model().admin.csi_routes;
  const auto it = routes.find(get(r, CsiRouteRec::association));
  // The iterator refers to the model, not to the record, so it survives this fill. An unknown
  // association gets a reply that is zero from offset 16 on.
  std::fill(r.begin() + 16, r.end(), 0);
  if (it == routes.end()) return kStatusNotFound;
  put(r, CsiRouteRec::user_id, it->second.user);
  put_wire(r, CsiRouteRec::csi, it->second.csi);
  return kStatusOk;
}

// Association id 0 links a CSI by its text, recording it when the server has not seen it yet.
u32 sys_put_csi_route(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  if (!terminated(r, CsiRouteRec::csi)) return kStatusBadRequest;
  const std::string csi = wire_text(r, CsiRouteRec::csi);
  const u32 user = get(r, CsiRouteRec::user_id);
  state::Model next = core.store().model();
  // User 0 stands for no account and skips the lookup; any other id must exist at this moment.
  if (user != 0 && !next.accounts.find(user)) return kStatusNotFound;
  if (csi.size() > kMaxCsi) return kStatusBadRequest;
  u32 id = get(r, CsiRouteRec::association);
  auto& routes = next.admin.csi_routes;
  if (id == 0) {
    if (csi.empty()) return kStatusBadRequest;
    // Suppose route 4 holds the CSI "ABC". A put with id 0 and "ABC" turns into an update of route
    // 4; with "XYZ" no route matches, id stays 0 and a new entry is made below. This keeps one
    // route per CSI text.
    for (const auto& [rid, route] : routes)
      if (route.csi == csi) id = rid;
    if (id == 0) {
      if (routes.size() >= state::kMaxCsiRoutes) return kStatusLimit;
      id = next.admin.next_csi_route_id++;
      routes[id].csi = csi;
    }
  }
  // Serves both paths: an id found or created above is present, while a nonzero id from the caller
  // may not be. In that case only the user changes; the CSI text sent along is checked but not
  // stored.
  const auto it = routes.find(id);
  if (it == routes.end()) return kStatusNotFound;
  it->second.user = user;
  return commit(core, std::move(next));
}

u16 fb_config_changed(FbCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return u16(s);
  // Logging is all there is to do here: the handlers above read the store's model afresh on each
  // call and keep no settings of their own to reload.
  core.log("configuration changed: taken up");
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
