// The phone directory store of a session: directory names and paths, the user's default
// directory, and listing, creating, renaming, removing and choosing directories.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/directory/directory.h"
#include "brivon/link/link.h"
#include "brivon/link/session.h"

namespace brivon::directory {

// What the session knows for directory work (kept from logon).
struct DirSession {
  std::string directory_path;  // phone-directory path of the session information
  std::string user_name;       // the logged-on user name
  u32 rights = 0;              // access rights (brivon::link::Right)
  std::string default_base;    // the user record's default directory, changed mark cleared
};

// The directory part of a logged-on session. The copy's default_base is the one the directory
// operations change; keep it for the session's life.
DirSession make_dir_session(const link::Session& session);

// The phone-directory path of an FB_GET_SERVER_INFO reply.
std::string directory_path_from_server_info(std::span<const u8> server_info);
// The default-directory field of a user record with the changed mark (bit 7 of its first byte)
// cleared; empty when only the mark was set.
std::string default_base_from_user_record(std::span<const u8> user_record);

// Names that go into a path or a find pattern must not widen the match or leave the folder:
// refuses empty names and names holding "*", "?", "\", "/", ":" or control characters.
Status check_name(std::string_view name);

// A directory's identity: number 0..999 and kind. List entries carry it as a 32-bit value.
struct DirId {
  u16 number = 0;
  bool shared = false;
  constexpr u32 value() const { return u32(number) | (shared ? 0x10000u : 0u); }
  static constexpr DirId from_value(u32 v) { return {u16(v & 0xFFFF), (v & 0x10000) != 0}; }
};
// "_%03d" for shared, "%s%03d" with the user name for private.
std::string dir_base_name(const DirSession& session, DirId id);

// The directory path of a base name: the phone-directory path with its last component replaced.
// Refuses a base name that check_name() refuses.
Result<std::string> DirPath(const DirSession& session, std::string_view base);
// The session's default directory, or the private number 000 when it has none.
std::string DirDefaultBase(const DirSession& session);
// Opens the default directory (kOpenUpdate or kOpenReadOnly).
Result<Directory> DirOpenDefault(link::Link& link, const DirSession& session, u16 mode);
// After persons were saved: sets the changed mark in the user's own record when its default is
// private (or empty) and not yet marked. True when it wrote the mark. The record is written back
// only when it could be read.
Result<bool> DirMarkChanged(link::Link& link);

// Finds server files: SYS_FIND_FILE ordinal 0 with the pattern, then 1, 2, ... until a reply
// has a non-zero status. A broken connection (140, 200, 201) fails the search with that status.
Result<std::vector<std::string>> find_files(link::Link& link, std::string_view pattern);

struct DirEntry {
  std::string base;  // as found on the server; operations address the directory by it
  DirId id;
  std::optional<std::string> description;  // none when the directory could not be opened
  bool is_default = false;
  // What a list shows: the description, or the base name when it could not be read.
  const std::string& shown() const { return description ? *description : base; }
};

struct DirList {
  std::vector<DirEntry> entries;  // private first, then shared, each by description (case ignored)
  std::optional<size_t> default_index;  // none: the "Default Directory" box shows "None"
  size_t unread = 0;  // entries whose description the server refused (listed by base name)
};

// Lists the shared, then the private directories, reading each description read-only. A
// connection that breaks off is an error, never a short list.
Result<DirList> list_directories(link::Link& link, const DirSession& session);

// Whether the session may rename or remove (or create) a directory of that kind.
bool may_manage(const DirSession& session, bool shared);

// The lowest number 0..999 that no directory of the kind uses.
Result<u16> find_free_number(link::Link& link, const DirSession& session, bool shared);

// Longest description the dialogs accept (the wire field holds more).
inline constexpr size_t kMaxDescription = 40;

// Creates a directory of the kind with the lowest free number and the description (1..40
// characters). It is not made the default.
Result<DirEntry> create_directory(link::Link& link, const DirSession& session, bool shared,
                                  std::string_view description);

// Writes a new description (open for update, write, close). Fails when the open or the write was
// refused.
Status rename_directory(link::Link& link, const DirSession& session, const DirEntry& entry,
                        std::string_view description);

// Makes the directory the session's default and writes it into the user's record. The account is
// written only when it could be read; an error says the record was not updated.
Status set_default_directory(link::Link& link, DirSession& session, const DirEntry& entry);

// Deletes the directory's four files. When the server refuses to delete the person file the
// directory stays as it was (default included) and the removal fails. When it was the default,
// the session falls back to number 000 and the user's record is cleared, only after it could be
// read; an error after the files are gone means the record could not be read or written.
Status remove_directory(link::Link& link, DirSession& session, const DirEntry& entry);
// True when a failed remove_directory() touched nothing (the server kept the person file, or the
// name could not be sent); false when the files went but the user record could not be cleared.
bool remove_left_directory(const Error& e);

// Texts the directory screens show on failures.
inline constexpr const char* kTextInUse = "The selected phone directory is currently in use by another workstation.";
inline constexpr const char* kTextCannotOpen = "The selected phone directory could not be opened.";
inline constexpr const char* kTextCannotCreate = "The phone directory could not be created.";
inline constexpr const char* kTextCannotUpdate =
    "The phone directory could not be updated. This file may be in use by another workstation.";
inline constexpr const char* kTextRemoveConfirm = "Remove phone directory %s from system?";

}  // namespace brivon::directory
