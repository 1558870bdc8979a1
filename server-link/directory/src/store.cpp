/*
 * Lists, creates, renames and removes fax directories on the server, and keeps the default one in
 * both the session and the user's server record. A directory goes by its base name, the user name
 * or "_" followed by a number, which is joined to the folder part of the session's directory path
 * to reach the server's files. One enumeration by pattern feeds both the listing and the search
 * for a free number. Creating, renaming and removing check the rights first, and they settle
 * names, texts and lengths before asking the server to change anything. Setting a default and
 * removing the default directory also change the caller's DirSession, so later calls see the new
 * default.
 */
#include "brivon/directory/store.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdio>
#include <memory>

#include "brivon/base/text.h"
#include "brivon/records/link.h"

namespace brivon::directory {
namespace {

using link::UserRec;

constexpr std::string_view kSharedPrefix = "_";
// A server that never ends an enumeration must not hold the client forever.
constexpr u32 kMaxFound = 65536;

// The server's own status becomes the error code, while errors found on this side use the kErr
// codes.
Error refused(u32 status, const char* what) { return make_error(int(status), what); }

// remove_left_directory compares messages with this text, so it must stay reserved for the one
// refusal that leaves the directory in place.
constexpr const char* kRemoveRefused = "directory: remove refused";

// Length of the folder part with its separator: "C:\FAX\PDIR\JSMITH001" gives 12. A colon counts
// as a separator too, and a path without one gives 0, an empty folder part.
size_t last_separator_end(std::string_view path) {
  const size_t at = path.find_last_of("\\/:");
  return at == std::string_view::npos ? 0 : at + 1;
}

// The decimal value of the leading digits of the (at most) three characters after the prefix.
u16 number_after(std::string_view base, size_t prefix_length) {
  // With a prefix length of 6, "JSMITH012" gives 12 and "JSMITH1A2" gives 1. A name without digits
  // there, or no longer than the prefix, gives 0. Three digits keep the result at 999 or less,
  // which find_free_number needs for its set of 1000 bits.
  u16 n = 0;
  for (size_t i = prefix_length; i < base.size() && i < prefix_length + 3; ++i) {
    if (base[i] < '0' || base[i] > '9') break;
    n = u16(n * 10 + (base[i] - '0'));
  }
  return n;
}

std::string_view prefix_of(const DirSession& session, bool shared) {
  return shared ? kSharedPrefix : std::string_view(session.user_name);
}

std::string pattern_for(const DirSession& session, bool shared) {
  return shared ? std::string("_*.PER") : session.user_name + "???.PER";
}

// The base name of a found file: without its extension. Cut at the last ".", so that a user name
// with a "." in it keeps its private directories.
std::string_view base_of(std::string_view found) { return found.substr(0, found.rfind('.')); }

// Found names that do not carry the kind's prefix, or that would not make a safe path, are not
// directories of this kind.
std::optional<DirEntry> entry_for(const DirSession& session, bool shared, std::string_view found) {
  std::string base(base_of(found));
  const std::string_view prefix = prefix_of(session, shared);
  // The length is tested first, so a name shorter than the prefix is dropped before the
  // comparison. Case is ignored because the server may return a name in another case than the
  // session's user name.
  if (base.size() < prefix.size() || !equals_ignore_case(std::string_view(base).substr(0, prefix.size()), prefix))
    return std::nullopt;
  if (!check_name(base)) return std::nullopt;
  DirEntry e;
  e.id = DirId{number_after(base, prefix.size()), shared};
  e.base = std::move(base);
  return e;
}

// A private directory puts the user name into its path and pattern, so that name must pass
// check_name. A shared one starts with the fixed prefix and needs only the right.
Status check_kind(const DirSession& session, bool shared) {
  if (!may_manage(session, shared))
    return make_error(kErrNotAllowed, "directory: shared directories need the right to manage them");
  if (!shared) return check_name(session.user_name);
  return {};
}

using UserRecord = std::array<u8, link::sys_size(link::SYS_GET_USER)>;

// Reads the user's own record; the caller changes the default-directory field and writes it back.
Result<UserRecord> get_own_user(link::Link& link) {
  UserRecord r{};
  link::put(r, UserRec::user_id, link.user_id());
  if (const u32 st = link.sys_request(r, link::SYS_GET_USER); st != 0)
    return refused(st, "directory: user record could not be read");
  return r;
}

Status put_user(link::Link& link, UserRecord& r) {
  if (const u32 st = link.sys_request(r, link::SYS_PUT_USER); st != 0)
    return refused(st, "directory: user record could not be written");
  return {};
}

}  // namespace

// The values are matched to the members of DirSession by position, so their order here must follow
// the order of declaration there.
DirSession make_dir_session(const link::Session& session) {
  return DirSession{session.directory_path(), session.user_name(), session.rights(), session.default_directory()};
}

std::string directory_path_from_server_info(std::span<const u8> server_info) {
  return get_text(server_info, link::ServerInfoRec::directory_path.at, link::ServerInfoRec::directory_path.width);
}

// The top bit of the first byte is the changed mark set by DirMarkChanged, not part of the name.
// It is cleared in a copy because the record is read-only here: a marked 'J' (0xCA) becomes 0x4A
// again. The record must reach to the end of the default-directory field.
std::string default_base_from_user_record(std::span<const u8> user_record) {
  std::array<u8, UserRec::default_directory.width> field{};
  std::copy_n(user_record.begin() + UserRec::default_directory.at, field.size(), field.begin());
  field[0] &= 0x7F;
  return get_text(field, 0, field.size());
}

// Wildcards would make a pattern match other names, and separators would move the path to another
// folder. The cast to unsigned char keeps bytes from 0x80 up, which may be negative as plain char,
// from counting as control characters. A "." is accepted, which is why base_of cuts at the last
// one.
Status check_name(std::string_view name) {
  if (name.empty()) return make_error(kErrBadName, "directory: empty name");
  for (const char c : name)
    if (c == '*' || c == '?' || c == '\\' || c == '/' || c == ':' || static_cast<unsigned char>(c) < 0x20)
      return make_error(kErrBadName, "directory: name not usable in a directory path or pattern", std::string(name));
  return {};
}

// Number 7 becomes "JSMITH007", or "_007" when shared. The remainder by 1000 keeps it to three
// digits, the most that number_after reads back.
std::string dir_base_name(const DirSession& session, DirId id) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03u", unsigned(id.number % 1000));
  return (id.shared ? std::string(kSharedPrefix) : session.user_name) + digits;
}

// The last component of the session's path is replaced: with "C:\FAX\PDIR\JSMITH001" and the base
// "_002" the result is "C:\FAX\PDIR\_002". It has no extension; remove_directory adds one for each
// file. The only error comes from check_name.
Result<std::string> DirPath(const DirSession& session, std::string_view base) {
  if (auto ok = check_name(base); !ok) return ok.error();
  const std::string_view dir = session.directory_path;
  return std::string(dir.substr(0, last_separator_end(dir))) + std::string(base);
}

// With no default recorded, the user's private directory number 0 stands in, "JSMITH000" for
// JSMITH.
std::string DirDefaultBase(const DirSession& session) {
  return session.default_base.empty() ? dir_base_name(session, DirId{0, false}) : session.default_base;
}

Result<Directory> DirOpenDefault(link::Link& link, const DirSession& session, u16 mode) {
  auto path = DirPath(session, DirDefaultBase(session));
  if (!path) return path.error();
  return Directory::open(link, *path, mode);
}

// True means that this call set the mark and wrote the record. False is no error: the mark was
// already there, or the default is a shared directory, which is not marked, and nothing is
// written.
Result<bool> DirMarkChanged(link::Link& link) {
  auto user = get_own_user(link);
  if (!user) return user.error();
  u8& first = (*user)[UserRec::default_directory.at];
  if ((first & 0x80) != 0 || first == '_') return false;
  first |= 0x80;
  if (auto ok = put_user(link, *user); !ok) return ok.error();
  return true;
}

namespace {

// The enumeration of find_files; returns the status that ended it.
u32 find_into(link::Link& link, std::string_view pattern, std::vector<std::string>& found) {
  std::array<u8, link::sys_size(link::SYS_FIND_FILE)> r{};
  if (!put_text(r, FindFileRec::name.at, FindFileRec::name.width, pattern)) return 0;
  // Later requests keep the name the previous reply left; the server goes on from ordinal 0.
  for (u32 n = 0; n < kMaxFound; ++n) {
    // The ordinal is set anew for each request, since the reply comes back in the same record.
    link::put(r, FindFileRec::ordinal, n);
    if (const u32 st = link.sys_request(r, link::SYS_FIND_FILE); st != 0) return st;
    found.push_back(get_text(r, FindFileRec::name.at, FindFileRec::name.width));
  }
  return 0;
}

}  // namespace

Result<std::vector<std::string>> find_files(link::Link& link, std::string_view pattern) {
  std::vector<std::string> found;
  // A lost connection is no end of the list: what was found so far may be any part of it.
  if (const u32 end = find_into(link, pattern, found); link::is_pipe_failure(end))
    return make_error(int(end), "directory: the file search broke off");
  return found;
}

// Either of the two rights is enough for shared directories; private ones need none.
bool may_manage(const DirSession& session, bool shared) {
  return !shared || (session.rights & (link::kRightAdministrator | link::kRightManageShared)) != 0;
}

// Collects both kinds, opens each directory to read its description, then sorts private before
// shared and by shown name without regard to case. A directory whose description cannot be read
// stays in the list with an empty description and adds one to unread. A lost connection gives up
// the whole list.
Result<DirList> list_directories(link::Link& link, const DirSession& session) {
  if (auto ok = check_name(session.user_name); !ok) return ok.error();
  DirList list;
  const std::string default_base = DirDefaultBase(session);
  for (const bool shared : {true, false}) {
    std::vector<std::string> names;
    // Any status ends an enumeration; only a lost connection makes the list a short one.
    if (const u32 end = find_into(link, pattern_for(session, shared), names); link::is_pipe_failure(end))
      return refused(end, "directory: listing broke off");
    for (const std::string& name : names) {
      auto entry = entry_for(session, shared, name);
      if (!entry) continue;
      if (auto path = DirPath(session, entry->base)) {
        // The directory lives only inside this block, so it is closed before the next one is
        // opened.
        auto dir = Directory::open(link, *path, kOpenReadOnly);
        auto description = dir ? dir->read_description() : Result<std::string>(dir.error());
        if (description) {
          entry->description = std::move(*description);
        } else if (description.error().code > 0 && link::is_pipe_failure(u32(description.error().code))) {
          return description.error();
        } else {
          ++list.unread;
        }
      }
      entry->is_default = equals_ignore_case(entry->base, default_base);
      list.entries.push_back(std::move(*entry));
    }
  }
  std::stable_sort(list.entries.begin(), list.entries.end(), [](const DirEntry& a, const DirEntry& b) {
    if (a.id.shared != b.id.shared) return !a.id.shared;
    return to_lower_ascii(a.shown()) < to_lower_ascii(b.shown());
  });
  // The index is a position in the sorted list, so it can be found only after the sort. The first
  // match wins.
  for (size_t i = 0; i < list.entries.size(); ++i)
    if (list.entries[i].is_default && !list.default_index) list.default_index = i;
  return list;
}

// Returns the lowest number not taken: with 000, 001 and 003 present it is 2. A name without
// digits after the prefix counts as 0, and a longer shared one by its first three characters, so
// such names can only block a number, not free one.
Result<u16> find_free_number(link::Link& link, const DirSession& session, bool shared) {
  if (!shared) {
    if (auto ok = check_name(session.user_name); !ok) return ok.error();
  }
  std::bitset<1000> used;
  const size_t prefix = prefix_of(session, shared).size();
  // A search that breaks off must end here, because a partial list would make used numbers look
  // free.
  auto names = find_files(link, pattern_for(session, shared));
  if (!names) return names.error();
  for (const std::string& name : *names) used.set(number_after(base_of(name), prefix));
  for (u16 n = 0; n < 1000; ++n)
    if (!used.test(n)) return n;
  return make_error(kErrNoFreeNumber, "directory: every directory number is in use");
}

Result<DirEntry> create_directory(link::Link& link, const DirSession& session, bool shared,
                                  std::string_view description) {
  if (auto ok = check_kind(session, shared); !ok) return ok.error();
  // A description that utf8_prefix would shorten is over the limit and is refused, not cut.
  if (description.empty() || utf8_prefix(description, kMaxDescription).size() != description.size())
    return make_error(kErrBadDescription, "directory: description must have 1 to 40 characters");
  auto number = find_free_number(link, session, shared);
  if (!number) return number.error();
  DirEntry entry;
  entry.id = DirId{*number, shared};
  entry.base = dir_base_name(session, entry.id);
  auto path = DirPath(session, entry.base);
  if (!path) return path.error();
  std::array<u8, link::fb_size(link::FB_CREATE_DIRECTORY)> r{};
  if (!put_text(r, CreateDirectoryRec::path.at, CreateDirectoryRec::path.width, *path))
    return make_error(kErrPathTooLong, "directory: path too long to create", *path);
  put_text(r, CreateDirectoryRec::description.at, CreateDirectoryRec::description.width, description);
  if (const u16 st = link.fax_request(r, link::FB_CREATE_DIRECTORY); st != 0)
    return refused(st, "directory: create refused");
  entry.description = std::string(description);
  // A user without a recorded default falls back to number 0, so a first private directory is the
  // default as soon as it exists.
  entry.is_default = equals_ignore_case(entry.base, DirDefaultBase(session));
  return entry;
}

Status rename_directory(link::Link& link, const DirSession& session, const DirEntry& entry,
                        std::string_view description) {
  if (!may_manage(session, entry.id.shared))
    return make_error(kErrNotAllowed, "directory: shared directories need the right to manage them");
  if (description.empty() || utf8_prefix(description, kMaxDescription).size() != description.size())
    return make_error(kErrBadDescription, "directory: description must have 1 to 40 characters");
  auto path = DirPath(session, entry.base);
  if (!path) return path.error();
  auto dir = Directory::open(link, *path, kOpenUpdate);
  if (!dir) return dir.error();
  return dir->write_description(description);  // the directory closes as it goes out of scope
}

Status set_default_directory(link::Link& link, DirSession& session, const DirEntry& entry) {
  if (auto ok = check_name(entry.base); !ok) return ok.error();
  // The name is tried in a scratch record first, so one that is too long is refused before the
  // session or the server's record changes.
  UserRecord field{};
  if (!put_text(field, UserRec::default_directory.at, UserRec::default_directory.width, entry.base))
    return make_error(kErrPathTooLong, "directory: name too long for the user record", entry.base);
  session.default_base = entry.base;
  auto user = get_own_user(link);
  if (!user) return user.error();
  // The new name also clears a pending changed mark.
  std::copy_n(field.begin() + UserRec::default_directory.at, UserRec::default_directory.width,
              user->begin() + UserRec::default_directory.at);
  return put_user(link, *user);
}

Status remove_directory(link::Link& link, DirSession& session, const DirEntry& entry) {
  if (!may_manage(session, entry.id.shared))
    return make_error(kErrNotAllowed, "directory: shared directories need the right to manage them");
  auto path = DirPath(session, entry.base);
  if (!path) return path.error();
  using Record = std::array<u8, link::fb_size(link::FB_DELETE_FILE)>;
  // All delete requests are filled before the first is sent, so a path that is too long cannot
  // stop the removal halfway.
  std::array<Record, std::size(kDirectoryExtensions)> deletes{};
  for (size_t i = 0; i < deletes.size(); ++i) {
    const std::string file = *path + "." + kDirectoryExtensions[i];
    if (!put_text(deletes[i], DeleteFileRec::path.at, DeleteFileRec::path.width, file))
      return make_error(kErrPathTooLong, "directory: path too long to delete", file);
  }
  // The person file is what makes a directory exist (the list finds "*.PER"): when the server
  // keeps it, nothing else is touched and the removal failed.
  if (const u16 st = link.fax_request(deletes[0], link::FB_DELETE_FILE); st != 0)
    return refused(st, kRemoveRefused);
  // Without its person file the directory is no longer listed, so the outcome of these deletes
  // does not change the result.
  for (size_t i = 1; i < deletes.size(); ++i) (void)link.fax_request(deletes[i], link::FB_DELETE_FILE);

  // Only the removal of the default directory needs the user record. After the clear,
  // DirDefaultBase falls back to private number 0. An error from here on is reported although the
  // directory is already gone.
  if (!equals_ignore_case(entry.base, DirDefaultBase(session))) return {};
  session.default_base.clear();
  auto user = get_own_user(link);
  if (!user) return user.error();
  (*user)[UserRec::default_directory.at] = 0;
  return put_user(link, *user);
}

// Tells whether the directory still exists after remove_directory failed. Negative codes count as
// errors raised before a delete was sent, and the message marks a refused first delete. Another
// server status, such as a failed write of the user record, came after the files were deleted.
bool remove_left_directory(const Error& e) { return e.code < 0 || e.message == kRemoveRefused; }

}  // namespace brivon::directory
