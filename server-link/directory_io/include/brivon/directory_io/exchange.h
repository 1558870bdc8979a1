// Moving a phone directory to and from files: the eight directory fields, what an export writes
// (a book of persons and groups), what an import will write (a plan), and the problems found on
// the way. The file formats are in layouts.h and address_book.h; reading and writing a directory
// on the server is in transfer.h. No Qt.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/directory/person.h"

namespace brivon::directory_io {

// The directory fields in their fixed order; a run's selection is an ordered list of them.
enum class Field : u8 { LastName, FirstName, Company, Billing, Notes, FaxNumber, VoiceNumber, PollingCode };
inline constexpr std::array<Field, 8> kAllFields = {Field::LastName, Field::FirstName,  Field::Company,
                                                     Field::Billing,  Field::Notes,      Field::FaxNumber,
                                                     Field::VoiceNumber, Field::PollingCode};

struct FieldInfo {
  const char* name;  // "Last Name" ...
  size_t width;      // export width and import capacity, in characters
};
const FieldInfo& field_info(Field field);
// A field by its name ("Fax Number") or that name written as one word ("faxnumber", "fax-number");
// case is ignored.
std::optional<Field> field_from_name(std::string_view name);

const std::string& field_value(const directory::Person& person, Field field);
std::string& field_value(directory::Person& person, Field field);

// What an export writes: persons in directory order, then each group with its members' records.
struct BookGroup {
  std::string name;
  std::vector<directory::Person> members;
};
struct Book {
  std::vector<directory::Person> persons;
  std::vector<BookGroup> groups;
};

// What an import writes: new persons in file order, then new groups. Each member is the list of
// persons it may be, in file order; the first of them the server accepted becomes the member.
struct PlanGroup {
  std::string name;
  std::vector<std::vector<size_t>> members;
};
struct ImportPlan {
  std::vector<directory::Person> persons;
  std::vector<PlanGroup> groups;
  size_t shortened = 0;  // values cut to their field's capacity
  size_t altered = 0;    // values with characters outside Windows-1252 (stored as "?")
};

// A file that cannot be imported: nothing of it is written. line is 0 when the fault has none.
struct ImportError {
  size_t line = 0;
  std::string text;
};

// A value an export wrote that its format cannot carry back: the file keeps its format, and the
// user is told what will not read back as it was.
struct ExportProblem {
  std::string where;  // person "Smith, John", Company / group "Sales"
  std::string what;
};
struct ExportFile {
  std::string bytes;
  std::vector<ExportProblem> problems;
};

// Windows-1252 case folding, so that names with accented letters match without regard to case.
std::string fold_case_cp1252(std::string_view cp1252);
// Names of persons and groups compared as import matches them: Windows-1252, case folded.
std::string match_key(std::string_view utf8);
// Whether UTF-8 text holds a character that Windows-1252 (and so the directory) cannot store.
bool loses_characters(std::string_view utf8);

// Where a problem or an outcome is: person "Smith, John".
std::string describe_person(const directory::Person& person);

}  // namespace brivon::directory_io
