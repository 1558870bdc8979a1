// String tables: the program's user-visible texts by number, and tab lists (several choices kept
// as one text with tab separators, split in order).
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brivon::link {

class StringTable {
 public:
  StringTable() = default;
  StringTable(std::initializer_list<std::pair<int, std::string_view>> entries);

  // Adds or replaces one text.
  void set(int number, std::string text);
  // Adds every text of other, replacing texts of the same number.
  void merge(const StringTable& other);
  bool contains(int number) const { return texts_.count(number) != 0; }
  // The text, or an empty text when the table has none of that number.
  std::string_view text(int number) const;
  // The text split at its tabs (split_tabs).
  std::vector<std::string> list(int number) const;

 private:
  std::map<int, std::string> texts_;
};

// Splits a tab list in order. Empty parts between tabs are kept; a single tab at the very end
// closes the last part and adds no empty one ("Jan\tFeb\t" is two parts). An empty text is none.
std::vector<std::string> split_tabs(std::string_view text);

// Numbers of the texts the link and the logon use.
enum StringId : int {
  kStrWarning = 501,
  kStrError = 502,
  kStrAm = 506,
  kStrPm = 507,
  kStrNoPreferredServer = 522,
  kStrServerNotFound = 523,
  kStrOutOfMemory = 524,
  kStrMonths = 548,
  kStrWorking = 562,
  kStrBadLogon = 563,
  kStrAccessDenied = 564,
  kStrPasswordMismatch = 565,
  kStrWrongOldPassword = 583,
  kStrAccountDisabled = 658,
};

// The client's texts above, exactly as the client shows them. A program's own table starts from
// these and merges its others.
const StringTable& link_strings();

// The table the message boxes (brivon/messages) look texts up in: the one set here, or
// link_strings() while none is set. The table must outlive its use; null restores the default.
void set_string_table(const StringTable* table);
const StringTable& string_table();

}  // namespace brivon::link
