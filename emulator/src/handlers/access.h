// Who may see and change what: the rules every handler of the folders, jobs and files applies.
// All of them run with Core::mu held.
#pragma once

#include <string>

#include "core.h"

namespace brivon::emulator::handlers {

bool is_admin(const state::Account& a);
// Administrators hold every right.
bool has_right(const state::Account& a, u32 right);

// A send job: its owner and administrators.
bool sees_job(const state::Account& a, const state::Job& job);
// A received fax: administrators every one; others their own, and with "Route In-bound Faxes"
// those not yet routed to anybody.
bool sees_fax(const state::Account& a, const state::ReceivedFax& fax);

// Server files named by jobs and faxes are read only by who may see one of them; an upload
// nobody has used yet only by its uploader. Files nothing names stay readable to every account.
bool may_read_file(Core& core, const state::Account& a, const std::string& key);
// Files jobs or faxes name are never replaced, another user's upload only by administrators; the
// phone-directory folder is written through the directory messages only.
bool may_write_file(Core& core, const state::Account& a, const state::ServerPath& path);
// A file a job of `owner` may carry: one the owner uploaded, a file of one of the owner's jobs, or
// the image of a fax the owner sees and may forward ("Forward In-bound Faxes"); forward and resend
// send these again without an upload.
bool may_add_file(Core& core, const state::Account& owner, const std::string& key);

// Whether a connection that has not logged on may act for `a` once it named the account with
// SYS_FIND_USER: only a program of a trusted spooler account (the print monitor's host, which
// prints for its local users), or one running as the local user named like the account (never an
// administrator's). Naming a user is never enough by itself.
bool is_trusted_spooler(const Core& core, std::optional<uid_t> peer_uid);
bool may_act_without_logon(const Core& core, std::optional<uid_t> peer_uid, const state::Account& a);

}  // namespace brivon::emulator::handlers
