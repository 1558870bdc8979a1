/*
 * Builds the logon and change-password dialogs in code and shows the message boxes that go with a
 * logon. The run functions show a dialog modally and turn its result into an optional value, empty
 * when the user cancelled. During a logon the session calls back through the prompts set up here,
 * for the credentials, the server choice and each failed step, and the closing message follows
 * once the procedure has failed. Changing a password goes through a core object that the dialog
 * only refers to.
 */
#include "brivon/logon/logon_dialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "brivon/base/text.h"
#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"

namespace brivon::logon {

namespace {

// The label is the field's buddy, so an & in its text gives a shortcut key that moves to the
// field. The object name is how the field is found from outside.
QLineEdit* addField(QFormLayout* form, QWidget* parent, const QString& label, const char* objectName, int maxLength,
                    bool hidden) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(objectName));
  edit->setMaxLength(maxLength);
  if (hidden) {
    edit->setEchoMode(QLineEdit::Password);
    // A hidden field never offers its text to other programs or to the input method's memory.
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
  }
  auto* l = new QLabel(label, parent);
  l->setBuddy(edit);
  form->addRow(l, edit);
  return edit;
}

// Connects Cancel only. Each dialog connects OK itself, since one closes at once and the other
// must first ask the core.
QDialogButtonBox* addButtons(QDialog* dialog, QVBoxLayout* layout, const QString& okText, const QString& cancelText) {
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(okText, QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancel"));
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return buttons;
}

// Overwrites a field's text before it is released.
void wipeField(QLineEdit* edit) {
  QString text = edit->text();
  text.fill(QChar(u'\0'));
  edit->setText(text);
  edit->clear();
}

std::string toUtf8(const QString& s) { return s.toStdString(); }

}  // namespace

LogonDialog::LogonDialog(QWidget* owner, const QString& initialName) : QDialog(owner) {
  setWindowTitle(QStringLiteral("Brivon Logon"));
  setObjectName(QStringLiteral("logonDialog"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  name_ = addField(form, this, QStringLiteral("&Name:"), "name", int(link::kMaxUserName), false);
  password_ = addField(form, this, QStringLiteral("&Password:"), "password", int(link::kMaxPassword), true);
  name_->setText(initialName);
  QDialogButtonBox* buttons = addButtons(this, layout, QStringLiteral("&Ok"), QStringLiteral("&Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

// Whatever name was filled in, the cursor starts in the password field, set after the base class
// has handled the event.
void LogonDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  password_->setFocus(Qt::OtherFocusReason);
}

// The fields' own limit counts UTF-16 units, so the texts are cut once more after the conversion
// to UTF-8, where é, one unit in the field, takes two bytes.
link::LogonEntry LogonDialog::entry() const {
  return {utf8_prefix(toUtf8(name_->text()), link::kMaxUserName),
          utf8_prefix(toUtf8(password_->text()), link::kMaxPassword)};
}

// Only a reference to change is kept, so it must outlive the dialog.
ChangePasswordDialog::ChangePasswordDialog(QWidget* owner, link::PasswordChange& change)
    : QDialog(owner), change_(change) {
  setWindowTitle(QStringLiteral("Change Password"));
  setObjectName(QStringLiteral("changePasswordDialog"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);
  old_ = addField(form, this, QStringLiteral("Old Password:"), "oldPassword", int(link::kMaxOldPassword), true);
  new_ = addField(form, this, QStringLiteral("New Password:"), "newPassword", int(link::kMaxPassword), true);
  retype_ = addField(form, this, QStringLiteral("Re-type Password:"), "retypePassword", int(link::kMaxPassword), true);
  QDialogButtonBox* buttons = addButtons(this, layout, QStringLiteral("OK"), QStringLiteral("Cancel"));
  // OK leads to submit() and not to accept(), which lets the dialog stay open after a wrong entry.
  connect(buttons, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::submit);
  // finished comes after OK and Cancel alike, so the fields are emptied either way.
  connect(this, &QDialog::finished, this, [this] {
    wipeField(old_);
    wipeField(new_);
    wipeField(retype_);
  });
}

void ChangePasswordDialog::submit() {
  std::string oldText = toUtf8(old_->text());
  std::string newText = toUtf8(new_->text());
  std::string retyped = toUtf8(retype_->text());
  outcome_ = change_.submit(oldText, newText, retyped);
  // Done before the message boxes below, which would otherwise keep these copies in memory until
  // the user answers.
  link::wipe(oldText);
  link::wipe(newText);
  link::wipe(retyped);
  if (*outcome_ == link::PasswordChangeOutcome::WrongOld)
    link::Message(link::kStrWrongOldPassword, link::kStrError, link::Buttons::Ok, link::Icon::Warning);
  if (*outcome_ == link::PasswordChangeOutcome::Mismatch)
    link::Message(link::kStrPasswordMismatch, link::kStrError, link::Buttons::Ok, link::Icon::Warning);
  // Runs after the message box has closed, so the focus set here stays. An outcome that ends the
  // change closes the dialog; the other two select the field to correct, so that typing replaces
  // its text.
  switch (*outcome_) {
    case link::PasswordChangeOutcome::Changed:
    case link::PasswordChangeOutcome::Failed:
    case link::PasswordChangeOutcome::NotOpened:
      accept();
      break;
    case link::PasswordChangeOutcome::WrongOld:
      old_->setFocus();
      old_->selectAll();
      break;
    // Either of the two new texts may hold the slip, so the user starts again from the first.
    case link::PasswordChangeOutcome::Mismatch:
      new_->setFocus();
      new_->selectAll();
      break;
  }
}

std::optional<link::PasswordChangeOutcome> runChangePassword(QWidget* owner, link::Session& session) {
  // Declared before the dialog, and so destroyed after it, as the dialog refers to it. Opening
  // comes first: without the user record no dialog appears.
  link::PasswordChange change(session);
  if (!change.open()) return link::PasswordChangeOutcome::NotOpened;
  ChangePasswordDialog dialog(owner, change);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Accepted is reached only through submit(), which has stored an outcome by then.
  return dialog.outcome();
}

std::optional<link::LogonEntry> runLogonDialog(QWidget* owner, std::string_view initialName) {
  // A string_view need not end in a zero, so its length is passed along.
  LogonDialog dialog(owner, QString::fromUtf8(initialName.data(), qsizetype(initialName.size())));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.entry();
}

// Called for each failed step while the procedure is still running, so a single logon can show
// several boxes. A broken connection and a timeout share the box of an unreachable server.
void showFailedLogonStep(const link::LinkError& e) {
  using link::LinkFailure;
  switch (e.kind) {
    case LinkFailure::Unreachable:
    case LinkFailure::Broken:
    case LinkFailure::TimedOut:
      link::Message(link::kStrServerNotFound, link::kStrWarning, link::Buttons::Ok, link::Icon::Error);
      break;
    case LinkFailure::Refused:
      link::Message(link::kStrBadLogon, link::kStrError, link::Buttons::Ok, link::Icon::Warning);
      break;
    case LinkFailure::Disabled:
      link::Message(link::kStrAccountDisabled, link::kStrError, link::Buttons::Ok, link::Icon::Warning);
      break;
    // A failed session or a missing server name is followed by the server choice, without a box.
    case LinkFailure::NoServer:
    case LinkFailure::NoSession:
    case LinkFailure::ServerStatus:
    case LinkFailure::Invalid:
    case LinkFailure::LocalFile:
    case LinkFailure::Cancelled:
      break;
  }
}

// Called once, when the procedure has given up. Broken and TimedOut had their box from
// showFailedLogonStep(), and a user who cancelled needs none.
void showLogonEnd(const link::LinkError& e) {
  if (e.kind == link::LinkFailure::Cancelled || e.kind == link::LinkFailure::Broken ||
      e.kind == link::LinkFailure::TimedOut)
    return;
  link::Message(link::kStrAccessDenied, link::kStrError, link::Buttons::Ok, link::Icon::Warning);
}

// Any answer other than Yes counts as no.
bool askToChooseServer() {
  return link::Message(link::kStrNoPreferredServer, link::kStrWarning, link::Buttons::YesNo, link::Icon::Question) ==
         link::Answer::Yes;
}

link::LogonPrompts desktopLogonPrompts(QWidget* owner, link::ServerChooser chooser) {
  link::LogonPrompts prompts;
  // Keeps the bare owner pointer, so the owner must live as long as these prompts are in use.
  prompts.ask_credentials = [owner](std::string_view initialName) { return runLogonDialog(owner, initialName); };
  prompts.choose_server = std::move(chooser);
  prompts.ask_choose_server = askToChooseServer;
  prompts.step_failed = showFailedLogonStep;
  return prompts;
}

// The error is returned as well as shown, so the caller can still act on it but need not report it
// again.
link::LinkStatus runLogonProcedure(link::Session& session) {
  link::LinkStatus r = session.logon_procedure();
  if (!r) showLogonEnd(r.error());
  return r;
}

}  // namespace brivon::logon
