// An open phone directory: persons, groups and members read and written through its handle.
// A Directory closes itself (FB_CLOSE_DIRECTORY) when it goes out of scope, so every path that
// opened one also closes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/directory/errors.h"
#include "brivon/directory/person.h"
#include "brivon/link/link.h"
#include "brivon/records/directory.h"

namespace brivon::directory {

// The entries of one kind a directory gave, and how many the server refused to give.
template <class Entry>
struct EntryList {
  std::vector<Entry> entries;
  u32 refused = 0;
};

class Directory {
 public:
  // FB_OPEN_DIRECTORY for a path without extension; mode kOpenUpdate or kOpenReadOnly.
  static Result<Directory> open(link::Link& link, std::string_view path, u16 mode);

  Directory(Directory&& other) noexcept;
  Directory& operator=(Directory&& other) noexcept;
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory();

  // FB_CLOSE_DIRECTORY (status ignored). Idempotent; the destructor calls it.
  void close();
  bool is_open() const { return link_ != nullptr; }

  u16 handle() const { return handle_; }
  u16 person_count() const { return persons_; }
  u16 group_count() const { return groups_; }

  // mode kReadByPosition (key 0 .. person_count() - 1) or kReadById.
  Result<Person> read_person(u16 mode, u16 key);
  // Every person by position. An entry the server refuses is skipped and counted; a lost
  // connection ends the read with its error, since what was read could pass for the whole list.
  Result<EntryList<Person>> read_persons();
  // Record id 0 creates; returns the record id the server answers.
  Result<u16> write_person(const Person& person);
  Status delete_person(u16 id);

  Result<Group> read_group(u16 mode, u16 key);
  // Every group by position, as read_persons().
  Result<EntryList<Group>> read_groups();
  // The member ids of a group with count members (its member_count); none are read for 0.
  Result<std::vector<u16>> read_members(u16 group_id, u16 count);
  // Group id 0 creates; returns the group id the server answers.
  Result<u16> write_group(u16 id, std::string_view name);
  Status delete_group(u16 id);
  Status add_member(u16 group_id, u16 person_id);
  Status remove_member(u16 group_id, u16 person_id);

  Result<std::string> read_description();
  Status write_description(std::string_view description);

 private:
  Directory(link::Link& link, u16 handle, u16 persons, u16 groups)
      : link_(&link), handle_(handle), persons_(persons), groups_(groups) {}

  link::Link* link_ = nullptr;  // null once closed
  u16 handle_ = 0;
  u16 persons_ = 0;
  u16 groups_ = 0;
};

// FB_CLOSE_DIRECTORY for a handle; its status is ignored.
void DirClose(link::Link& link, u16 handle);

}  // namespace brivon::directory
