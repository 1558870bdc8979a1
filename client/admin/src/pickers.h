// The account picker ("User Accounts") and the gateway chooser ("Gateways"): a list of what the
// server holds; "&Ok" reads the chosen record and closes only when that read succeeded.
#pragma once

#include <optional>

#include "admin_dialogs.h"
#include "brivon/admin/admin.h"
#include "brivon/client/admin_windows.h"

namespace brivon::client::admin {

class AccountPicker : public PickerDialog {
  Q_OBJECT
 public:
  AccountPicker(QWidget* parent, link::Link& link);
  const std::optional<brivon::admin::UserProfile>& chosen() const { return chosen_; }

 protected:
  bool take(int row) override;

 private:
  link::Link& link_;
  std::optional<brivon::admin::UserProfile> chosen_;
};

class GatewayChooser : public PickerDialog {
  Q_OBJECT
 public:
  GatewayChooser(QWidget* parent, link::Link& link);
  const std::optional<brivon::admin::Gateway>& chosen() const { return chosen_; }

 protected:
  bool take(int row) override;

 private:
  link::Link& link_;
  std::optional<brivon::admin::Gateway> chosen_;
};

// A modal run of the chooser (the account picker's is chooseAccount); nullopt on Cancel.
std::optional<brivon::admin::Gateway> chooseGateway(QWidget* owner, link::Link& link);

// Icons of the lists.
QIcon userIcon();
QIcon deviceIcon(bool online);
QIcon gatewayIcon(bool online);

// The account list's entries, as the account list and the picker show them.
void fillAccounts(QTreeWidget* list, const std::vector<brivon::admin::Account>& accounts);
// The gateway entries: name, and the display name or "None".
QTreeWidgetItem* gatewayEntry(const brivon::admin::GatewayEntry& g);

}  // namespace brivon::client::admin
