// The gate of the administration messages and the record plumbing they share. mu held.
#pragma once

#include <algorithm>
#include <string>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "core.h"
#include "handlers/access.h"

namespace brivon::emulator::handlers {

// kStatusOk when the connection acts for an administrator; else why not.
inline u32 admin_gate(Core& core, Connection& conn) {
  const state::Account* me = core.account_for(conn);
  if (!me) return kStatusNotLoggedOn;
  return is_admin(*me) ? u32(kStatusOk) : u32(kStatusAccessDenied);
}

// A text field that ends inside its width, as the server takes them.
inline bool terminated(std::span<const u8> r, link::Text f) {
  return std::find(r.begin() + long(f.at), r.begin() + long(f.end()), u8(0)) != r.begin() + long(f.end());
}
inline std::string wire_text(std::span<const u8> r, link::Text f) { return get_raw_text(r, f.at, f.width); }
inline void put_wire(std::span<u8> r, link::Text f, std::string_view s) { put_raw_text(r, f.at, f.width, s); }
// Copies a stored record's body (offset 12 on) into a reply.
inline void copy_body(std::span<const u8> stored, std::span<u8> reply) {
  const size_t n = std::min(stored.size(), reply.size());
  for (size_t i = 12; i < n; ++i) reply[i] = stored[i];
}
inline u32 commit(Core& core, state::Model next) {
  if (auto ok = core.store().commit(std::move(next)); !ok) {
    core.log(ok.error().text());
    return kStatusIoError;
  }
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
