// The server's clock in local epoch milliseconds: the system clock, or a manual one that moves
// only when a test advances it.
#pragma once

#include <optional>

#include "state/local_epoch.h"

namespace brivon::emulator::devices {

using state::i64;

class Clock {
 public:
  explicit Clock(std::optional<i64> manual_start_ms = std::nullopt)
      : manual_(manual_start_ms.has_value()), manual_ms_(manual_start_ms.value_or(0)) {}

  bool manual() const { return manual_; }
  i64 now_ms() const { return manual_ ? manual_ms_ : state::local_epoch_now_ms(); }
  u32 now_seconds() const { return u32(now_ms() / 1000); }
  void advance(i64 ms) { manual_ms_ += ms; }

 private:
  bool manual_;
  i64 manual_ms_;
};

}  // namespace brivon::emulator::devices
