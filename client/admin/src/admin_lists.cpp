/*
 * Shows the server's accounts, fax devices and gateways in modal list windows and carries out
 * their editing, adding and removal. An edit or removal first reads the record afresh by its id or
 * number, and changes the row only after the server call succeeded; a failed call or a cancelled
 * dialog returns early and leaves the row as it was. Device Setup also keeps devices_ in step with
 * the rows. The device state on the server links its visits: changed settings bring up the restart
 * question on closing, and a restart is checked for its outcome at an opening.
 */
#include "admin_lists.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin_texts.h"
#include "brivon/client/admin_views.h"
#include "brivon/messages/message_service.h"
#include "brivon/records/admin.h"
#include "device_settings.h"
#include "gateway_settings.h"
#include "pickers.h"
#include "system_configuration.h"
#include "user_profile.h"

namespace brivon::client::admin {

namespace {

// No is the default button, so a stray Enter keeps the entry. Any answer other than Yes counts as
// a refusal.
bool ask(const char* pattern, const std::string& name, const char* caption) {
  return link::MessageLiteral(link::format_message(pattern, name), caption, link::Buttons::YesNoDefaultNo,
                              link::Icon::Question) == link::Answer::Yes;
}

void setColumns(QTreeWidgetItem* item, const QIcon& icon, const QStringList& columns) {
  item->setIcon(0, icon);
  for (int c = 0; c < columns.size(); ++c) item->setText(c, columns[c]);
}

// The wait cursor for the length of a server request.
struct BusyCursor {
  // Qt keeps override cursors on a stack, so each one set needs its own restore. The destructor
  // supplies it on every way out of the scope.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// ---- User Accounts

UserAccountsWindow::UserAccountsWindow(QWidget* parent, const AdminHost& host)
    : ListWindow(parent, "User Accounts", "&Fax User Accounts", "&Edit...", 2), host_(host), link_(*host.link) {
  setObjectName(QStringLiteral("userAccounts"));
  if (host_.showProgress) host_.showProgress(QString::fromUtf8(text::kLoadingProfiles));
  // The service settings' count only scales the meter.
  const auto service = brivon::admin::read_service(link_);
  const int scale = service ? int(service->account_count) : 0;
  // The meter gets a zero-based index and a count that is never below the number read. With a
  // scale of 10, the third account reports (2, 10) and a twelfth reports (11, 12); with a scale of
  // 0 after a failed settings read, the first reports (0, 1).
  auto accounts = brivon::admin::list_accounts(link_, [this, scale](size_t read) {
    // A server with more accounts than it counts keeps the meter full.
    if (host_.stepProgress) host_.stepProgress(int(read) - 1, std::max(scale, int(read)));
  });
  // When the accounts cannot be read, the window still opens with an empty list, and the progress
  // meter is ended either way.
  if (accounts) fillAccounts(list_, *accounts);
  if (host_.endProgress) host_.endProgress();
}

// The names are collected from column 0 of the rows, so the place is found among the texts as
// shown, including entries that were renamed without being moved. A name equal to an existing one
// goes after it.
void UserAccountsWindow::insertSorted(u32 id, const std::string& user, const std::string& full) {
  std::vector<std::string> names;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) names.push_back(ss(list_->topLevelItem(i)->text(0)));
  const int at = int(sorted_position(names, user));
  list_->insertTopLevelItem(at, makeEntry(userIcon(), {qs(user), qs(full)}, id));
  list_->clearSelection();
  selectRow(list_, at);
}

void UserAccountsWindow::setupEntry(int row) {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  // Only records that were read are edited and written back.
  auto account = brivon::admin::open_account(link_, u32(entryKey(item)));
  if (!account) return;
  UserProfileSheet sheet(this, link_, std::move(*account));
  if (sheet.exec() != QDialog::Accepted) return;
  // The sheet edits its own copy of the account, so a refused save leaves the row showing the old
  // names.
  if (!brivon::admin::save_account(link_, sheet.value())) return;
  // The entry keeps its place, even under a new name.
  setColumns(item, userIcon(), {qs(sheet.value().user.user_name), qs(sheet.value().user.full_name)});
}

void UserAccountsWindow::addEntry() {
  auto account = brivon::admin::new_account(link_);
  if (!account) return;
  UserProfileSheet sheet(this, link_, std::move(*account));
  if (sheet.exec() != QDialog::Accepted) return;
  // This stays 0 unless the account itself was created. It supplies the id for the new row when
  // create_account() fails after that point.
  u32 created = 0;
  auto id = brivon::admin::create_account(link_, sheet.value(), &created);
  // When only the routing profile was refused the account exists all the same.
  if (!id && created == 0) return;
  insertSorted(id ? *id : created, sheet.value().user.user_name, sheet.value().user.full_name);
}

void UserAccountsWindow::removeEntry(int row) {
  const u32 id = u32(entryKey(list_->topLevelItem(row)));
  // The name in the question comes from this fresh read, not from the row, whose text may be out
  // of date.
  auto user = brivon::admin::read_user(link_, id);
  if (!user) return;
  if (!ask(text::kRemoveAccount, user->user_name, text::kRemoveAccountCaption)) return;
  if (!brivon::admin::delete_account(link_, id)) return;
  removeRows(list_, row, 1);
}

// ---- Device Setup

DeviceSetupWindow::DeviceSetupWindow(QWidget* parent, const AdminHost& host)
    : ListWindow(parent, "Device Setup", "&Installed Fax Devices", "&Setup...", 2), host_(host), link_(*host.link) {
  setObjectName(QStringLiteral("deviceSetup"));
  list_->setColumnWidth(0, 220);
  listDevices();
}

// Row i of the list stands for devices_[i], and the other methods index devices_ by row, so both
// are rebuilt together here. The selected row and the scroll position are taken before clear()
// discards them. The selection is restored by position, not by device number. A failed read leaves
// both empty.
void DeviceSetupWindow::listDevices() {
  const int row = selectedRow(list_);
  const int scroll = list_->verticalScrollBar()->value();
  auto devices = brivon::admin::list_devices(link_);
  devices_ = devices ? std::move(*devices) : std::vector<brivon::admin::DeviceEntry>{};
  list_->clear();
  for (const auto& d : devices_) {
    const QString name = (d.further_line() ? QStringLiteral("    ") : QString()) + qs(d.name);
    list_->addTopLevelItem(makeEntry(deviceIcon(d.online()),
                                     {name, d.csi.empty() ? QString::fromUtf8(text::kNone) : qs(d.csi)}, d.number));
  }
  // The family is looked up once and then kept, and AddDeviceDialog uses it to choose the types on
  // offer. removeEntry() resets it when the last device goes, so the next listing looks it up
  // again.
  if (!family_) family_ = brivon::admin::installed_family(link_, devices_);
  if (row >= 0 && row < list_->topLevelItemCount()) selectRow(list_, row);
  list_->verticalScrollBar()->setValue(scroll);
  updateButtons();
}

// A further line of a board cannot be removed by itself; it goes when the board's first entry is
// removed. The range check covers a row that devices_ does not hold.
bool DeviceSetupWindow::mayRemove(int row) const {
  return row >= 0 && size_t(row) < devices_.size() && !devices_[size_t(row)].further_line();
}

void DeviceSetupWindow::checkOutcome() {
  // Only a restart leaves something to check, so in any other state the event log is not searched.
  if (brivon::admin::device_state(link_) != link::kDeviceStateRestarted) return;
  if (host_.showProgress) host_.showProgress(QString::fromUtf8(text::kSearchingEventLog));
  auto outcome = brivon::admin::check_restart_outcome(link_, [this](u32 read, u32 count) {
    if (host_.stepProgress) host_.stepProgress(int(read), int(count));
  });
  if (host_.endProgress) host_.endProgress();
  // Without a verdict the state stays 2 and the check runs again at the next opening.
  if (!outcome || outcome->verdict != brivon::admin::OutcomeVerdict::Failed) return;
  DiagnosticsWindow diagnostics(this, qs(outcome->status), qs(outcome->description));
  diagnostics.exec();
}

void DeviceSetupWindow::setupEntry(int row) {
  if (row < 0 || size_t(row) >= devices_.size()) return;
  auto before = brivon::admin::read_device(link_, devices_[size_t(row)].number);
  if (!before) return;
  auto caps = brivon::admin::read_capabilities(link_, before->type);
  // The type and the serial capability are remembered for restartServices(), which passes them on
  // when the window closes. They describe the device opened last, even if its sheet was cancelled.
  // Unreadable capabilities count as not serial.
  lastType_ = before->type;
  lastSerial_ = caps && caps->has(link::kCapSerial);
  DeviceSettingsSheet sheet(this, link_, *before,
                            caps ? std::optional<brivon::admin::Capabilities>(*caps) : std::nullopt);
  if (sheet.exec() != QDialog::Accepted) return;
  auto saved = brivon::admin::save_device(link_, *before, sheet.value());
  if (!saved) return;
  // This outcome is only a warning: the method goes on and updates the row with the edited values.
  if (*saved == brivon::admin::DeviceSave::ModeFailed)
    link::MessageLiteral(text::kModeNotSet, text::kWarning, link::Buttons::Ok, link::Icon::Warning);
  const brivon::admin::Device& d = sheet.value();
  // The cached entry is updated before the row is drawn, because the icon and the indentation are
  // worked out from it through online() and further_line().
  auto& entry = devices_[size_t(row)];
  entry.flags = d.flags;
  entry.name = d.name;
  entry.csi = d.csi;
  const QString name = (entry.further_line() ? QStringLiteral("    ") : QString()) + qs(d.name);
  setColumns(list_->topLevelItem(row), deviceIcon(entry.online()),
             {name, d.csi.empty() ? QString::fromUtf8(text::kNone) : qs(d.csi)});
}

// The whole list is read again instead of adding one row, so the numbers, flags and line counts in
// devices_ come from the server.
void DeviceSetupWindow::addEntry() {
  AddDeviceDialog dialog(this, link_, family_);
  if (dialog.exec() != QDialog::Accepted) return;
  listDevices();
}

void DeviceSetupWindow::removeEntry(int row) {
  if (!mayRemove(row)) return;
  auto device = brivon::admin::read_device(link_, devices_[size_t(row)].number);
  if (!device) return;
  if (!ask(text::kRemoveDevice, device->name, text::kRemoveDeviceCaption)) return;
  if (!brivon::admin::delete_device(link_, device->number)) return;
  // A board goes with all its lines.
  const int count = std::max(1, int(devices_[size_t(row)].line_count));
  // The count is kept within the list. A board with 4 lines at row 6 of 8 entries removes min(4,
  // 2) = 2 rows, and a line count of 0 was already raised to 1.
  const int removed = std::min(count, int(devices_.size()) - row);
  // devices_ shrinks before the rows do, because removeRows() changes the selection. That runs
  // updateButtons(), which asks mayRemove() about a row of devices_.
  devices_.erase(devices_.begin() + row, devices_.begin() + row + removed);
  removeRows(list_, row, removed);
  if (devices_.empty()) family_.reset();
  updateButtons();
}

// QDialog's accept() and reject() both end in done(), so the restart question comes up however the
// window is closed. The flag is set first because the message box and restartServices() process
// events, and a second close during that time must not ask again. The window closes whatever the
// answer or the result of the restart.
void DeviceSetupWindow::done(int r) {
  if (!closing_) {
    closing_ = true;
    const u32 state = brivon::admin::device_state(link_);
    if ((state == link::kDeviceStateChanged || state == link::kDeviceStateRestarted) &&
        link::MessageLiteral(text::kRestartQuestion, text::kDeviceSettingsCaption, link::Buttons::YesNo,
                             link::Icon::Question) == link::Answer::Yes)
      restartServices();
  }
  ListWindow::done(r);
}

void DeviceSetupWindow::restartServices() {
  ServiceStatusWindow status(this);
  status.setStatus(text::kFaxDeviceManager, text::kStopping);
  status.show();
  // The restart runs on this thread without returning to the event loop, so the status window is
  // painted only when events are processed by hand, here and after each status change.
  QApplication::processEvents();
  auto report = brivon::admin::restart_services(link_, lastSerial_, lastType_,
                                                {.show = [&status](std::string_view service, std::string_view what) {
                                                  status.setStatus(service, what);
                                                  QApplication::processEvents();
                                                }});
  status.close();
  if (!report) return;
  if (!report->driver_started)
    link::MessageLiteral(text::kDriverNotStarted, text::kError, link::Buttons::Ok, link::Icon::Error);
  if (!report->manager_started)
    link::MessageLiteral(text::kManagerNotStarted, text::kError, link::Buttons::Ok, link::Icon::Error);
  // The success message and the logoff need a restart that succeeded as a whole; otherwise the
  // user stays logged on.
  if (!report->succeeded()) return;
  link::MessageLiteral(text::kRestarted, text::kDeviceSettingsCaption, link::Buttons::Ok, link::Icon::Information);
  if (host_.logOff) host_.logOff();
}

// ---- Add Fax Device

AddDeviceDialog::AddDeviceDialog(QWidget* parent, link::Link& link, const std::optional<std::string>& family)
    : PickerDialog(parent, "Add Fax Device", "Available &Fax Devices", 1), link_(link) {
  setObjectName(QStringLiteral("addDevice"));
  // The keys are all 0 because take() finds the type by its display name.
  if (auto types = brivon::admin::offered_device_types(link_, family))
    for (const auto& t : *types) list_->addTopLevelItem(makeEntry(deviceIcon(false), {qs(t.display_name)}, 0));
}

// False keeps the picker open, when the types cannot be read or the chosen one is gone. Once
// creation was tried the result is true even if it failed: the error is shown, the picker closes
// and the device list is read again.
bool AddDeviceDialog::take(int row) {
  const std::string chosen = ss(list_->topLevelItem(row)->text(0));
  // The types are read again: the one chosen must still be offered.
  auto types = brivon::admin::list_device_types(link_);
  if (!types) return false;
  const auto it = std::find_if(types->begin(), types->end(), [&](const auto& t) { return t.display_name == chosen; });
  if (it == types->end()) return false;
  bool added = false;
  {
    // The inner scope ends the wait cursor before the error message can appear.
    BusyCursor busy;
    if (auto caps = brivon::admin::read_capabilities(link_, it->type))
      added = bool(brivon::admin::create_device(link_, brivon::admin::new_device(*caps)));
  }
  if (!added) link::MessageLiteral(text::kDeviceNotAdded, text::kError, link::Buttons::Ok, link::Icon::Error);
  return true;
}

// ---- Service Status and Remote Diagnostics

ServiceStatusWindow::ServiceStatusWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("serviceStatus"));
  setWindowTitle(QStringLiteral("Service Status"));
  service_ = new QLabel(this);
  service_->setObjectName(QStringLiteral("service"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("status"));
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Service:"), service_);
  form->addRow(QStringLiteral("Status:"), status_);
  setMinimumWidth(300);
}

void ServiceStatusWindow::setStatus(std::string_view service, std::string_view status) {
  service_->setText(qs(service));
  status_->setText(qs(status));
}

DiagnosticsWindow::DiagnosticsWindow(QWidget* parent, const QString& status, const QString& description)
    : QDialog(parent) {
  setObjectName(QStringLiteral("remoteDiagnostics"));
  setWindowTitle(QStringLiteral("Remote Diagnostics"));
  auto* statusText = new QLabel(status, this);
  statusText->setObjectName(QStringLiteral("status"));
  auto* descriptionText = new QLabel(description, this);
  descriptionText->setObjectName(QStringLiteral("description"));
  descriptionText->setWordWrap(true);
  descriptionText->setMinimumWidth(320);
  auto* close = pushButton(this, "close", "&Close");
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Status:"), statusText);
  form->addRow(QStringLiteral("Description:"), descriptionText);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(row);
}

// ---- Gateway Setup

GatewaySetupWindow::GatewaySetupWindow(QWidget* parent, const AdminHost& host)
    : ListWindow(parent, "Gateway Setup", "&Installed Gateways", "&Setup...", 2), link_(*host.link) {
  setObjectName(QStringLiteral("gatewaySetup"));
  if (auto gateways = brivon::admin::list_gateways(link_))
    for (const auto& g : *gateways) list_->addTopLevelItem(gatewayEntry(g));
}

namespace {
// Builds the list entry from the record just written, so the row can be drawn without reading the
// gateway again.
brivon::admin::GatewayEntry entryOf(const brivon::admin::Gateway& g, u32 id) {
  return {.id = id, .flags = g.flags, .display_name = g.display_name, .name = g.name};
}
}  // namespace

void GatewaySetupWindow::setupEntry(int row) {
  const u32 id = u32(entryKey(list_->topLevelItem(row)));
  auto gateway = brivon::admin::read_gateway(link_, id);
  if (!gateway) return;
  GatewaySettingsSheet sheet(this, std::move(*gateway));
  if (sheet.exec() != QDialog::Accepted) return;
  if (!brivon::admin::write_gateway(link_, sheet.value())) return;
  // gatewayEntry() makes a new item, so the old one is taken out, deleted and replaced at the same
  // row. This drops the selection, which is then set again.
  delete list_->takeTopLevelItem(row);
  list_->insertTopLevelItem(row, gatewayEntry(entryOf(sheet.value(), id)));
  list_->clearSelection();
  selectRow(list_, row);
}

void GatewaySetupWindow::addEntry() {
  GatewaySettingsSheet sheet(this, brivon::admin::new_gateway());
  if (sheet.exec() != QDialog::Accepted) return;
  auto id = brivon::admin::create_gateway(link_, sheet.value());
  if (!id) return;
  // A new gateway goes to the end of the list and the selection is not moved to it, unlike a new
  // account.
  list_->addTopLevelItem(gatewayEntry(entryOf(sheet.value(), *id)));
}

void GatewaySetupWindow::removeEntry(int row) {
  const u32 id = u32(entryKey(list_->topLevelItem(row)));
  auto gateway = brivon::admin::read_gateway(link_, id);
  if (!gateway) return;
  if (!ask(text::kRemoveGateway, gateway->name, text::kRemoveGatewayCaption)) return;
  if (!brivon::admin::delete_gateway(link_, id)) return;
  removeRows(list_, row, 1);
}

// ---- the Manager menu's entries

void runUserProfiles(QWidget* owner, const AdminHost& host) {
  UserAccountsWindow window(owner, host);
  window.exec();
}

void runDeviceSetup(QWidget* owner, const AdminHost& host) {
  DeviceSetupWindow window(owner, host);
  // The zero timer fires once exec() runs the event loop, so the check does not hold up the
  // opening of the window. With the window as context object, the call is dropped if the window is
  // destroyed first.
  QTimer::singleShot(0, &window, [&window] { window.checkOutcome(); });
  window.exec();
}

void runGatewaySetup(QWidget* owner, const AdminHost& host) {
  GatewaySetupWindow window(owner, host);
  window.exec();
}

void runSystemConfiguration(QWidget* owner, const AdminHost& host) {
  // Only a broken connection fails here; what could not be read is simply not written back.
  auto settings = brivon::admin::open_system_settings(*host.link);
  if (!settings) return;
  SystemConfigurationSheet sheet(owner, *host.link, std::move(*settings));
  // Cancel discards the sheet's copy of the settings, and nothing has been written by this
  // function up to here.
  if (sheet.exec() != QDialog::Accepted) return;
  (void)brivon::admin::save_system_settings(*host.link, sheet.value());
}

}  // namespace brivon::client::admin
