/*
 * Converts persons and groups between their wire records and plain values, and picks the name
 * shown for a person. A person keeps a copy of the record it was read from, so that encoding can
 * return the bytes no field covers.
 */
#include "brivon/directory/person.h"

#include <algorithm>

#include "brivon/base/text.h"

namespace brivon::directory {
namespace {

std::string read_text(std::span<const u8> r, Text t) { return get_text(r, t.at, t.width); }
void write_text(std::span<u8> r, Text t, std::string_view s) { put_text(r, t.at, t.width, s); }

}  // namespace

Person decode_person(std::span<const u8> record) {
  // The caller must pass at least kPersonSize bytes; first() does not check this.
  const auto r = record.first(kPersonSize);
  Person p;
  std::copy(r.begin(), r.end(), p.raw.begin());
  p.id = link::get(r, PersonRec::id);
  p.last_name = read_text(r, PersonRec::last_name);
  p.first_name = read_text(r, PersonRec::first_name);
  p.company = read_text(r, PersonRec::company);
  p.notes = read_text(r, PersonRec::notes);
  p.fax_number = read_text(r, PersonRec::fax_number);
  p.billing = read_text(r, PersonRec::billing);
  p.voice_number = read_text(r, PersonRec::voice_number);
  p.flags = link::get(r, PersonRec::flags);
  p.polling_code = read_text(r, PersonRec::polling_code);
  return p;
}

void encode_person(const Person& person, std::span<u8> record) {
  const auto r = record.first(kPersonSize);
  // The old record goes in first and the fields over it; the other order would undo every edit.
  std::copy(person.raw.begin(), person.raw.end(), r.begin());
  link::put(r, PersonRec::id, person.id);
  write_text(r, PersonRec::last_name, person.last_name);
  write_text(r, PersonRec::first_name, person.first_name);
  write_text(r, PersonRec::company, person.company);
  write_text(r, PersonRec::notes, person.notes);
  write_text(r, PersonRec::fax_number, person.fax_number);
  write_text(r, PersonRec::billing, person.billing);
  write_text(r, PersonRec::voice_number, person.voice_number);
  // The mask also drops unknown bits that came in with raw, because this write replaces the whole
  // flags field.
  link::put(r, PersonRec::flags, person.flags & kPersonKnownFlags);
  write_text(r, PersonRec::polling_code, person.polling_code);
}

Group decode_group(std::span<const u8> record) {
  const auto r = record.first(kGroupSize);
  return Group{link::get(r, GroupRec::id), read_text(r, GroupRec::name), link::get(r, GroupRec::member_count)};
}

// "Ann" and "Doe" give "Doe, Ann" or "Ann Doe". Without a first name the last name is not shown,
// even if it is set.
std::string person_display_name(const Person& p, NameOrder order) {
  if (p.first_name.empty()) return p.company.empty() ? p.fax_number : p.company;
  if (order == NameOrder::LastFirst) return p.last_name.empty() ? p.first_name : p.last_name + ", " + p.first_name;
  return p.first_name + " " + p.last_name;
}

// A fax number alone is not enough, although person_display_name() can fall back on it.
bool person_is_complete(const Person& p) { return !p.first_name.empty() || !p.company.empty(); }

}  // namespace brivon::directory
