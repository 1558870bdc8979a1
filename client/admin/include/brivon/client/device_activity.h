// The Manager menu's "Monitor Activity...": "Device Activity" (every fax device, refreshed every
// 15 seconds) and "Activity Detail" (one device, every 3 seconds), with the abort of the fax a
// device is sending. The server work is the device monitor of the administration module.
#pragma once

#include "brivon/base/bytes.h"

class QWidget;

namespace brivon::link {
class Link;
}

namespace brivon::client::admin {

struct MonitorHost {
  link::Link* link = nullptr;
  u32 rights = 0;             // the logged-on account's; "&Abort..." needs "Cancel Pending Faxes"
  bool* showActive = nullptr;  // the "Show Active" setting: starts the box, and the box changes it
  bool confirmCancel = true;   // the "Confirmation" bit for cancelling send events
};

// Runs "Device Activity" modally.
void runDeviceActivity(QWidget* owner, const MonitorHost& host);

}  // namespace brivon::client::admin
