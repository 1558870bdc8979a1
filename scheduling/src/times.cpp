/*
 * Reads time and date texts and combines them with a start moment into a scheduled time in local
 * epoch seconds. The parsers return nothing when a separator is missing or a value is out of
 * range, but tolerate blanks and trailing characters.
 */
#include "brivon/scheduling/times.h"

#include "brivon/link/local_time.h"

namespace brivon::scheduling {
namespace {

// The number at the start of text as the texts' writers mean it: blanks, an optional sign, digits;
// whatever follows is ignored, and no digits read as 0. Saturates far outside every valid range.
int leading_number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Clamping at each digit keeps the product small however long the text is: 123456 becomes
    // 99999, and further digits leave it there.
    if (value > 99999) value = 99999;
  }
  return int(negative ? -value : value);
}

}  // namespace

std::optional<TimeOfDay> parse_time_text(std::string_view text) {
  const size_t colon = text.find(':');
  // "12:" is refused, while ":30" passes with hour 0, since no digits read as 0.
  if (colon == std::string_view::npos || colon + 1 >= text.size()) return std::nullopt;
  TimeOfDay t{leading_number(text.substr(0, colon)), leading_number(text.substr(colon + 1))};
  if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59) return std::nullopt;
  return t;
}

std::optional<CalendarDate> parse_date_text(std::string_view text) {
  const size_t first = text.find('/');
  if (first == std::string_view::npos || first + 2 >= text.size()) return std::nullopt;
  // Starting two past the first slash demands at least one character for the day, so "3//1996" is
  // refused.
  const size_t second = text.find('/', first + 2);
  if (second == std::string_view::npos) return std::nullopt;
  CalendarDate d;
  d.month = leading_number(text.substr(0, first));
  d.day = leading_number(text.substr(first + 1, second - first - 1));
  d.year = leading_number(text.substr(second + 1));
  // Two-digit years belong to the 1900s: "3/1/96" is 1 March 1996.
  if (d.year <= 99) d.year += 1900;
  if (d.year < kFirstYear || d.year > kLastYear) return std::nullopt;
  if (d.month < 1 || d.month > 12) return std::nullopt;
  // Comes after the month check, so days_in_month is asked about months 1 to 12 only.
  if (d.day < 1 || d.day > link::days_in_month(d.year, d.month)) return std::nullopt;
  return d;
}

Result<u32> scheduled_time(u32 start, const std::optional<TimeOfDay>& time, const std::optional<CalendarDate>& date) {
  // 0 means that no time was asked for; start is not used then.
  if (!time && !date) return u32(0);
  link::LocalDate d = link::from_local_epoch(start);
  // A part not given stays as in start: 13:30 alone keeps start's date, even if that moment is
  // already past.
  if (time) {
    d.hour = time->hour;
    d.minute = time->minute;
  }
  if (date) {
    d.year = date->year;
    d.month = date->month;
    d.day = date->day;
  }
  return link::to_local_epoch(d);
}

}  // namespace brivon::scheduling
