/*
 * Turns values into the text the commands print: padded tables, JSON pieces, and dates, times,
 * durations and access rights. JsonObject gathers its fields in one string, where key puts the
 * separator and the name ahead of each value. The date and time functions split local epoch
 * seconds through link::from_local_epoch. list_date and list_time also depend on listing_locale,
 * which use_listing_locale has to set before them for a locale to take effect; iso_time ignores it
 * and takes just the UTC offset from the C library.
 */
#include "render.h"

#include <locale.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "brivon/link/local_time.h"
#include "brivon/link/string_table.h"
#include "brivon/records/link.h"

namespace brivon::cli {

namespace {

// Characters of UTF-8 text: every byte that does not continue a character.
size_t width_of(std::string_view utf8) {
  return size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (u8(c) & 0xC0) != 0x80; }));
}

// The listing locale; (locale_t)0 for the folder lists' own forms.
locale_t listing_locale = locale_t(0);

// The wall-clock time as the C library's broken-down time, with the time zone's view of it:
// mktime fills in whether daylight saving applies and the offset from UTC.
struct tm wall_clock(u32 seconds) {
  const link::LocalDate d = link::from_local_epoch(seconds);
  struct tm t {};
  t.tm_year = d.year - 1900;
  t.tm_mon = d.month - 1;
  t.tm_mday = d.day;
  t.tm_hour = d.hour;
  t.tm_min = d.minute;
  t.tm_sec = d.second;
  t.tm_isdst = -1;
  struct tm zoned = t;
  // If mktime cannot place the time, t goes back with an offset of 0, which iso_time writes as
  // +00:00.
  if (::mktime(&zoned) == time_t(-1)) return t;
  // mktime moves a time inside a daylight-saving gap; the wall clock shown stays the stored one.
  zoned.tm_year = t.tm_year, zoned.tm_mon = t.tm_mon, zoned.tm_mday = t.tm_mday;
  zoned.tm_hour = t.tm_hour, zoned.tm_min = t.tm_min, zoned.tm_sec = t.tm_sec;
  return zoned;
}

std::string locale_text(u32 seconds, const char* format) {
  const struct tm t = wall_clock(seconds);
  char text[64];
  // strftime_l gives 0 when the result does not fit the 64 bytes, and the text is then empty.
  const size_t n = ::strftime_l(text, sizeof text, format, &t, listing_locale);
  return std::string(text, n);
}

}  // namespace

void use_listing_locale(const std::string& name) {
  // Freed and cleared first, so that an early return or a newlocale that fails leaves 0 behind and
  // not a freed handle.
  if (listing_locale != locale_t(0)) ::freelocale(listing_locale);
  listing_locale = locale_t(0);
  if (name.empty() || name == "C" || name == "POSIX" || name.starts_with("C.")) return;
  listing_locale = ::newlocale(LC_TIME_MASK, name.c_str(), locale_t(0));
}

void print_table(std::ostream& out, const std::vector<Column>& columns, const std::vector<TableRow>& rows) {
  std::vector<size_t> widths;
  for (const Column& c : columns) widths.push_back(width_of(c.title));
  for (const TableRow& r : rows) {
    // Cells beyond the last column are ignored here and when printing; a row that is too short is
    // printed with empty cells.
    for (size_t i = 0; i < r.size() && i < widths.size(); ++i) widths[i] = std::max(widths[i], width_of(r[i]));
  }
  auto line = [&](auto cell) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i) {
      const std::string_view v = cell(i);
      // No cell is wider than its column, since the loop above measured them; otherwise this
      // subtraction would wrap to a huge size.
      const std::string pad(widths[i] - width_of(v), ' ');
      if (i > 0) text += "  ";
      text += columns[i].right ? pad + std::string(v) : std::string(v) + pad;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    out << text << '\n';
  };
  line([&](size_t i) { return std::string_view(columns[i].title); });
  for (const TableRow& r : rows) line([&](size_t i) { return i < r.size() ? std::string_view(r[i]) : std::string_view(); });
}

std::string json_string(std::string_view utf8) {
  std::string s = "\"";
  for (const char ch : utf8) {
    const u8 c = u8(ch);
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(c));
          s += hex;
        } else {
          s += ch;
        }
    }
  }
  return s + "\"";
}

void JsonObject::key(std::string_view k) {
  // An empty body_ marks the first field, which gets no comma. Repeated names are not noticed.
  if (!body_.empty()) body_ += ',';
  body_ += json_string(k);
  body_ += ':';
}

JsonObject& JsonObject::text(std::string_view k, std::string_view value) {
  key(k);
  body_ += json_string(value);
  return *this;
}

JsonObject& JsonObject::number(std::string_view k, std::uint64_t value) {
  key(k);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::flag(std::string_view k, bool value) {
  key(k);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::null(std::string_view k) {
  key(k);
  body_ += "null";
  return *this;
}

// Nothing is escaped or checked, so malformed JSON given here spoils the whole object.
JsonObject& JsonObject::raw(std::string_view k, std::string_view json) {
  key(k);
  body_ += json;
  return *this;
}

// The items are joined as they are, so each has to be JSON already, such as a result of
// json_string or JsonObject::str.
std::string json_array(const std::vector<std::string>& items) {
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += ',';
    s += items[i];
  }
  return s + "]";
}

std::string list_date(u32 seconds) {
  if (seconds == 0) return {};
  if (listing_locale != locale_t(0)) return locale_text(seconds, "%x");
  const link::LocalDate d = link::from_local_epoch(seconds);
  const std::vector<std::string> months = link::link_strings().list(link::kStrMonths);
  // A month of 0 would wrap to the largest size_t, so one comparison covers both ends of the list.
  // A month without a name is shown by its number.
  const std::string month = size_t(d.month - 1) < months.size() ? months[size_t(d.month - 1)] : std::to_string(d.month);
  return std::to_string(d.day) + "-" + month;
}

std::string list_time(u32 seconds) {
  if (seconds == 0) return {};
  if (listing_locale != locale_t(0)) return locale_text(seconds, "%X");
  const link::LocalDate d = link::from_local_epoch(seconds);
  const std::string_view half = link::link_strings().text(d.hour >= 12 ? link::kStrPm : link::kStrAm);
  char text[16];
  // Hour 0 stays 0: 00:05 gives "0:05a", 12:05 gives "12:05p" and 13:05 gives "1:05p", where the
  // string table's texts begin with a and p.
  std::snprintf(text, sizeof text, "%d:%02d%c", d.hour > 12 ? d.hour - 12 : d.hour, d.minute,
                half.empty() ? ' ' : half[0]);
  return text;
}

// Minutes are not carried into hours: 3725 seconds give "62:05".
std::string connect_text(u32 seconds) {
  char text[24];
  std::snprintf(text, sizeof text, "%02u:%02u", unsigned(seconds / 60), unsigned(seconds % 60));
  return text;
}

// Unlike the list texts, a time of 0 is written out here and not left empty.
std::string iso_time(u32 seconds) {
  const link::LocalDate d = link::from_local_epoch(seconds);
  char text[32];
  // Minutes east of UTC; real zones stay within a day.
  const int offset = int(std::clamp<long>(wall_clock(seconds).tm_gmtoff / 60, -1439, 1439));
  // The sign is written on its own, since -30 / 60 is 0 and would lose it: -210 minutes give
  // "-03:30".
  const int away = offset < 0 ? -offset : offset;
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", d.year, d.month, d.day, d.hour, d.minute,
                d.second, offset < 0 ? '-' : '+', away / 60, away % 60);
  return text;
}

std::string rights_text(u32 rights) {
  std::string out;
  u32 named = 0;
  for (const link::RightName& r : link::kRightNames) {
    // Collects the known bits whether or not rights has them, so that what remains after the loop
    // is the bits without a name.
    named |= r.bit;
    if ((rights & r.bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += r.text;
  }
  if (const u32 other = rights & ~named; other != 0) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // Takes the lowest four bits first and puts each digit in front: 0x1a0 grows as "0", "a0",
    // "1a0", with no leading zeros.
    for (u32 v = other; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    if (!out.empty()) out += ", ";
    out += "0x" + hex;
  }
  return out.empty() ? std::string("(none)") : out;
}

}  // namespace brivon::cli
