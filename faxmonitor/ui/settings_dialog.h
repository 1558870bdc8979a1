// "Brivon Fax Monitor Settings": server, user name, password, mail transport and the fax printer,
// over the core's rules (accept_settings_entry). Object names: "serverName", "userName",
// "password", "mailTransport", "currentPrinter", "ok", "cancel", "browse", "printer", "about".
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brivon/faxmonitor/monitor_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace brivon::faxmonitor::ui {

struct SettingsDialogParts {
  std::string computer;
  // The server selection dialog: "\\NAME" or nullopt when nothing was chosen.
  std::function<std::optional<std::string>(QWidget* owner, const std::string& current)> choose_server;
  // The print queues to choose the fax printer from.
  std::function<std::vector<FaxPrinter>()> print_queues;
};

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  SettingsDialog(const MonitorSettings& settings, const std::string& password, SettingsDialogParts parts,
                 QWidget* owner = nullptr);
  // After OK: the kept values (printer as chosen).
  const MonitorSettings& settings() const { return settings_; }
  const std::string& password() const { return password_; }

 private:
  void accept() override;
  void browse();
  void choosePrinter();
  void showPrinter();

  MonitorSettings settings_;
  std::string password_;
  SettingsDialogParts parts_;
  QLineEdit* server_ = nullptr;
  QLineEdit* user_ = nullptr;
  QLineEdit* passwordField_ = nullptr;
  QCheckBox* mail_ = nullptr;
  QLabel* printer_ = nullptr;
};

// Shows a notice as the program's message box.
void showNotice(const Notice& notice);

}  // namespace brivon::faxmonitor::ui
