// The logon dialogs of the client: "Brivon Logon" (dialog 1000) and "Change Password" (dialog
// 2400), and the message boxes the client shows for what the session core reports.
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
// when the core is done (changed, or a request failed), and stays after showing 583 (wrong old
// password) or 565 (the retyped password differs).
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

// Runs the logon dialog: the entry on Ok, nullopt on Cancel.
std::optional<link::LogonEntry> runLogonDialog(QWidget* owner, std::string_view initialName);

// --- The logon procedure's message boxes ---

// A failed step as it happens: 523 when the server cannot be reached or the connection broke
// off, 563 for a refused logon, 658 for a disabled account. Other steps show nothing.
void showFailedLogonStep(const link::LinkError& e);
// The procedure gave up: 564, unless it was cancelled or the connection broke (523 said it).
void showLogonEnd(const link::LinkError& e);
// Question 522 (no preferred server stored): true for Yes.
bool askToChooseServer();

// The prompts of the desktop client: the logon dialog over owner, the server chooser, question 522
// and the boxes of failed steps.
link::LogonPrompts desktopLogonPrompts(QWidget* owner, link::ServerChooser chooser);
// The logon procedure as the client runs it: the session's prompts as it goes, then
// showLogonEnd() when it failed.
link::LinkStatus runLogonProcedure(link::Session& session);

}  // namespace brivon::logon
