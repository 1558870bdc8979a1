// The logon dialogs of the client: "Brivon Logon" (dialog 1000) and "Change Password" (dialog
// 2400), and the Qt side of the session core's user interface.
#pragma once

#include <QDialog>

#include <optional>
#include <string_view>

#include "brivon/link/session.h"

class QLineEdit;
class QPushButton;

namespace brivon::logon {

// Dialog 1000. Object names: "name", "password", "ok", "cancel".
class LogonDialog : public QDialog {
  Q_OBJECT

 public:
  LogonDialog(QWidget* owner, const QString& initialName);
  // The typed name and password (at most 15 characters each).
  link::LogonEntry entry() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* name_ = nullptr;
  QLineEdit* password_ = nullptr;
};

// Dialog 2400 over the change-password core. Object names: "oldPassword", "newPassword",
// "retypePassword", "ok", "cancel". OK hands the three texts to the core; the dialog closes only
// when the core is done (changed, or a request failed), and stays after 583 or 565.
class ChangePasswordDialog : public QDialog {
  Q_OBJECT

 public:
  ChangePasswordDialog(QWidget* owner, link::PasswordChange& change);
  // The core's answer to the last OK (nullopt before any).
  std::optional<link::PasswordChangeOutcome> outcome() const { return outcome_; }

 private:
  void submit();

  link::PasswordChange& change_;
  QLineEdit* old_ = nullptr;
  QLineEdit* new_ = nullptr;
  QLineEdit* retype_ = nullptr;
  std::optional<link::PasswordChangeOutcome> outcome_;
};

// Change Password as the client's command runs it: reads the user record, shows the dialog.
// Changed or Failed when OK ended it, NotOpened when the record could not be read (no dialog),
// nullopt when the user cancelled.
std::optional<link::PasswordChangeOutcome> runChangePassword(QWidget* owner, link::Session& session);

// The logon dialog for the session core. The main window derives from it to provide the status
// bar, folder and command hooks.
class QtLogonUi : public link::LogonUi {
 public:
  explicit QtLogonUi(QWidget* owner = nullptr) : owner_(owner) {}
  void set_owner(QWidget* owner) { owner_ = owner; }
  std::optional<link::LogonEntry> run_logon_dialog(std::string_view initial_name) override;

 private:
  QWidget* owner_;
};

}  // namespace brivon::logon
