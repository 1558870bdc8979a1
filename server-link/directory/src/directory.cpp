#include "brivon/directory/directory.h"

#include <array>
#include <utility>

#include "brivon/base/text.h"
#include "brivon/directory/id_block.h"

namespace brivon::directory {
namespace {

using link::fb_size;

template <u32 Id>
using FbRecord = std::array<u8, fb_size(Id)>;

Error refused(u32 status, const char* what) { return make_error(int(status), what); }

template <class Entry, class ReadAt>
Result<EntryList<Entry>> read_all(u16 count, ReadAt read_at, const char* broke_off) {
  EntryList<Entry> list;
  for (u32 p = 0; p < count; ++p) {
    auto entry = read_at(u16(p));
    if (entry) {
      list.entries.push_back(std::move(*entry));
    } else if (const int code = entry.error().code; code > 0 && link::is_pipe_failure(u32(code))) {
      return make_error(code, broke_off);
    } else {
      ++list.refused;
    }
  }
  return list;
}

}  // namespace

Result<Directory> Directory::open(link::Link& link, std::string_view path, u16 mode) {
  FbRecord<link::FB_OPEN_DIRECTORY> r{};
  if (!put_text(r, OpenDirectoryRec::path.at, OpenDirectoryRec::path.width, path))
    return make_error(kErrPathTooLong, "directory: path too long to open", std::string(path));
  link::put(r, OpenDirectoryRec::mode, mode);
  if (const u16 st = link.fax_request(r, link::FB_OPEN_DIRECTORY); st != 0)
    return refused(st, "directory: open refused");
  return Directory(link, link::get(r, OpenDirectoryRec::handle), link::get(r, OpenDirectoryRec::person_count),
                   link::get(r, OpenDirectoryRec::group_count));
}

Directory::Directory(Directory&& other) noexcept
    : link_(std::exchange(other.link_, nullptr)), handle_(other.handle_), persons_(other.persons_),
      groups_(other.groups_) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  if (this != &other) {
    close();
    link_ = std::exchange(other.link_, nullptr);
    handle_ = other.handle_;
    persons_ = other.persons_;
    groups_ = other.groups_;
  }
  return *this;
}

Directory::~Directory() { close(); }

void Directory::close() {
  if (link_ == nullptr) return;
  DirClose(*std::exchange(link_, nullptr), handle_);
}

void DirClose(link::Link& link, u16 handle) {
  FbRecord<link::FB_CLOSE_DIRECTORY> r{};
  link::put(r, CloseDirectoryRec::handle, handle);
  (void)link.fax_request(r, link::FB_CLOSE_DIRECTORY);
}

Result<Person> Directory::read_person(u16 mode, u16 key) {
  FbRecord<link::FB_READ_PERSON> r{};
  link::put(r, ReadPersonRec::handle, handle_);
  link::put(r, ReadPersonRec::mode, mode);
  link::put(r, ReadPersonRec::key, key);
  if (const u16 st = link_->fax_request(r, link::FB_READ_PERSON); st != 0)
    return refused(st, "directory: person read refused");
  return decode_person(std::span<const u8>(r).subspan(ReadPersonRec::kPerson));
}

Result<EntryList<Person>> Directory::read_persons() {
  return read_all<Person>(persons_, [this](u16 p) { return read_person(kReadByPosition, p); },
                          "directory: person list broke off");
}

Result<u16> Directory::write_person(const Person& person) {
  FbRecord<link::FB_WRITE_PERSON> r{};
  link::put(r, WritePersonRec::handle, handle_);
  encode_person(person, std::span<u8>(r).subspan(WritePersonRec::kPerson));
  if (const u16 st = link_->fax_request(r, link::FB_WRITE_PERSON); st != 0)
    return refused(st, "directory: person write refused");
  return link::get(r, WritePersonRec::reply_id);
}

Status Directory::delete_person(u16 id) {
  FbRecord<link::FB_DELETE_PERSON> r{};
  link::put(r, DeleteEntryRec::handle, handle_);
  link::put(r, DeleteEntryRec::id, id);
  if (const u16 st = link_->fax_request(r, link::FB_DELETE_PERSON); st != 0)
    return refused(st, "directory: person delete refused");
  return {};
}

Result<Group> Directory::read_group(u16 mode, u16 key) {
  FbRecord<link::FB_READ_GROUP> r{};
  link::put(r, ReadGroupRec::handle, handle_);
  link::put(r, ReadGroupRec::mode, mode);
  link::put(r, ReadGroupRec::key, key);
  if (const u16 st = link_->fax_request(r, link::FB_READ_GROUP); st != 0)
    return refused(st, "directory: group read refused");
  return decode_group(std::span<const u8>(r).subspan(ReadGroupRec::kGroup));
}

Result<EntryList<Group>> Directory::read_groups() {
  return read_all<Group>(groups_, [this](u16 p) { return read_group(kReadByPosition, p); },
                         "directory: group list broke off");
}

Result<std::vector<u16>> Directory::read_members(u16 group_id, u16 count) {
  if (count == 0) return std::vector<u16>{};
  // The block length is a u16, so a count past this cannot be framed; nothing is asked.
  if (count > kMaxBlockIds) return make_error(kErrTooMany, "directory: member count too large for one block");
  FbRecord<link::FB_READ_MEMBERS> r{};
  link::put(r, ReadMembersRec::handle, handle_);
  link::put(r, ReadMembersRec::group_id, group_id);
  link::put(r, ReadMembersRec::count, count);
  std::vector<u8> block(id_block_size(count));
  if (const u16 st = link_->fax_request_data(r, link::FB_READ_MEMBERS, block, link::Direction::Receive); st != 0)
    return refused(st, "directory: member read refused");
  return parse_id_block(block, count);
}

Result<u16> Directory::write_group(u16 id, std::string_view name) {
  FbRecord<link::FB_WRITE_GROUP> r{};
  link::put(r, WriteGroupRec::handle, handle_);
  link::put(r, WriteGroupRec::id, id);
  put_text(r, WriteGroupRec::name.at, WriteGroupRec::name.width, name);
  if (const u16 st = link_->fax_request(r, link::FB_WRITE_GROUP); st != 0)
    return refused(st, "directory: group write refused");
  return link::get(r, WriteGroupRec::reply_id);
}

Status Directory::delete_group(u16 id) {
  FbRecord<link::FB_DELETE_GROUP> r{};
  link::put(r, DeleteEntryRec::handle, handle_);
  link::put(r, DeleteEntryRec::id, id);
  if (const u16 st = link_->fax_request(r, link::FB_DELETE_GROUP); st != 0)
    return refused(st, "directory: group delete refused");
  return {};
}

namespace {
Status member_request(link::Link& link, u32 id, u16 handle, u16 group_id, u16 person_id) {
  FbRecord<link::FB_ADD_MEMBER> r{};
  static_assert(fb_size(link::FB_ADD_MEMBER) == fb_size(link::FB_REMOVE_MEMBER));
  link::put(r, MemberRec::handle, handle);
  link::put(r, MemberRec::group_id, group_id);
  link::put(r, MemberRec::person_id, person_id);
  if (const u16 st = link.fax_request(r, id); st != 0) return refused(st, "directory: member change refused");
  return {};
}
}  // namespace

Status Directory::add_member(u16 group_id, u16 person_id) {
  return member_request(*link_, link::FB_ADD_MEMBER, handle_, group_id, person_id);
}
Status Directory::remove_member(u16 group_id, u16 person_id) {
  return member_request(*link_, link::FB_REMOVE_MEMBER, handle_, group_id, person_id);
}

Result<std::string> Directory::read_description() {
  FbRecord<link::FB_READ_DIRECTORY_INFO> r{};
  link::put(r, DirectoryInfoRec::handle, handle_);
  if (const u16 st = link_->fax_request(r, link::FB_READ_DIRECTORY_INFO); st != 0)
    return refused(st, "directory: description read refused");
  return get_text(r, DirectoryInfoRec::description.at, DirectoryInfoRec::description.width);
}

Status Directory::write_description(std::string_view description) {
  FbRecord<link::FB_WRITE_DIRECTORY_INFO> r{};
  link::put(r, DirectoryInfoRec::handle, handle_);
  put_text(r, DirectoryInfoRec::description.at, DirectoryInfoRec::description.width, description);
  if (const u16 st = link_->fax_request(r, link::FB_WRITE_DIRECTORY_INFO); st != 0)
    return refused(st, "directory: description write refused");
  return {};
}

}  // namespace brivon::directory
