// Local epoch seconds: a u32 count of seconds since 1970-01-01 00:00:00 on the local calendar, with
// no time-zone conversion. Every year divisible by 4 is a leap year (the range in use ends in 2099).
// Every stored or shown server time goes through these helpers; the C library's time-zone
// functions are never used for them.
#pragma once

#include <optional>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::link {

struct LocalDate {
  int year = 1970;   // 1970 and later
  int month = 1;     // 1 to 12
  int day = 1;       // 1 to the month's length
  int hour = 0;      // 0 to 23
  int minute = 0;    // 0 to 59
  int second = 0;    // 0 to 59
  bool operator==(const LocalDate&) const = default;
};

constexpr bool is_leap_year(int year) { return year % 4 == 0; }
int days_in_month(int year, int month);  // 0 for a month outside 1 to 12

// Date to seconds. An error for a field out of range or a date past the u32 range.
Result<u32> to_local_epoch(const LocalDate& date);
// Seconds to date; the exact inverse of to_local_epoch.
LocalDate from_local_epoch(u32 seconds);
// 0 = Sunday ... 6 = Saturday.
int weekday(u32 seconds);

// The local wall clock now, as local epoch seconds. The one place the C library's local time
// (localtime_r) is consulted, to learn what the wall clock reads; the result is then counted with
// the rules above like any other date.
u32 local_epoch_now();

}  // namespace brivon::link
