/*
 * Answers access questions by comparing an account's rights and id with the owners of jobs, faxes
 * and files. For files, the jobs and faxes that name the file are looked at first, and the
 * recorded uploader counts only after them. The last two functions judge the local user behind a
 * connection instead.
 */
#include "handlers/access.h"

#include <pwd.h>

#include <algorithm>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/records/link.h"

namespace brivon::emulator::handlers {

bool is_admin(const state::Account& a) { return a.rights & link::kRightAdministrator; }

// When `right` combines several bits, all of them must be held.
bool has_right(const state::Account& a, u32 right) { return is_admin(a) || (a.rights & right) == right; }

bool sees_job(const state::Account& a, const state::Job& job) { return is_admin(a) || job.owner == a.id; }

bool sees_fax(const state::Account& a, const state::ReceivedFax& fax) {
  return is_admin(a) || fax.owner == a.id || (fax.owner == 0 && (a.rights & link::kRightRoute));
}

namespace {

// Ids that no longer lead to a job or fax are skipped, so references made up only of such ids give
// false.
bool sees_any(Core& core, const state::Account& a, const state::FileIndex::Refs& refs) {
  for (u16 id : refs.jobs)
    if (const state::Job* j = core.jobs().find(id); j && sees_job(a, *j)) return true;
  for (u16 id : refs.faxes)
    if (const state::ReceivedFax* f = core.received().find(id); f && sees_fax(a, *f)) return true;
  return false;
}

}  // namespace

bool may_read_file(Core& core, const state::Account& a, const std::string& key) {
  if (is_admin(a)) return true;
  // Once something names the file, its uploader no longer matters for reading.
  if (const auto* refs = core.file_index().refs(key)) return sees_any(core, a, *refs);
  const auto uploader = core.file_index().uploader(key);
  return !uploader || *uploader == a.id;
}

bool may_write_file(Core& core, const state::Account& a, const state::ServerPath& path) {
  if (state::in_phone_folder(path)) return false;
  const std::string key = state::FileIndex::key(path);
  // Comes before the uploader test, so not even an administrator replaces a file in use.
  if (core.file_index().refs(key)) return false;
  const auto uploader = core.file_index().uploader(key);
  return !uploader || *uploader == a.id || is_admin(a);
}

bool may_add_file(Core& core, const state::Account& owner, const std::string& key) {
  if (is_admin(owner)) return true;
  if (const auto* refs = core.file_index().refs(key)) {
    // Sending a received fax on is forwarding: it needs "Forward In-bound Faxes" unless the file
    // also belongs to one of the owner's jobs.
    for (u16 id : refs->jobs)
      if (const state::Job* j = core.jobs().find(id); j && sees_job(owner, *j)) return true;
    // Refuses before the uploader is looked at: having uploaded the file does not replace the
    // forwarding right.
    if (!refs->faxes.empty() && !(owner.rights & link::kRightForward)) return false;
    if (sees_any(core, owner, *refs)) return true;
  }
  const auto uploader = core.file_index().uploader(key);
  // Unlike reading, a file with no known uploader is refused here.
  return uploader && *uploader == owner.id;
}

bool is_trusted_spooler(const Core& core, std::optional<uid_t> peer_uid) {
  const auto& trusted = core.trusted_spooler_uids();
  return peer_uid && std::find(trusted.begin(), trusted.end(), *peer_uid) != trusted.end();
}

bool may_act_without_logon(const Core& core, std::optional<uid_t> peer_uid, const state::Account& a) {
  if (!peer_uid) return false;
  // Stands before the administrator test, which therefore limits only the match by local name.
  if (is_trusted_spooler(core, peer_uid)) return true;
  // A local account's name says nothing about administering the server.
  if (is_admin(a)) return false;
  // The local account of the same name (server names compare ignoring case; local ones are lower case).
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  const std::string local = to_lower_ascii(a.user);
  // getpwnam_r also returns 0 when there is no such user, and then only `found` stays null. A
  // buffer that is too small gives a nonzero result and so a refusal.
  return ::getpwnam_r(local.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
         found->pw_uid == *peer_uid;
}

}  // namespace brivon::emulator::handlers
