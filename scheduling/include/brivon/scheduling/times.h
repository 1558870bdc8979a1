// The time and date texts of recipient entries, and the scheduled time made from them. The texts
// come from other programs: a number out of range, or a year outside 1970 to 2099, means the text
// gives no time or date at all.
#pragma once

#include <optional>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::scheduling {

struct TimeOfDay {
  int hour = 0;    // 0 to 23
  int minute = 0;  // 0 to 59
  bool operator==(const TimeOfDay&) const = default;
};

struct CalendarDate {
  int year = 1970;  // 1970 to 2099
  int month = 1;
  int day = 1;
  bool operator==(const CalendarDate&) const = default;
};

inline constexpr int kFirstYear = 1970;
inline constexpr int kLastYear = 2099;

// "H:M": a ":" with at least one character behind it; the hour is the number before the first
// ":", the minute the number after it (a second ":" and what follows are ignored).
std::optional<TimeOfDay> parse_time_text(std::string_view text);
// "M/D/Y": a "/", at least one character, then a second "/"; a year of 99 or less gets 1900 added.
std::optional<CalendarDate> parse_date_text(std::string_view text);

// The scheduled time: start (local epoch seconds) with the given parts replaced; 0 when neither is
// given.
Result<u32> scheduled_time(u32 start, const std::optional<TimeOfDay>& time, const std::optional<CalendarDate>& date);

}  // namespace brivon::scheduling
