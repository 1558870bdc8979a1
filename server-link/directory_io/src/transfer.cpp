/*
 * Copies a whole directory into a book, and writes an import plan into a directory. Both functions
 * sort errors the same way: a pipe failure ends the run and is returned, while any other failure
 * of a single entry is counted and the work goes on. A run that breaks off returns no counts, and
 * nothing here undoes what was already written.
 */
#include "brivon/directory_io/transfer.h"

#include <map>
#include <optional>

#include "brivon/link/link.h"

namespace brivon::directory_io {
namespace {

bool broke_off(const Error& e) { return e.code > 0 && link::is_pipe_failure(u32(e.code)); }

}  // namespace

Result<BookRead> read_book(directory::Directory& dir) {
  BookRead r;
  auto persons = dir.read_persons();
  if (!persons) return persons.error();
  r.book.persons = std::move(persons->entries);
  r.skipped += persons->refused;
  std::map<u16, size_t> by_id;
  // emplace keeps the first person if an id occurs twice.
  for (size_t i = 0; i < r.book.persons.size(); ++i) by_id.emplace(r.book.persons[i].id, i);

  auto groups = dir.read_groups();
  if (!groups) return groups.error();
  r.skipped += groups->refused;
  for (const directory::Group& g : groups->entries) {
    BookGroup bg{g.name, {}};
    if (g.member_count > 0) {
      auto ids = dir.read_members(g.id, g.member_count);
      if (!ids) {
        if (broke_off(ids.error())) return ids.error();
        // The group stays in the book without members, and the whole list counts as one skipped
        // entry.
        ++r.skipped;
      } else {
        for (const u16 id : *ids) {
          if (const auto at = by_id.find(id); at != by_id.end()) {
            bg.members.push_back(r.book.persons[at->second]);
            continue;
          }
          // A member absent from the person list is fetched singly and added to this group only,
          // not to the book's persons.
          auto person = dir.read_person(directory::kReadById, id);
          if (person) {
            bg.members.push_back(std::move(*person));
          } else if (broke_off(person.error())) {
            return person.error();
          } else {
            ++r.skipped;
          }
        }
      }
    }
    r.book.groups.push_back(std::move(bg));
  }
  return r;
}

Result<ImportOutcome> apply_import(directory::Directory& dir, const ImportPlan& plan) {
  ImportOutcome out;
  // Runs parallel to plan.persons; an empty slot marks a person whose write failed.
  std::vector<std::optional<u16>> written(plan.persons.size());
  for (size_t i = 0; i < plan.persons.size(); ++i) {
    directory::Person p = plan.persons[i];
    p.id = 0;
    auto id = dir.write_person(p);
    if (id) {
      written[i] = *id;
      ++out.persons_written;
    } else if (broke_off(id.error())) {
      return id.error();
    } else {
      ++out.persons_failed;
    }
  }
  for (const PlanGroup& g : plan.groups) {
    auto group_id = dir.write_group(0, g.name);
    if (!group_id) {
      if (broke_off(group_id.error())) return group_id.error();
      ++out.groups_failed;
      continue;
    }
    ++out.groups_written;
    for (const std::vector<size_t>& candidates : g.members) {
      std::optional<u16> person;
      // Takes the first candidate that was written: with candidates {0, 1} and a failed write of
      // 0, person 1 joins the group.
      for (const size_t c : candidates) {
        if (written[c]) {
          person = written[c];
          break;
        }
      }
      if (!person) {
        ++out.members_unmatched;
        continue;
      }
      if (auto s = dir.add_member(*group_id, *person); s) {
        ++out.members_added;
      } else if (broke_off(s.error())) {
        return s.error();
      } else {
        ++out.members_failed;
      }
    }
  }
  return out;
}

}  // namespace brivon::directory_io
