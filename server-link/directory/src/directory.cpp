/*
 * Carries out the operations of an open phone directory as FB requests. A single request fills a
 * zeroed record of fixed size, sends it and reads the answer out of the same record; a non-zero
 * status becomes an error with that code. Whole lists go through read_all(), which sends many
 * reads through the link's window. The handle and both counts come from open() and are not updated
 * by later writes or deletes. The requests use link_ without a check, so none may be made after
 * close() or on a moved-from object, and the Link must outlive the Directory.
 */
#include "brivon/directory/directory.h"

#include <array>
#include <utility>

#include "brivon/base/text.h"
#include "brivon/directory/id_block.h"

namespace brivon::directory {
namespace {

using link::fb_size;

// The size follows from the message id at compile time, so a record always matches the request it
// is declared for.
template <u32 Id>
using FbRecord = std::array<u8, fb_size(Id)>;

// Keeps the status as a positive code, which tells it apart from the negative codes found by the
// client.
Error refused(u32 status, const char* what) { return make_error(int(status), what); }

// FB_READ_PERSON and FB_READ_GROUP requests (the same three fields).
template <class Rec>
void fill_read(std::span<u8> r, u16 handle, u16 mode, u16 key) {
  // The offsets come from Rec, so persons and groups share this code even if their layouts differ.
  link::put(r, Rec::handle, handle);
  link::put(r, Rec::mode, mode);
  link::put(r, Rec::key, key);
}

// Every entry by position through the link's window: fill(record, position) makes a request,
// decode(reply) the entry. A refused read is counted and the list goes on; a broken connection
// ends it.
template <class Entry, class Fill, class Decode>
Result<EntryList<Entry>> read_all(link::Link& link, u32 id, u16 count, Fill fill, Decode decode, const char* broke_off) {
  EntryList<Entry> list;
  // The reply callback can only answer go on or stop, so the status that stopped it is kept here.
  u16 broken = 0;
  const u16 st = link.fax_flow(
      id,
      [&](size_t p, link::Link::FlowRequest& request) {
        // Compared before the cast: p is below count, so u16(p) loses nothing. Returning false
        // ends the requests.
        if (p >= count) return false;
        fill(request.record, u16(p));
        return true;
      },
      [&](size_t, const link::Link::FlowReply& reply) {
        if (reply.status == 0) {
          // Refused entries leave no gap: with one of 5 refused, entries holds 4 and refused is 1.
          // An index into entries is therefore not a position; address an entry by its id.
          list.entries.push_back(decode(reply.record));
        } else if (link::is_pipe_failure(reply.status)) {
          broken = reply.status;
          return false;
        } else {
          ++list.refused;
        }
        return true;
      });
  // Either failure drops the entries collected so far, so a caller never receives a partial list
  // as a success.
  if (st != 0) return make_error(st, broke_off);
  if (broken != 0) return make_error(broken, broke_off);
  return list;
}

}  // namespace

Result<Directory> Directory::open(link::Link& link, std::string_view path, u16 mode) {
  FbRecord<link::FB_OPEN_DIRECTORY> r{};
  // The result is checked because a path cut to the field's width could name a different
  // directory.
  if (!put_text(r, OpenDirectoryRec::path.at, OpenDirectoryRec::path.width, path))
    return make_error(kErrPathTooLong, "directory: path too long to open", std::string(path));
  link::put(r, OpenDirectoryRec::mode, mode);
  if (const u16 st = link.fax_request(r, link::FB_OPEN_DIRECTORY); st != 0)
    return refused(st, "directory: open refused");
  // From here the object owns the server's handle, and dropping the result closes it.
  return Directory(link, link::get(r, OpenDirectoryRec::handle), link::get(r, OpenDirectoryRec::person_count),
                   link::get(r, OpenDirectoryRec::group_count));
}

// The source is left with a null link_, so its destructor sends nothing and the handle is closed
// just once.
Directory::Directory(Directory&& other) noexcept
    : link_(std::exchange(other.link_, nullptr)), handle_(other.handle_), persons_(other.persons_),
      groups_(other.groups_) {}

Directory& Directory::operator=(Directory&& other) noexcept {
  // Without this test a self-move would close the handle it is meant to keep.
  if (this != &other) {
    // Closes the directory held so far before its handle is overwritten; otherwise nothing could
    // close it any more.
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
  // link_ becomes null before the request goes out, so a repeated close() returns at once,
  // whatever the server answered.
  DirClose(*std::exchange(link_, nullptr), handle_);
}

void DirClose(link::Link& link, u16 handle) {
  FbRecord<link::FB_CLOSE_DIRECTORY> r{};
  link::put(r, CloseDirectoryRec::handle, handle);
  (void)link.fax_request(r, link::FB_CLOSE_DIRECTORY);
}

Result<Person> Directory::read_person(u16 mode, u16 key) {
  FbRecord<link::FB_READ_PERSON> r{};
  fill_read<ReadPersonRec>(r, handle_, mode, key);
  if (const u16 st = link_->fax_request(r, link::FB_READ_PERSON); st != 0)
    return refused(st, "directory: person read refused");
  // The reply holds the person behind the request fields, so decoding starts at kPerson.
  return decode_person(std::span<const u8>(r).subspan(ReadPersonRec::kPerson));
}

// Asks for as many positions as open() reported; persons created since then through this object
// are not in that count.
Result<EntryList<Person>> Directory::read_persons() {
  return read_all<Person>(
      *link_, link::FB_READ_PERSON, persons_,
      [this](std::span<u8> r, u16 p) { fill_read<ReadPersonRec>(r, handle_, kReadByPosition, p); },
      [](std::span<const u8> r) { return decode_person(r.subspan(ReadPersonRec::kPerson)); },
      "directory: person list broke off");
}

// The person passed in is not changed. After creating with id 0 the caller must keep the returned
// id, or the next save creates another person.
Result<u16> Directory::write_person(const Person& person) {
  FbRecord<link::FB_WRITE_PERSON> r{};
  link::put(r, WritePersonRec::handle, handle_);
  encode_person(person, std::span<u8>(r).subspan(WritePersonRec::kPerson));
  if (const u16 st = link_->fax_request(r, link::FB_WRITE_PERSON); st != 0)
    return refused(st, "directory: person write refused");
  return link::get(r, WritePersonRec::reply_id);
}

// persons_ stays as it was, so a later read_persons() still asks for the count from opening.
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
  fill_read<ReadGroupRec>(r, handle_, mode, key);
  if (const u16 st = link_->fax_request(r, link::FB_READ_GROUP); st != 0)
    return refused(st, "directory: group read refused");
  return decode_group(std::span<const u8>(r).subspan(ReadGroupRec::kGroup));
}

Result<EntryList<Group>> Directory::read_groups() {
  return read_all<Group>(
      *link_, link::FB_READ_GROUP, groups_,
      [this](std::span<u8> r, u16 p) { fill_read<ReadGroupRec>(r, handle_, kReadByPosition, p); },
      [](std::span<const u8> r) { return decode_group(r.subspan(ReadGroupRec::kGroup)); },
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
  // The buffer must have its full size before the request, since the server's block is received
  // into it: 3 members need 2 * 3 + 4 = 10 bytes, and parse_id_block() then expects 10 in both
  // length words.
  std::vector<u8> block(id_block_size(count));
  if (const u16 st = link_->fax_request_data(r, link::FB_READ_MEMBERS, block, link::Direction::Receive); st != 0)
    return refused(st, "directory: member read refused");
  return parse_id_block(block, count);
}

Result<u16> Directory::write_group(u16 id, std::string_view name) {
  FbRecord<link::FB_WRITE_GROUP> r{};
  link::put(r, WriteGroupRec::handle, handle_);
  link::put(r, WriteGroupRec::id, id);
  // The result of put_text() is not looked at, so unlike the path in open() a name too long for
  // the field is not reported.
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
// Adding and removing differ only in the message id, so both share this record and its error text.
Status member_request(link::Link& link, u32 id, u16 handle, u16 group_id, u16 person_id) {
  FbRecord<link::FB_ADD_MEMBER> r{};
  // The array is sized for FB_ADD_MEMBER but also sent as FB_REMOVE_MEMBER; the build stops if the
  // two sizes ever differ.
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
  // The text is taken from the same record that carried the handle, so it is read only after the
  // status was 0.
  return get_text(r, DirectoryInfoRec::description.at, DirectoryInfoRec::description.width);
}

Status Directory::write_description(std::string_view description) {
  FbRecord<link::FB_WRITE_DIRECTORY_INFO> r{};
  link::put(r, DirectoryInfoRec::handle, handle_);
  // A description too long for the field is not reported here; callers have to check its length
  // beforehand.
  put_text(r, DirectoryInfoRec::description.at, DirectoryInfoRec::description.width, description);
  if (const u16 st = link_->fax_request(r, link::FB_WRITE_DIRECTORY_INFO); st != 0)
    return refused(st, "directory: description write refused");
  return {};
}

}  // namespace brivon::directory
