// The --at and --on texts of send, in the forms people type, turned into the forms the scheduler
// reads from a recipient entry: "HH:MM" and "MM/DD/YYYY".
#pragma once

#include <optional>
#include <string>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::cli {

struct SendTimes {
  std::optional<std::string> at;  // "HH:MM"
  std::optional<std::string> on;  // "MM/DD/YYYY"
};

// at: "HH:MM", or "now + N minutes" / "now + N hours" (also "minute", "hour"), which gives the
// day as well; on: "MM/DD/YYYY" or "YYYY-MM-DD", a real day of 1970 to 2099. now is the wall
// clock in local epoch seconds. A usage error's message is the cause, its detail the text.
Result<SendTimes> send_times(const std::optional<std::string>& at, const std::optional<std::string>& on, u32 now);

}  // namespace brivon::cli
