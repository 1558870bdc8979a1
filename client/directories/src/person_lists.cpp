/*
 * Keeps the sorted, case-insensitive listings behind the person and group windows, without any
 * user interface. PersonLists holds one sorted vector of entries per letter and derives from it
 * the rows to show, in which persons of the same company are gathered under a header; regroup()
 * has to follow each change to a letter's entries. MemberLists splits the persons into members and
 * non-members and remembers where each one started, so that only real changes need sending.
 * read_all_persons() supplies the persons from the directory.
 */
#include "brivon/client/person_lists.h"

#include <algorithm>

namespace brivon::client {
namespace {

using directory::NameOrder;
using directory::Person;

// One folded character of a UTF-8 text: ASCII letters and U+00C0..U+00DE (but U+00D7) lower-cased.
// Returns the code to compare and advances at.
u32 folded(std::string_view s, size_t& at) {
  const u8 c = u8(s[at]);
  // Lead byte 0xC3 covers U+00C0 to U+00FF. É is C3 89, which gives 0xC0 | 0x09 = 0xC9 and,
  // folded, 0xE9, the code of é. A 0xC3 that ends the text has no second byte to read and is
  // handled below as a single byte.
  if (c == 0xC3 && at + 1 < s.size()) {
    u32 cp = 0xC0u | (u8(s[at + 1]) & 0x3Fu);
    at += 2;
    // U+00D7 is the multiplication sign, which has no lower case although it lies among the
    // capitals.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) cp += 0x20;
    return cp;
  }
  ++at;
  if (c >= 'A' && c <= 'Z') return c + 0x20u;
  // Other multi-byte sequences compare by their bytes, above every Latin-1 letter.
  return c >= 0x80 ? 0x100u + c : c;
}

// upper_bound() places an entry after those with an equal key, so equals keep the order they were
// added in. The list must already be sorted by the same comparison.
void insert_sorted(std::vector<PersonEntry>& list, PersonEntry entry) {
  const auto at = std::upper_bound(list.begin(), list.end(), entry,
                                   [](const PersonEntry& a, const PersonEntry& b) { return less_ignore_case(a.key, b.key); });
  list.insert(at, std::move(entry));
}

// Both must be company entries, so a person listed by name does not join a group even if the name
// equals the company.
bool same_company(const PersonEntry& a, const PersonEntry& b) {
  return a.company_entry && b.company_entry && compare_ignore_case(a.company, b.company) == 0;
}

template <class List>
void insert_member(List& list, MemberEntry e) {
  const auto at = std::upper_bound(list.begin(), list.end(), e,
                                   [](const MemberEntry& a, const MemberEntry& b) { return less_ignore_case(a.name, b.name); });
  list.insert(at, std::move(e));
}

void move_rows(std::vector<MemberEntry>& from, std::vector<MemberEntry>& to, std::vector<size_t> rows) {
  // Sorted, distinct rows are erased from the highest down, so the lower indexes stay valid: {3,
  // 1, 3} becomes {1, 3}, and row 3 goes before row 1. A duplicate left in would remove the
  // following entry as well.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  std::vector<MemberEntry> moving;
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    if (*r >= from.size()) continue;
    moving.push_back(std::move(from[*r]));
    from.erase(from.begin() + std::ptrdiff_t(*r));
  }
  for (MemberEntry& e : moving) insert_member(to, std::move(e));
}

}  // namespace

// Compares folded characters by code; a text that is the beginning of the other comes first.
// Accented letters are not filed with their base letter: é (0xE9) sorts after z (0x7A).
int compare_ignore_case(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const u32 x = folded(a, i), y = folded(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

// Gives the index of the list a text belongs to, 0 for A. Digits, accented letters and empty text
// go to the last list.
int letter_of(std::string_view text) {
  const char c = text.empty() ? '\0' : text.front();
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return kLetters - 1;
}

void PersonLists::add(const Person& person) {
  if (!person.first_name.empty()) {
    std::string name = directory::person_display_name(person, NameOrder::LastFirst);
    // The letter is taken before the name is moved into the key.
    const int letter = letter_of(name);
    PersonEntry e;
    e.person = person.id;
    e.key = std::move(name);
    insert_sorted(lists_[size_t(letter)], std::move(e));
    regroup(letter);
  }
  // A company gives a second entry, possibly under another letter, so one person can appear twice.
  if (!person.company.empty()) {
    PersonEntry e;
    e.person = person.id;
    e.company_entry = true;
    e.key = e.company = person.company;
    if (!person.first_name.empty()) {
      e.person_name = directory::person_display_name(person, NameOrder::FirstLast);
      // The tab sorts below the space, so "Acme" with any person name stays next to plain "Acme"
      // and ahead of "Acme Ltd". regroup() relies on entries of one company being neighbours.
      e.key += "\t " + e.person_name;
    }
    const int letter = letter_of(person.company);
    insert_sorted(lists_[size_t(letter)], std::move(e));
    regroup(letter);
  }
}

// All letters are searched, because the name entry and the company entry may be in different
// lists.
bool PersonLists::remove(u16 person) {
  bool found = false;
  for (int letter = 0; letter < kLetters; ++letter) {
    auto& list = lists_[size_t(letter)];
    const auto gone = std::remove_if(list.begin(), list.end(), [&](const PersonEntry& e) { return e.person == person; });
    if (gone == list.end()) continue;
    list.erase(gone, list.end());
    found = true;
    // Always from the top: a removal can end a group or leave a lone entry under a header.
    regroup(letter);
  }
  return found;
}

// Headers are skipped because they carry the id of their group's first person, and a search for
// that person would stop at the header.
std::optional<size_t> PersonLists::row_of(int letter, u16 person) const {
  const auto& rows = rows_[size_t(letter)];
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].person == person && rows[i].kind != PersonRow::Kind::Header) return i;
  return std::nullopt;
}

// Rebuilds the rows of one letter from runs of equal companies. Two "Acme" entries and one "Apex"
// give a header, two rows beneath it and a single plain row.
void PersonLists::regroup(int letter) {
  const auto& list = lists_[size_t(letter)];
  auto& rows = rows_[size_t(letter)];
  rows.clear();
  for (size_t i = 0; i < list.size();) {
    size_t end = i + 1;
    while (end < list.size() && same_company(list[i], list[end])) ++end;
    if (end - i >= 2) {
      // The header takes its spelling and its person id from the first entry of the run.
      rows.push_back({PersonRow::Kind::Header, list[i].company, list[i].person});
      for (size_t k = i; k < end; ++k) {
        const PersonEntry& e = list[k];
        // An entry with no person name has only the company to show, so it stays a plain row
        // within the group.
        if (e.person_name.empty()) rows.push_back({PersonRow::Kind::Entry, e.company, e.person});
        else rows.push_back({PersonRow::Kind::Grouped, e.person_name, e.person});
      }
    } else {
      const PersonEntry& e = list[i];
      rows.push_back({PersonRow::Kind::Entry, e.company_entry ? e.company : e.key, e.person});
    }
    i = end;
  }
}

Result<std::vector<Person>> read_all_persons(directory::Directory& dir, const std::function<void(int, int)>& progress) {
  std::vector<Person> persons;
  const int count = dir.person_count();
  for (int p = 0; p < count; ++p) {
    if (progress) progress(p, count);
    auto person = dir.read_person(directory::kReadByPosition, u16(p));
    // A person the server refuses is left out and the reading goes on, so the result can be
    // shorter than the count. A failed pipe ends it with the error, since later reads would need
    // the same connection.
    if (person) persons.push_back(std::move(*person));
    else if (const int code = person.error().code; code > 0 && link::is_pipe_failure(u32(code))) return person.error();
  }
  return persons;
}

// Only the fields that make up keys and row texts count, compared without regard to letter case.
// New fax numbers or notes leave the listing as it is.
bool changes_listing(const Person& before, const Person& after) {
  return compare_ignore_case(before.last_name, after.last_name) != 0 ||
         compare_ignore_case(before.first_name, after.first_name) != 0 ||
         compare_ignore_case(before.company, after.company) != 0;
}

// was_member records the starting side and is not altered by moves. Member ids with no matching
// person appear in neither list.
MemberLists::MemberLists(const std::vector<Person>& persons, const std::vector<u16>& member_ids) {
  for (const Person& p : persons) {
    const bool member = std::find(member_ids.begin(), member_ids.end(), p.id) != member_ids.end();
    MemberEntry e{p.id, directory::person_display_name(p, NameOrder::LastFirst), member};
    insert_member(member ? members_ : non_members_, std::move(e));
  }
}

void MemberLists::add(const std::vector<size_t>& rows) { move_rows(non_members_, members_, rows); }
void MemberLists::remove(const std::vector<size_t>& rows) { move_rows(members_, non_members_, rows); }

// Compares the starting side with the present one, so a person moved out and back again is
// reported by neither this nor joined().
std::vector<u16> MemberLists::left() const {
  std::vector<u16> ids;
  for (const MemberEntry& e : non_members_)
    if (e.was_member) ids.push_back(e.person);
  return ids;
}

std::vector<u16> MemberLists::joined() const {
  std::vector<u16> ids;
  for (const MemberEntry& e : members_)
    if (!e.was_member) ids.push_back(e.person);
  return ids;
}

}  // namespace brivon::client
