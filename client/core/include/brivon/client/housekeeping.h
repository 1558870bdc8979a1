// The main window's 15-second housekeeping tick, without the timer: the automatic-logoff
// countdown, the folder refresh countdown and the pending-row update, in that order. The window
// calls tick() from its timer (tests call it directly) and does what the answer says.
#pragma once

#include "brivon/base/bytes.h"
#include "brivon/link/session.h"

namespace brivon::client {

inline constexpr int kHousekeepingMs = 15000;
inline constexpr int kClockMs = 60000;
inline constexpr u32 kTicksPerMinute = 4;

// What one tick asks the window to do.
struct TickAction {
  bool logoff = false;          // post Logoff (107); nothing else this tick
  bool refresh_folders = false; // refresh send then receive (each unless minimised)
  bool update_pending = false;  // update the send folder's selected pending row
  bool operator==(const TickAction&) const = default;
};

class Housekeeping {
 public:
  Housekeeping();

  // From the settings ("Logoff", "Logoff Interval", "Refresh", "Refresh Interval"); restarts both
  // countdowns.
  void configure(bool logoff, u32 logoff_interval, bool refresh, u32 refresh_interval);
  // After a logon and after the Preferences dialog: both countdowns from their intervals.
  void restart_countdowns();
  // At the start of every folder refresh.
  void restart_refresh() { refresh_remaining_ = refresh_interval_ * kTicksPerMinute; }
  // Mouse movement over the main window or any of its children.
  void mouse_moved() { logoff_.mouse_moved(); }

  // One tick. Does nothing while logged off. send_folder_active: the send folder window is the
  // active one (the pending-row update applies only then).
  TickAction tick(bool logged_on, bool send_folder_active);

  u32 logoff_remaining() const { return logoff_.remaining(); }
  u32 refresh_remaining() const { return refresh_remaining_; }

 private:
  link::AutomaticLogoff logoff_;
  bool refresh_ = false;
  u32 refresh_interval_ = 5;
  u32 refresh_remaining_ = 20;
};

}  // namespace brivon::client
