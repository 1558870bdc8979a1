// The list windows of the Manager menu and the small windows of the service restart.
#pragma once

#include <optional>
#include <string>

#include "admin_dialogs.h"
#include "brivon/admin/admin.h"
#include "brivon/client/admin_windows.h"

class QLabel;

namespace brivon::client::admin {

// "User Accounts": every account, sorted by user name.
class UserAccountsWindow : public ListWindow {
  Q_OBJECT
 public:
  UserAccountsWindow(QWidget* parent, const AdminHost& host);

 protected:
  void setupEntry(int row) override;
  void addEntry() override;
  void removeEntry(int row) override;

 private:
  void insertSorted(u32 id, const std::string& user, const std::string& full);
  AdminHost host_;
  link::Link& link_;
};

// "Device Setup": the installed devices in server order, a board's further lines indented.
class DeviceSetupWindow : public ListWindow {
  Q_OBJECT
 public:
  DeviceSetupWindow(QWidget* parent, const AdminHost& host);
  // The outcome check of a restart, when the state says one is pending (run once the window is up).
  void checkOutcome();
  // "&Close": offers the restart when device changes are pending.
  void done(int r) override;

 protected:
  void setupEntry(int row) override;
  void addEntry() override;
  void removeEntry(int row) override;
  bool mayRemove(int row) const override;

 private:
  void listDevices();
  void restartServices();
  AdminHost host_;
  link::Link& link_;
  std::vector<brivon::admin::DeviceEntry> devices_;  // in list order
  std::optional<std::string> family_;
  std::string lastType_;     // the device type of the record last read
  bool lastSerial_ = false;  // the last read capabilities name a serial modem
  bool closing_ = false;
};

// "Add Fax Device": the types the server offers for the installed family.
// "&Ok" adds a device of the chosen type and closes, whether the server took it or not; it stays
// open when the type is no longer offered.
class AddDeviceDialog : public PickerDialog {
  Q_OBJECT
 public:
  AddDeviceDialog(QWidget* parent, link::Link& link, const std::optional<std::string>& family);

 protected:
  bool take(int row) override;

 private:
  link::Link& link_;
};

// "Service Status": what the restart is doing.
class ServiceStatusWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ServiceStatusWindow(QWidget* parent);
  void setStatus(std::string_view service, std::string_view status);

 private:
  QLabel* service_;
  QLabel* status_;
};

// "Remote Diagnostics": the event-log entry that ended the outcome check.
class DiagnosticsWindow : public QDialog {
  Q_OBJECT
 public:
  DiagnosticsWindow(QWidget* parent, const QString& status, const QString& description);
};

// "Gateway Setup": the mail gateways in server order.
class GatewaySetupWindow : public ListWindow {
  Q_OBJECT
 public:
  GatewaySetupWindow(QWidget* parent, const AdminHost& host);

 protected:
  void setupEntry(int row) override;
  void addEntry() override;
  void removeEntry(int row) override;

 private:
  link::Link& link_;
};

}  // namespace brivon::client::admin
