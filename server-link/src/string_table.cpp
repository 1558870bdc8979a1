/*
 * Maps message numbers to texts and gives the process one current table to read them from.
 * link_strings() builds the built-in texts on its first call; set_string_table() puts another
 * table in front of them, and string_table() returns whichever applies. A table set this way
 * replaces the built-in one whole: a number it lacks reads as empty text unless the built-in texts
 * were merged into it.
 */
#include "brivon/link/string_table.h"

#include <atomic>

namespace brivon::link {

StringTable::StringTable(std::initializer_list<std::pair<int, std::string_view>> entries) {
  for (const auto& [number, text] : entries) texts_[number] = std::string(text);
}

void StringTable::set(int number, std::string text) { texts_[number] = std::move(text); }

void StringTable::merge(const StringTable& other) {
  for (const auto& [number, text] : other.texts_) texts_[number] = text;
}

// The view points into the table, so it must not be used after that entry is set again or the
// table is gone. An unknown number and a stored empty text look the same to the caller.
std::string_view StringTable::text(int number) const {
  const auto it = texts_.find(number);
  return it == texts_.end() ? std::string_view() : std::string_view(it->second);
}

std::vector<std::string> StringTable::list(int number) const { return split_tabs(text(number)); }

// Empty parts in the middle are kept: "a\t\tb" gives "a", "" and "b". A lone tab gives one empty
// part, while empty text gives none.
std::vector<std::string> split_tabs(std::string_view text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t tab = text.find('\t', start);
    if (tab == std::string_view::npos) {
      // A tab at the very end closes the last part; it opens no empty one.
      if (start < text.size()) parts.emplace_back(text.substr(start));
      break;
    }
    parts.emplace_back(text.substr(start, tab - start));
    start = tab + 1;
  }
  return parts;
}

const StringTable& link_strings() {
  static const StringTable table{
      {kStrWarning, "Warning"},
      {kStrError, "Error"},
      {kStrAm, "am"},
      {kStrPm, "pm"},
      {kStrNoPreferredServer,
       "The system could not find a preferred server setting within the registry.\n"
       "Would you like to select one now?"},
      {kStrServerNotFound, "The fax server selected (or one of its components) could not be located."},
      {kStrOutOfMemory, "Process cannot continue due to a memory allocation error."},
      {kStrMonths, "Jan\tFeb\tMar\tApr\tMay\tJun\tJul\tAug\tSep\tOct\tNov\tDec\t"},
      {kStrWorking, "Working..."},
      {kStrBadLogon,
       "The user name or password you have entered are incorrect. Please re-type the name and "
       "password and try again."},
      {kStrAccessDenied,
       "Your have been denied access to the system. Please see your system administrator."},
      {kStrPasswordMismatch, "The password was not entered correctly."},
      {kStrWrongOldPassword,
       "The old password you have entered is incorrect. Please enter the correct password or see "
       "your system administrator."},
      {kStrAccountDisabled,
       "This account has been disabled by the system administrator. Further access to the system is "
       "not possible."},
  };
  return table;
}

namespace {
std::atomic<const StringTable*> g_table{nullptr};
}

// Only the pointer is kept, so the table must outlive its use here. Null brings the built-in texts
// back.
void set_string_table(const StringTable* table) { g_table.store(table); }

const StringTable& string_table() {
  const StringTable* table = g_table.load();
  return table ? *table : link_strings();
}

}  // namespace brivon::link
