// The Manager menu's administration windows: "User Accounts", "Device Setup" (with "Add Fax
// Device", the service restart and "Remote Diagnostics"), "Gateway Setup" and "System
// Configuration". Each runs modally over the main window's link; the server work is the
// administration module's.
#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "brivon/admin/admin.h"

class QWidget;

namespace brivon::link {
class Link;
}

namespace brivon::client::admin {

// What the windows need of the main window.
struct AdminHost {
  link::Link* link = nullptr;
  // The status bar's progress meter; empty functions show nothing.
  std::function<void(const QString& text)> showProgress;
  std::function<void(int index, int count)> stepProgress;
  std::function<void()> endProgress;
  // Posts the Logoff command (after the fax services were restarted).
  std::function<void()> logOff;
};

void runUserProfiles(QWidget* owner, const AdminHost& host);
void runDeviceSetup(QWidget* owner, const AdminHost& host);
void runGatewaySetup(QWidget* owner, const AdminHost& host);
void runSystemConfiguration(QWidget* owner, const AdminHost& host);

// The account picker ("User Accounts") run modally: the chosen account as read, nullopt on Cancel.
std::optional<brivon::admin::UserProfile> chooseAccount(QWidget* owner, link::Link& link);

}  // namespace brivon::client::admin
