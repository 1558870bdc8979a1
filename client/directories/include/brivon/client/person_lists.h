// The Person Directory's letter lists without their widgets: 26 lists (A to Z) of name and company
// entries, each kept sorted with case ignored, and the company grouping that the list shows.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/directory/directory.h"
#include "brivon/directory/person.h"

namespace brivon::client {

// Case-insensitive order of list texts: ASCII and the Latin-1 letters (as UTF-8) are folded;
// everything else compares by its bytes.
int compare_ignore_case(std::string_view a, std::string_view b);
inline bool less_ignore_case(std::string_view a, std::string_view b) { return compare_ignore_case(a, b) < 0; }

inline constexpr int kLetters = 26;

// The list (0 = A .. 25 = Z) a text goes to: its upper-cased initial, Z for anything not A to Z.
int letter_of(std::string_view text);

// One entry of a letter list. Every entry refers to its person by record id.
struct PersonEntry {
  u16 person = 0;
  bool company_entry = false;  // false: the name entry
  std::string key;             // what the list is sorted by
  std::string company;         // company entries: the Company
  std::string person_name;     // company entries of a person with a First Name: "First Last"
};

// A line as the list shows it.
struct PersonRow {
  enum class Kind { Entry, Header, Grouped };
  Kind kind = Kind::Entry;
  std::string text;
  u16 person = 0;  // a header refers to the person of its group's first entry
};

class PersonLists {
 public:
  // Adds the person's name entry (with a First Name) and company entry (with a Company).
  void add(const directory::Person& person);
  // Removes every entry of the person; false when it had none.
  bool remove(u16 person);

  const std::vector<PersonEntry>& entries(int letter) const { return lists_[size_t(letter)]; }
  // The lines of a list, company groups with their header and indented names.
  const std::vector<PersonRow>& rows(int letter) const { return rows_[size_t(letter)]; }
  // The row of the letter list that holds an entry of the person, if any.
  std::optional<size_t> row_of(int letter, u16 person) const;

 private:
  void regroup(int letter);

  std::array<std::vector<PersonEntry>, kLetters> lists_;
  std::array<std::vector<PersonRow>, kLetters> rows_;
};

// Whether a save changes what the lists show: Last Name, First Name or Company differ (case ignored).
bool changes_listing(const directory::Person& before, const directory::Person& after);

// The two lists of the Group Members window, each sorted; an entry remembers whether the person was
// a member when the window opened.
struct MemberEntry {
  u16 person = 0;
  std::string name;  // last-first display name
  bool was_member = false;
};

class MemberLists {
 public:
  // Persons whose record id is in member_ids go to Members, the others to Non-Members. Ids of
  // persons that no longer exist are dropped.
  MemberLists(const std::vector<directory::Person>& persons, const std::vector<u16>& member_ids);

  const std::vector<MemberEntry>& members() const { return members_; }
  const std::vector<MemberEntry>& non_members() const { return non_members_; }

  // Moves the entries at the given indexes of one list to the other, in sorted place.
  void add(const std::vector<size_t>& non_member_rows);
  void remove(const std::vector<size_t>& member_rows);

  // What OK sends: removals for those who left, additions for those who joined.
  std::vector<u16> left() const;
  std::vector<u16> joined() const;

 private:
  std::vector<MemberEntry> members_;
  std::vector<MemberEntry> non_members_;
};

// Every person of an open directory by position, stepping progress(index, count) per record. A
// record the server refuses is left out; a lost connection fails the read, since what came could
// pass for the whole directory.
Result<std::vector<directory::Person>> read_all_persons(directory::Directory& dir,
                                                        const std::function<void(int, int)>& progress = {});

}  // namespace brivon::client
