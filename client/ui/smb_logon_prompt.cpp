/*
 * Asks for a network logon and remembers the answer for later requests. The function from
 * SmbLogonPrompt::source() calls the ask function once, by default askSmbCredentials(), which runs
 * the dialog and reads credentials() after OK. The answer is kept in the prompt object, which the
 * returned function points to.
 */
#include "smb_logon_prompt.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace brivon::client::ui {

namespace {

QLineEdit* field(const char* name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(255);  // libsmbclient's buffers
  return e;
}

}  // namespace

SmbCredentialsDialog::SmbCredentialsDialog(QWidget* parent)
    : QDialog(parent), user_(field("smbUser", this)), domain_(field("smbDomain", this)),
      password_(field("smbPassword", this)) {
  setObjectName(QStringLiteral("smbCredentials"));
  setWindowTitle(QStringLiteral("Network Logon"));
  password_->setEchoMode(QLineEdit::Password);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&User Name:"), user_);
  form->addRow(QStringLiteral("&Domain:"), domain_);
  form->addRow(QStringLiteral("&Password:"), password_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  // textChanged fires on changes only, so the button must start disabled to match the empty name.
  // A name of nothing but spaces does not enable it.
  ok->setEnabled(false);
  connect(user_, &QLineEdit::textChanged, this, [ok](const QString& t) { ok->setEnabled(!t.trimmed().isEmpty()); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

// With "OFFICE\anna" as the name and "LAB" as the domain, the result is user anna in LAB. The
// password is not trimmed, since spaces can be part of it.
platform::SmbCredentials SmbCredentialsDialog::credentials() const {
  // "DOMAIN\USER" typed as the user name counts as both, unless the domain field says otherwise.
  platform::SmbCredentials c = platform::split_smb_user(user_->text().trimmed().toStdString());
  const QString domain = domain_->text().trimmed();
  if (!domain.isEmpty()) c.domain = domain.toStdString();
  c.password = password_->text().toStdString();
  return c;
}

std::optional<platform::SmbCredentials> askSmbCredentials() {
  // Without an active window the parent is null and the dialog stands alone.
  SmbCredentialsDialog dialog(QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.credentials();
}

std::function<std::optional<platform::SmbCredentials>()> SmbLogonPrompt::source() {
  return [this]() -> std::optional<platform::SmbCredentials> {
    if (!asked_) {
      // Set before asking, because a modal dialog keeps handling events: a request that comes in
      // meanwhile gets nullopt and does not open a second dialog.
      asked_ = true;
      if (ask_) answer_ = ask_();
    }
    return answer_;
  };
}

}  // namespace brivon::client::ui
