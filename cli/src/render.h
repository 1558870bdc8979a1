// Output forms shared by the commands: aligned text tables, small JSON documents, and the date,
// time and connect texts of the folder lists.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::cli {

struct Column {
  std::string title;
  bool right = false;  // right-aligned (numbers, dates, times)
};
using TableRow = std::vector<std::string>;

// Columns two spaces apart, each as wide as its widest cell (characters, not bytes), no blanks
// at line ends. A table without rows prints its header only.
void print_table(std::ostream& out, const std::vector<Column>& columns, const std::vector<TableRow>& rows);

// JSON text: a quoted string with every character JSON needs escaped.
std::string json_string(std::string_view utf8);

// One JSON object, built field by field in order.
class JsonObject {
 public:
  JsonObject& text(std::string_view key, std::string_view value);
  JsonObject& number(std::string_view key, std::uint64_t value);
  JsonObject& flag(std::string_view key, bool value);
  JsonObject& null(std::string_view key);
  // value is already JSON (an object or an array).
  JsonObject& raw(std::string_view key, std::string_view json);
  std::string str() const { return "{" + body_ + "}"; }

 private:
  void key(std::string_view k);
  std::string body_;
};
std::string json_array(const std::vector<std::string>& items);

// Access rights by their names, comma separated ("(none)" for none; unnamed bits in hex).
std::string rights_text(u32 rights);

// The locale of the listings' dates and times, by name (LC_ALL, LC_TIME or LANG). Empty, C, POSIX,
// C.<codeset> and a locale that is not installed keep the folder lists' own forms. Process-wide,
// as the C library's locale is.
void use_listing_locale(const std::string& name);

// Folder list texts, from local epoch seconds through the one local-time helper:
// "%d-%s" (day, month abbreviation), "%d:%02d%c" (hour 0 to 12, minutes, "a" or "p"), or the
// listing locale's date (%x) and time (%X); connect "%02d:%02d" (minutes, seconds). An empty text
// for a time of 0.
std::string list_date(u32 seconds);
std::string list_time(u32 seconds);
std::string connect_text(u32 seconds);
// "YYYY-MM-DDTHH:MM:SS+HH:MM" for JSON: the wall-clock time with the UTC offset this machine's time
// zone has at that time.
std::string iso_time(u32 seconds);

}  // namespace brivon::cli
