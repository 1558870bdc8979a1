// Persons and groups of a phone directory as plain values, and their 294- and 44-byte wire forms.
// Texts are UTF-8 here and Windows-1252 on the wire.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/directory.h"

namespace brivon::directory {

struct Person {
  u16 id = 0;  // 0: still to be created
  std::string last_name;
  std::string first_name;
  std::string company;
  std::string notes;
  std::string fax_number;
  std::string billing;
  std::string voice_number;
  u32 flags = 0;  // PersonFlag bits
  std::string polling_code;
  // The record as read; the bytes the client does not use (and the u16 at 292) are written back
  // from here unchanged. Zero for a new person.
  std::array<u8, kPersonSize> raw{};
};

// Reads a person from the 294 bytes at the start of record.
Person decode_person(std::span<const u8> record);
// Writes a person into the 294 bytes at the start of record: the preserved bytes from person.raw,
// the known fields over them, texts cut to their width, unknown flag bits cleared.
void encode_person(const Person& person, std::span<u8> record);

struct Group {
  u16 id = 0;  // 0: still to be created
  std::string name;
  u16 member_count = 0;
};
Group decode_group(std::span<const u8> record);  // the 44 bytes at the start of record

enum class NameOrder { LastFirst, FirstLast };

// The name every list of persons shows: without a First Name the Company (or the Fax Number when
// the Company is empty too); otherwise "Last, First" (or "First" alone) or "First Last".
std::string person_display_name(const Person& person, NameOrder order);

// A person needs a First Name or a Company.
bool person_is_complete(const Person& person);

}  // namespace brivon::directory
