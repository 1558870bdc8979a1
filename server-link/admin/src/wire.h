// Record plumbing shared by the administration sources: catalogue-sized records, requests as
// outcomes, text fields.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/admin/admin.h"
#include "brivon/base/text.h"
#include "brivon/link/session.h"

namespace brivon::admin::wire {

inline std::vector<u8> sys_record(u32 id) { return std::vector<u8>(link::sys_size(id), 0); }
inline std::vector<u8> fb_record(u32 id) { return std::vector<u8>(link::fb_size(id), 0); }

inline LinkStatus sys(Link& l, std::vector<u8>& r, u32 id) { return l.outcome(l.sys_request(r, id), link::sys_name(id)); }

inline std::string text(std::span<const u8> r, link::Text t) { return get_text(r, t.at, t.width); }
inline bool put(std::span<u8> r, link::Text t, std::string_view s) { return put_text(r, t.at, t.width, s); }
// Whether UTF-8 text fits a field without a cut.
inline bool fits(link::Text t, std::string_view s) { return utf8_to_cp1252(s).size() < t.width; }

inline LinkError invalid(std::string detail) { return LinkError{link::LinkFailure::Invalid, 0, std::move(detail)}; }
inline LinkError not_read(const char* what) { return invalid(std::string(what) + " was not read"); }

// A read of a record with a password field: the record is wiped when the read fails, and
// whatever the server sent as the password is dropped from it.
inline LinkStatus read_without_password(Link& l, std::vector<u8>& r, u32 id, link::Text password) {
  auto o = sys(l, r, id);
  if (!o) link::wipe(r);
  else std::fill_n(r.begin() + long(password.at), password.width, u8(0));
  return o;
}

// Enumerations end at a reply of non-zero status. nullopt: the reply holds an entry; otherwise
// the listing ends, complete (success), or cut short by a broken connection or refused for want
// of the right (the error): an empty list is not shown for a refusal.
inline std::optional<LinkStatus> listing_end(Link& l, u32 status, u32 id) {
  if (status == 0) return std::nullopt;
  if (link::is_pipe_failure(status) || status == link::kStatusNoRight) return l.outcome(status, link::sys_name(id));
  return LinkStatus{};
}
// A guard against a server whose enumeration never ends.
inline constexpr u32 kMaxListing = 1u << 16;

}  // namespace brivon::admin::wire
