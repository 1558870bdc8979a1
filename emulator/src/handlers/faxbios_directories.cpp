// Phone directories: FB_OPEN_DIRECTORY ... FB_REMOVE_MEMBER, FB_CREATE_DIRECTORY, FB_DELETE_FILE,
// FB_READ_DIRECTORY_INFO, FB_WRITE_DIRECTORY_INFO; and SYS_FIND_FILE on the system channel.
//
// A faxbios connection acts for the account logged on through its system connection. Shared
// directories are read by every account and changed only by administrators and holders of
// "Manage Shared Directories"; a private one is read and changed only by its owner (and
// administrators). One update open per directory at a time.
#include <algorithm>
#include <optional>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/directory.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

namespace dr = brivon::directory;
using state::Directory;
using state::DirectoryPart;

std::string raw(std::span<const u8> r, link::Text t) { return get_raw_text(r, t.at, t.width); }

// What a request wants to do with a directory. Update is also what makes fb_open_directory take
// the directory's lock.
enum class Access { Read, Update };

// A member list travels as one id block, whose u16 length must hold 2n + 4.
constexpr size_t kMaxMembers = (0xFFFF - 4) / 2;

// The base name of a directory path "C:\BRIVON\PHONE\<base>"; a status when it is none.
u16 directory_base(const std::string& wire, std::string& base) {
  auto path = state::parse_server_path(wire);
  if (!path) return kStatusBadRequest;
  // Exactly two parts are accepted, the folder and the name in it, so neither the folder itself
  // nor anything deeper gets through.
  if (path->size() != 2 || !state::in_phone_folder(*path)) return kStatusAccessDenied;
  base = (*path)[1];
  return state::directory_kind(base) ? kStatusOk : kStatusBadRequest;
}

// The owner and the shared flag come from the base name alone, so this works for directories that
// do not exist yet, as fb_create_directory needs. A name of no known kind is refused before the
// administrator test, for administrators too.
u16 check_access(const state::Account& me, std::string_view base, Access access) {
  const auto kind = state::directory_kind(base);
  if (!kind) return kStatusBadRequest;
  if (is_admin(me)) return kStatusOk;
  if (kind->shared) return access == Access::Read || has_right(me, link::kRightManageShared) ? kStatusOk : kStatusAccessDenied;
  return equals_ignore_case(kind->owner, me.user) ? kStatusOk : kStatusAccessDenied;
}

// Counts on from the last handle, so a closed one is not reused at once. After 65535 the counter
// wraps to 0, which is skipped because it means "no handle". The loop ends only if some number is
// free; fb_open_directory checks the handle limit before calling.
u16 new_handle(u16& last, const auto& used) {
  do {
    ++last;
  } while (last == 0 || used.contains(last));
  return last;
}

// The directory behind the handle at +12 (core.mu held).
u16 open_directory(FbCall& call, Access access, Directory** out) {
  Core& core = call.conn.core;
  if (!core.account_for(call.conn)) return kStatusNotLoggedOn;
  // Handles belong to one connection; the same number on another connection is a different handle
  // or none.
  auto it = call.conn.directories.find(get_u16le(call.record, 12));
  if (it == call.conn.directories.end()) return kStatusBadHandle;
  // The directory's access rules were applied at open and are not applied again; the flag stored
  // then decides.
  if (access == Access::Update && !it->second.update) return kStatusAccessDenied;
  *out = core.directories().get(it->second.key, it->second.generation);
  // The lookup takes the generation seen at open as well as the key, and when it yields nothing
  // the client gets "not found". The pointer is for use under the same hold of core.mu.
  return *out ? kStatusOk : kStatusNotFound;
}

// Writes one part of the directory as it stands in memory. Callers change memory first, so each of
// them must keep the old value and put it back when this fails.
u16 save(Core& core, const Directory& d, DirectoryPart part) {
  if (auto ok = core.directories().files().save(d, part); !ok) {
    core.log(ok.error().text());
    return kStatusIoError;
  }
  return kStatusOk;
}

// Positions count from 0, and one past the end gives null, so a client can walk the list until
// "not found". Every mode other than kReadByPosition is taken as a lookup by id, which is why
// callers check the mode first.
template <typename Entry>
Entry* entry_by(std::vector<Entry>& list, u16 mode, u16 key, Entry* (Directory::*by_id)(u16), Directory& d) {
  if (mode == dr::kReadByPosition) return key < list.size() ? &list[key] : nullptr;
  return (d.*by_id)(key);
}

template <typename Entry>
void insert_sorted(std::vector<Entry>& list, Entry e) {
  // Relies on the list already being sorted by id: with 1, 4 and 7 present, 5 goes in before the
  // 7.
  auto at = std::lower_bound(list.begin(), list.end(), e.id, [](const Entry& x, u16 id) { return x.id < id; });
  list.insert(at, std::move(e));
}

}  // namespace

// Checks run from cheap to lasting: account, mode, path and rights first, then the handle limit,
// then finding or creating the directory, and only then the lock and the handle.
u16 fb_open_directory(FbCall& call) {
  using R = dr::OpenDirectoryRec;
  Core& core = call.conn.core;
  auto r = call.record;
  const u16 mode = link::get(r, R::mode);
  // Cleared before any check, so every failure answers with handle 0, which new_handle never gives
  // out.
  link::put(r, R::handle, 0);
  link::put(r, R::person_count, 0);
  link::put(r, R::group_count, 0);
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  if (mode != dr::kOpenReadOnly && mode != dr::kOpenUpdate) return kStatusBadRequest;
  std::string base;
  if (const u16 s = directory_base(raw(r, R::path), base); s != kStatusOk) return s;
  const Access access = mode == dr::kOpenUpdate ? Access::Update : Access::Read;
  if (const u16 s = check_access(*me, base, access); s != kStatusOk) return s;
  // Checked before anything is created or locked, so an open refused here leaves nothing to undo.
  if (call.conn.directories.size() >= kMaxHandlesPerConnection) return kStatusLimit;
  // Two different failures: an error is a storage problem, while a null pointer inside a good
  // result means there is no such directory.
  auto d = core.directories().get(base);
  if (!d) {
    core.log(d.error().text());
    return kStatusIoError;
  }
  // A user without a default directory works on private number 000: it is there when its owner
  // first opens it.
  const auto kind = state::directory_kind(base);
  // Holds for a read-only open too. An administrator opening another user's missing 000 does not
  // create it and gets "not found".
  if (!*d && !kind->shared && equals_ignore_case(kind->owner, me->user) && base.ends_with("000")) {
    d = core.directories().create(base, utf8_to_cp1252(me->full_name.empty() ? me->user : me->full_name));
    if (!d) {
      core.log(d.error().text());
      return kStatusIoError;
    }
  }
  if (!*d) return kStatusNotFound;
  // Taken from the directory found, not from the text of the request, so the lock and the handle
  // share one key.
  const std::string key = state::DirectoryTable::key((*d)->base);
  // The last step that can refuse. Once the lock is held the handle is always entered, and closing
  // that handle releases the lock.
  if (access == Access::Update && !core.directories().lock(key, &call.conn)) return kStatusInUse;
  const u16 handle = new_handle(call.conn.last_directory_handle, call.conn.directories);
  call.conn.directories[handle] = DirectoryHandle{key, (*d)->generation, access == Access::Update};
  link::put(r, R::handle, handle);
  // The reply field has 16 bits; 65536 entries are reported as 65535 instead of wrapping to 0.
  link::put(r, R::person_count, u16(std::min<size_t>((*d)->persons.size(), 0xFFFF)));
  link::put(r, R::group_count, u16(std::min<size_t>((*d)->groups.size(), 0xFFFF)));
  return kStatusOk;
}

// Needs only the handle, not a logged-on account, so a connection can still give up its lock after
// its account is gone.
u16 fb_close_directory(FbCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  auto it = call.conn.directories.find(link::get(call.record, dr::CloseDirectoryRec::handle));
  if (it == call.conn.directories.end()) return kStatusBadHandle;
  // Must come before the erase, which destroys the key used here. Read handles took no lock.
  if (it->second.update) core.directories().unlock(it->second.key, &call.conn);
  call.conn.directories.erase(it);
  return kStatusOk;
}

u16 fb_read_person(FbCall& call) {
  using R = dr::ReadPersonRec;
  std::lock_guard lock(call.conn.core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Read, &d); s != kStatusOk) return s;
  const u16 mode = link::get(call.record, R::mode);
  if (mode != dr::kReadById && mode != dr::kReadByPosition) return kStatusBadRequest;
  const state::PersonEntry* p = entry_by(d->persons, mode, link::get(call.record, R::key), &Directory::person, *d);
  if (!p) return kStatusNotFound;
  // The stored record goes out whole. Its first two bytes hold the id, so a client that reads by
  // position learns which id to write back.
  std::copy(p->record.begin(), p->record.end(), call.record.begin() + R::kPerson);
  return kStatusOk;
}

// An id of 0 in the record asks for a new person; any other id must exist and has its record
// replaced. The id used goes back in reply_id either way.
u16 fb_write_person(FbCall& call) {
  using R = dr::WritePersonRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Update, &d); s != kStatusOk) return s;
  state::PersonEntry p;
  std::copy_n(call.record.begin() + R::kPerson, state::kPersonBytes, p.record.begin());
  p.id = get_u16le(p.record, 0);
  // Only what changes is kept for the way back: directories may hold thousands of persons.
  const u16 next_before = d->next_person_id;
  std::optional<state::PersonEntry> replaced;
  if (p.id == 0) {
    p.id = d->take_person_id();
    // 0 is never a valid id, so here it means that none is left to give.
    if (p.id == 0) return kStatusLimit;
    // The id is kept twice, in p.id and inside the record; fb_read_person sends only the record,
    // so both must agree.
    put_u16le(p.record, 0, p.id);
    insert_sorted(d->persons, p);
  } else if (state::PersonEntry* old = d->person(p.id)) {
    replaced = *old;
    *old = p;
  } else {
    return kStatusNotFound;
  }
  if (const u16 s = save(core, *d, DirectoryPart::Persons); s != kStatusOk) {
    // Gives back an id taken for a person that was not saved. `replaced` then picks the undo: when
    // set, the old entry is written back in place; when empty, the inserted one is removed.
    d->next_person_id = next_before;
    if (replaced) {
      *d->person(p.id) = *replaced;
    } else {
      std::erase_if(d->persons, [&](const state::PersonEntry& e) { return e.id == p.id; });
    }
    return s;
  }
  link::put(call.record, R::reply_id, p.id);
  return kStatusOk;
}

// Removes the person and also its id from every group, so that no member list names somebody who
// is gone.
u16 fb_delete_person(FbCall& call) {
  using R = dr::DeleteEntryRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Update, &d); s != kStatusOk) return s;
  const u16 id = link::get(call.record, R::id);
  if (!d->person(id)) return kStatusNotFound;
  // Persons and groups may both change below, so the whole directory is kept for the way back.
  const auto before = *d;
  std::erase_if(d->persons, [&](const state::PersonEntry& p) { return p.id == id; });
  bool members_changed = false;
  // Uses |= and not a short-circuiting ||, which would skip the erase in the remaining groups
  // after the first hit.
  for (auto& g : d->groups) members_changed |= std::erase(g.members, id) > 0;
  u16 s = save(core, *d, DirectoryPart::Persons);
  // The member lists are written only if a group lost somebody, and only after the persons were
  // saved.
  if (s == kStatusOk && members_changed) s = save(core, *d, DirectoryPart::Members);
  if (s != kStatusOk) *d = before;
  return s;
}

u16 fb_read_group(FbCall& call) {
  using R = dr::ReadGroupRec;
  std::lock_guard lock(call.conn.core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Read, &d); s != kStatusOk) return s;
  const u16 mode = link::get(call.record, R::mode);
  if (mode != dr::kReadById && mode != dr::kReadByPosition) return kStatusBadRequest;
  const state::GroupEntry* g = entry_by(d->groups, mode, link::get(call.record, R::key), &Directory::group, *d);
  if (!g) return kStatusNotFound;
  link::put(call.record, R::id, g->id);
  put_raw_text(call.record, R::name.at, R::name.width, g->name);
  // The client has to send this same count to fb_read_members.
  link::put(call.record, R::member_count, u16(g->members.size()));
  return kStatusOk;
}

u16 fb_read_members(FbCall& call) {
  using R = dr::ReadMembersRec;
  std::lock_guard lock(call.conn.core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Read, &d); s != kStatusOk) return s;
  const state::GroupEntry* g = d->group(link::get(call.record, R::group_id));
  if (!g) return kStatusNotFound;
  // The block the client reads is sized by the count it sends; it must be the group's.
  if (link::get(call.record, R::count) != g->members.size()) return kStatusBadRequest;
  // Two bytes per id: three members make six bytes, with ids at 0, 2 and 4. An empty group gives
  // an empty block and still succeeds.
  call.out_data.resize(2 * g->members.size());
  for (size_t i = 0; i < g->members.size(); ++i) put_u16le(call.out_data, 2 * i, g->members[i]);
  return kStatusOk;
}

// An id of 0 creates a group and any other id renames an existing one. Members are never touched
// here; they change through change_member.
u16 fb_write_group(FbCall& call) {
  using R = dr::WriteGroupRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Update, &d); s != kStatusOk) return s;
  u16 id = link::get(call.record, R::id);
  const std::string name = raw(call.record, R::name);
  // Copied before take_group_id runs, so putting it back also undoes the taking of an id.
  const auto before = *d;
  if (id == 0) {
    id = d->take_group_id();
    if (id == 0) return kStatusLimit;
    // A new group has no members, so saving the Groups part alone is enough.
    insert_sorted(d->groups, state::GroupEntry{id, name, {}});
  } else if (state::GroupEntry* g = d->group(id)) {
    g->name = name;
  } else {
    return kStatusNotFound;
  }
  if (const u16 s = save(core, *d, DirectoryPart::Groups); s != kStatusOk) {
    *d = before;
    return s;
  }
  link::put(call.record, R::reply_id, id);
  return kStatusOk;
}

u16 fb_delete_group(FbCall& call) {
  using R = dr::DeleteEntryRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Update, &d); s != kStatusOk) return s;
  const u16 id = link::get(call.record, R::id);
  state::GroupEntry* g = d->group(id);
  if (!g) return kStatusNotFound;
  // Read now because g points into the list that the erase below shifts; it must not be used after
  // that.
  const bool had_members = !g->members.empty();
  const auto before = *d;
  std::erase_if(d->groups, [&](const state::GroupEntry& e) { return e.id == id; });
  u16 s = save(core, *d, DirectoryPart::Groups);
  // Groups and member lists are separate parts; the second needs writing only if the group had
  // members to lose.
  if (s == kStatusOk && had_members) s = save(core, *d, DirectoryPart::Members);
  if (s != kStatusOk) *d = before;
  return s;
}

namespace {

// Shared body of adding and removing. Adding somebody who is already a member succeeds without a
// save, while removing somebody who is not is "not found".
u16 change_member(FbCall& call, bool add) {
  using R = dr::MemberRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Update, &d); s != kStatusOk) return s;
  state::GroupEntry* g = d->group(link::get(call.record, R::group_id));
  const u16 person = link::get(call.record, R::person_id);
  // The person must exist for a removal as well as for an addition.
  if (!g || !d->person(person)) return kStatusNotFound;
  auto it = std::find(g->members.begin(), g->members.end(), person);
  const std::vector<u16> before = g->members;
  if (add) {
    if (it != g->members.end()) return kStatusOk;  // already a member
    // The limit is (65535 - 4) / 2 = 32765 members: their ids take 65530 bytes, and with the 4
    // extra bytes the length is 65534, which still fits 16 bits.
    if (g->members.size() >= kMaxMembers) return kStatusLimit;
    // Appended, so members stay in the order they were added, not in id order.
    g->members.push_back(person);
  } else {
    if (it == g->members.end()) return kStatusNotFound;
    g->members.erase(it);
  }
  if (const u16 s = save(core, *d, DirectoryPart::Members); s != kStatusOk) {
    // g is still valid: only the member list inside the group changed, not the list of groups.
    g->members = before;
    return s;
  }
  return kStatusOk;
}

}  // namespace

u16 fb_add_member(FbCall& call) { return change_member(call, true); }
u16 fb_remove_member(FbCall& call) { return change_member(call, false); }

// Makes the directory but opens no handle; the client has to call fb_open_directory to work on it.
u16 fb_create_directory(FbCall& call) {
  using R = dr::CreateDirectoryRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  std::string base;
  if (const u16 s = directory_base(raw(call.record, R::path), base); s != kStatusOk) return s;
  if (const u16 s = check_access(*me, base, Access::Update); s != kStatusOk) return s;
  const auto kind = state::directory_kind(base);
  // Matters for administrators: check_access already held everybody else to their own name.
  if (!kind->shared && !core.store().model().accounts.find_by_name(kind->owner)) return kStatusBadRequest;
  // Refuses a taken name before create runs, so an existing directory is not replaced.
  if (core.directories().files().find(base)) return kStatusNameInUse;
  auto d = core.directories().create(base, raw(call.record, R::description));
  if (!d) {
    core.log(d.error().text());
    return kStatusIoError;
  }
  return kStatusOk;
}

// Deletes one part file at a time. A directory counts as existing while its .PER file does, so
// that file must go first and the other parts can follow.
u16 fb_delete_file(FbCall& call) {
  using R = dr::DeleteFileRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  auto path = state::parse_server_path(raw(call.record, R::path));
  if (!path) return kStatusBadRequest;
  // Only the files of phone directories are deleted this way.
  if (path->size() != 2 || !state::in_phone_folder(*path)) return kStatusAccessDenied;
  const std::string& name = (*path)[1];
  // The last dot separates the extension, so any earlier dot stays in the base name.
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return kStatusBadRequest;
  const std::string base = name.substr(0, dot);
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  const auto* part = std::find_if(std::begin(state::kPartExtensions), std::end(state::kPartExtensions),
                                  [&](std::string_view e) { return equals_ignore_case(e, ext); });
  if (part == std::end(state::kPartExtensions)) return kStatusBadRequest;
  if (const u16 s = check_access(*me, base, Access::Update); s != kStatusOk) return s;
  const auto file = core.directories().files().find_file(name);
  if (!file) return kStatusNotFound;
  // Depends on the order of state::kPartExtensions: the persons' extension has to be its first
  // element.
  const bool is_persons = part == std::begin(state::kPartExtensions);
  if (is_persons) {
    // Only another connection's update lock stops the deletion; one held by this connection does
    // not.
    if (core.directories().locked_by_other(state::DirectoryTable::key(base), &call.conn)) return kStatusInUse;
  } else if (core.directories().files().find(base)) {
    return kStatusInUse;  // the directory still exists: its .PER file goes first
  }
  if (auto ok = core.directories().files().remove_file(*file); !ok) {
    core.log(ok.error().text());
    return kStatusIoError;
  }
  // Done only after the file is really gone, so a failed removal leaves the directory in memory as
  // it was.
  if (is_persons) core.directories().forget(base);
  return kStatusOk;
}

u16 fb_read_directory_info(FbCall& call) {
  using R = dr::DirectoryInfoRec;
  std::lock_guard lock(call.conn.core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Read, &d); s != kStatusOk) return s;
  put_raw_text(call.record, R::description.at, R::description.width, d->description);
  return kStatusOk;
}

u16 fb_write_directory_info(FbCall& call) {
  using R = dr::DirectoryInfoRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  Directory* d = nullptr;
  if (const u16 s = open_directory(call, Access::Update, &d); s != kStatusOk) return s;
  // Moved out because the next line overwrites it anyway; a failed save moves it back.
  std::string before = std::move(d->description);
  d->description = raw(call.record, R::description);
  if (const u16 s = save(core, *d, DirectoryPart::Description); s != kStatusOk) {
    d->description = std::move(before);
    return s;
  }
  return kStatusOk;
}

// Lists files across several calls. Ordinal 0 matches the pattern and stores the names on the
// connection; later ordinals only read that stored list, so files that come or go in between do
// not shift the positions. A client must therefore start at 0 for each new pattern.
u32 sys_find_file(SysCall& call) {
  using R = dr::FindFileRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  const u32 ordinal = link::get(call.record, R::ordinal);
  if (ordinal == 0) {
    // A new enumeration: the pattern names files of the phone-directory folder only.
    const std::string pattern = cp1252_to_utf8(raw(call.record, R::name));
    // Emptied before the pattern is checked, so a refused pattern does not leave the previous list
    // to be read on.
    call.conn.found_files.clear();
    // Separators and drive colons are refused, so the pattern can only be a plain name.
    if (pattern.empty() || pattern.find_first_of("\\/:") != std::string::npos) {
      put_raw_text(call.record, R::name.at, R::name.width, "");
      return kStatusBadRequest;
    }
    for (const std::string& name : core.directories().files().list()) {
      if (!state::wildcard_match(pattern, name)) continue;
      // Without a dot rfind gives npos, and the base is then the whole name.
      const size_t dot = name.rfind('.');
      const std::string base = name.substr(0, dot);
      // Files that belong to no known kind of directory are listed for administrators only.
      if (!is_admin(*me) && (!state::directory_kind(base) || check_access(*me, base, Access::Read) != kStatusOk))
        continue;
      call.conn.found_files.push_back(utf8_to_cp1252(name));
    }
  }
  // Ends the enumeration: with three matches, 0 to 2 give names and 3 gets "not found". No match
  // at all ends it at 0.
  if (ordinal >= call.conn.found_files.size()) {
    put_raw_text(call.record, R::name.at, R::name.width, "");
    return kStatusNotFound;
  }
  const std::string& found = call.conn.found_files[ordinal];
  // A name as long as the field would leave no room for the closing zero, so it is refused rather
  // than cut.
  if (found.size() >= R::name.width) return kStatusBadRequest;
  put_raw_text(call.record, R::name.at, R::name.width, found);
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
