/*
 * Counts calendar fields into seconds without any time-zone shift, and feeds it the system clock
 * as localtime_r breaks it down.
 */
#include "state/local_epoch.h"

#include <sys/time.h>

#include <ctime>

namespace brivon::emulator::state {

u32 local_epoch(int year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Adds leap days of earlier years only: 1973 gives 3 * 365 + 4 / 4 = 1096, while 1972 adds none
  // here and gets its own from the month loop.
  u32 days = u32(year - 1970) * 365 + u32(year - 1969) / 4;
  for (int m = 1; m < month; ++m) days += kDays[m - 1] + (m == 2 && year % 4 == 0 ? 1 : 0);
  days += u32(day - 1);
  return days * 86400u + u32(hour) * 3600u + u32(minute) * 60u + u32(second);
}

i64 local_epoch_now_ms() {
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  const time_t t = tv.tv_sec;
  tm local{};
  ::localtime_r(&t, &local);
  const u32 s = local_epoch(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                            local.tm_sec);
  return i64(s) * 1000 + tv.tv_usec / 1000;
}

}  // namespace brivon::emulator::state
