/*
 * Holds the table of directory fields and the text rules shared by the file formats. Field names
 * and widths come from one table indexed by Field, and field_value maps the same enum to the
 * members of a person. Names are compared by converting them to Windows-1252 and then folding
 * case, so the folding works on single bytes.
 */
#include "brivon/directory_io/exchange.h"

#include "brivon/base/text.h"

namespace brivon::directory_io {
namespace {

// The entries must stand in the order of the Field enum, since field_info uses the enum value as
// index.
constexpr std::array<FieldInfo, 8> kFields = {{{"Last Name", 19},
                                               {"First Name", 19},
                                               {"Company", 31},
                                               {"Billing Data", 21},
                                               {"Notes", 31},
                                               {"Fax Number", 31},
                                               {"Voice Number", 31},
                                               {"Polling Code", 20}}};

std::string one_word(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (c != ' ' && c != '-' && c != '_') out += c;
  return to_lower_ascii(out);
}

}  // namespace

const FieldInfo& field_info(Field field) { return kFields[size_t(field)]; }

std::optional<Field> field_from_name(std::string_view name) {
  const std::string wanted = one_word(name);
  for (const Field f : kAllFields)
    if (one_word(field_info(f).name) == wanted) return f;
  return std::nullopt;
}

std::string& field_value(directory::Person& p, Field field) {
  switch (field) {
    case Field::LastName: return p.last_name;
    case Field::FirstName: return p.first_name;
    case Field::Company: return p.company;
    case Field::Billing: return p.billing;
    case Field::Notes: return p.notes;
    case Field::FaxNumber: return p.fax_number;
    case Field::VoiceNumber: return p.voice_number;
    case Field::PollingCode: break;
  }
  return p.polling_code;
}

// The other overload only selects a member and writes nothing, so casting const away changes
// nothing.
const std::string& field_value(const directory::Person& p, Field field) {
  return field_value(const_cast<directory::Person&>(p), field);
}

std::string fold_case_cp1252(std::string_view cp1252) {
  std::string out(cp1252);
  for (char& ch : out) {
    const auto c = static_cast<unsigned char>(ch);
    // Capitals lie 0x20 below their small letters: 0xC9 (É) becomes 0xE9. 0xD7 is the
    // multiplication sign and stays.
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
      ch = char(c + 0x20);
    } else if (c == 0x8A || c == 0x8C || c == 0x8E) {  // Š Œ Ž
      ch = char(c + 0x10);
    } else if (c == 0x9F) {  // Ÿ
      ch = char(0xFF);
    }
  }
  return out;
}

std::string match_key(std::string_view utf8) { return fold_case_cp1252(utf8_to_cp1252(utf8)); }

// A character that cannot be stored does not survive the way there and back.
bool loses_characters(std::string_view utf8) { return cp1252_to_utf8(utf8_to_cp1252(utf8)) != utf8; }

std::string describe_person(const directory::Person& person) {
  return "person \"" + directory::person_display_name(person, directory::NameOrder::LastFirst) + "\"";
}

}  // namespace brivon::directory_io
