// Server time: local epoch seconds (seconds since 1970-01-01 00:00:00 on the local calendar, no
// time-zone conversion; every fourth year from 1972 is a leap year, which holds up to 2099).
#pragma once

#include "brivon/base/bytes.h"

namespace brivon::emulator::state {

using i64 = long long;

// month 1..12, day 1..31.
u32 local_epoch(int year, int month, int day, int hour, int minute, int second);
// The system clock on the local calendar, in milliseconds.
i64 local_epoch_now_ms();

}  // namespace brivon::emulator::state
