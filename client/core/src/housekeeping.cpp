/*
 * Decides on each tick of a logged-on client whether to log off, refresh the folders or flag a
 * pending update, at most one per call, with logoff checked first. configure() clamps both
 * intervals and restarts both countdowns, so new settings begin with a full wait.
 */
#include "brivon/client/housekeeping.h"

#include <algorithm>

#include "brivon/client/client_settings.h"

namespace brivon::client {

Housekeeping::Housekeeping() { configure(false, 15, false, 5); }

void Housekeeping::configure(bool logoff, u32 logoff_interval, bool refresh, u32 refresh_interval) {
  logoff_.configure(logoff, std::clamp(logoff_interval, kMinInterval, kMaxInterval));
  refresh_ = refresh;
  refresh_interval_ = std::clamp(refresh_interval, kMinInterval, kMaxInterval);
  restart_countdowns();
}

void Housekeeping::restart_countdowns() {
  logoff_.restart();
  restart_refresh();
}

TickAction Housekeeping::tick(bool logged_on, bool send_folder_active) {
  TickAction a;
  if (!logged_on) return a;
  if (logoff_.enabled() && logoff_.tick()) {
    a.logoff = true;
    return a;
  }
  // Testing for zero first keeps a spent count from being decremented again.
  if (refresh_ && refresh_remaining_ > 0 && --refresh_remaining_ == 0) {
    a.refresh_folders = true;
    restart_refresh();
    return a;
  }
  a.update_pending = send_folder_active;
  return a;
}

}  // namespace brivon::client
