/*
 * Converts between calendar fields and a 32-bit count of seconds since the start of 1970, both in
 * local wall-clock time with no zone offset applied. One direction checks each field and adds up
 * days and seconds; the other strips whole years, then months, then splits the rest. Only
 * local_epoch_now asks the system for the time.
 */
#include "brivon/link/local_time.h"

#include <ctime>

namespace brivon::link {
namespace {

constexpr u64 kSecondsPerDay = 86400;

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int days_in_year(int year) { return is_leap_year(year) ? 366 : 365; }

// Whole days from 1970-01-01 to January 1 of year (year >= 1970).
u64 days_before_year(int year) {
  const u64 years = u64(year - 1970);
  // Leap years in [1970, year): those divisible by 4; 1972 is the first.
  const u64 leaps = u64((year - 1) / 4 - 1969 / 4);
  return years * 365 + leaps;
}

}  // namespace

int days_in_month(int year, int month) {
  // An invalid month has 0 days, which also keeps the table index in range.
  if (month < 1 || month > 12) return 0;
  return month == 2 && is_leap_year(year) ? 29 : kMonthDays[month - 1];
}

Result<u32> to_local_epoch(const LocalDate& d) {
  // Only the first weeks of 2106 fit into 32 bits; the check on the sum refuses the rest.
  if (d.year < 1970 || d.year > 2106) return make_error(1, "local time: year out of range");
  if (d.month < 1 || d.month > 12) return make_error(1, "local time: month out of range");
  if (d.day < 1 || d.day > days_in_month(d.year, d.month)) return make_error(1, "local time: day out of range");
  if (d.hour < 0 || d.hour > 23 || d.minute < 0 || d.minute > 59 || d.second < 0 || d.second > 59)
    return make_error(1, "local time: time of day out of range");
  u64 days = days_before_year(d.year);
  for (int m = 1; m < d.month; ++m) days += u64(days_in_month(d.year, m));
  days += u64(d.day - 1);
  const u64 seconds = days * kSecondsPerDay + u64(d.hour) * 3600 + u64(d.minute) * 60 + u64(d.second);
  if (seconds > 0xFFFFFFFFull) return make_error(1, "local time: date past the 32-bit range");
  return u32(seconds);
}

LocalDate from_local_epoch(u32 seconds) {
  // The loops count up from LocalDate's defaults, which must be January 1970.
  LocalDate d;
  u64 rest = seconds;
  while (rest >= u64(days_in_year(d.year)) * kSecondsPerDay) {
    rest -= u64(days_in_year(d.year)) * kSecondsPerDay;
    ++d.year;
  }
  while (rest >= u64(days_in_month(d.year, d.month)) * kSecondsPerDay) {
    rest -= u64(days_in_month(d.year, d.month)) * kSecondsPerDay;
    ++d.month;
  }
  d.day = int(rest / kSecondsPerDay) + 1;
  rest %= kSecondsPerDay;
  d.hour = int(rest / 3600);
  d.minute = int(rest % 3600 / 60);
  d.second = int(rest % 60);
  return d;
}

// Day 0 was a Thursday, so adding 4 makes 0 stand for Sunday.
int weekday(u32 seconds) { return int((u64(seconds) / kSecondsPerDay + 4) % 7); }

u32 local_epoch_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (::localtime_r(&now, &tm) == nullptr) return 0;
  // A leap second reported as 60 becomes 59, since to_local_epoch refuses anything above.
  LocalDate d{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec > 59 ? 59 : tm.tm_sec};
  auto seconds = to_local_epoch(d);
  return seconds ? *seconds : 0;
}

}  // namespace brivon::link
