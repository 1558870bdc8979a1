/*
 * Shows the fax monitor's settings for editing and checks them before they are taken over. The
 * dialog works on its own copies of the settings and password: a chosen printer goes into the copy
 * at once, the text fields and the mail box only when accept succeeds. The caller reads the copies
 * after an accepted dialog and ignores them after a cancel. Server lookup and the list of print
 * queues come in through SettingsDialogParts, so either may be absent.
 */
#include "settings_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "brivon/base/text.h"

namespace brivon::faxmonitor::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// QDialog makes its push buttons auto-default, which lets a focused button take over the Enter
// key. Turning that off leaves Enter in the text fields to OK, the one button set as default.
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Without a message service the notice is dropped silently.
void showNotice(const Notice& notice) {
  if (link::MessageService* s = link::message_service()) s->show(message_request(notice));
}

SettingsDialog::SettingsDialog(const MonitorSettings& settings, const std::string& password, SettingsDialogParts parts,
                               QWidget* owner)
    : QDialog(owner), settings_(settings), password_(password), parts_(std::move(parts)) {
  setWindowTitle(QStringLiteral("Brivon Fax Monitor Settings"));
  // The field shows the text made by server_field_text from the stored name and this computer's
  // name, not the raw setting; accept gives the same computer name to the check that reads the
  // entry back.
  server_ = new QLineEdit(q(server_field_text(settings.server_name, parts_.computer)), this);
  server_->setObjectName(QStringLiteral("serverName"));
  server_->setMaxLength(int(kMaxServerField));
  // Shown in capitals whatever the case in the stored setting; only ASCII letters are changed.
  user_ = new QLineEdit(q(to_upper_ascii(settings.user_name)), this);
  user_->setObjectName(QStringLiteral("userName"));
  user_->setMaxLength(int(kMaxUserName));
  passwordField_ = new QLineEdit(q(password), this);
  passwordField_->setObjectName(QStringLiteral("password"));
  passwordField_->setEchoMode(QLineEdit::Password);
  passwordField_->setMaxLength(int(kMaxPassword));
  mail_ = new QCheckBox(QStringLiteral("Use electronic &mail transport."), this);
  mail_->setObjectName(QStringLiteral("mailTransport"));
  mail_->setChecked(settings.mail_transport);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("&Server Name:"), server_);
  form->addRow(QStringLiteral("&User Name:"), user_);
  form->addRow(QStringLiteral("Pass&word:"), passwordField_);

  auto* printerBox = new QGroupBox(QStringLiteral("Current Printer"), this);
  printer_ = new QLabel(printerBox);
  printer_->setObjectName(QStringLiteral("currentPrinter"));
  auto* printerLayout = new QVBoxLayout(printerBox);
  printerLayout->addWidget(printer_);
  // Needs printer_ to exist already, as it fills that label from settings_.
  showPrinter();

  auto* ok = button(QStringLiteral("&OK"), "ok", this);
  ok->setDefault(true);
  auto* cancel = button(QStringLiteral("&Cancel"), "cancel", this);
  auto* browse = button(QStringLiteral("&Browse..."), "browse", this);
  auto* printer = button(QStringLiteral("&Printer..."), "printer", this);
  auto* about = button(QStringLiteral("&About..."), "about", this);
  // Connected to this class's accept, so that OK runs the entry check before the dialog can close.
  connect(ok, &QPushButton::clicked, this, &SettingsDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, &SettingsDialog::browse);
  connect(printer, &QPushButton::clicked, this, &SettingsDialog::choosePrinter);
  connect(about, &QPushButton::clicked, this, [this] {
    QMessageBox::about(this, QStringLiteral("About Brivon Fax Monitor"),
                       QStringLiteral("Brivon Fax Monitor\nVersion 4.00.043"));
  });
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {ok, cancel, browse, printer, about}) buttons->addWidget(b);
  buttons->addStretch();

  auto* left = new QVBoxLayout;
  left->addLayout(form);
  left->addWidget(mail_);
  left->addWidget(printerBox);
  auto* top = new QHBoxLayout(this);
  top->addLayout(left, 1);
  top->addLayout(buttons);
}

void SettingsDialog::showPrinter() {
  // Without a printer in the settings the label shows the text for none.
  printer_->setText(settings_.printer ? q(printer_display(*settings_.printer)) : q(std::string(string_text(kStrNone))));
}

// Nothing is stored until the whole entry has passed. On an error the notice appears, the focus
// goes to the server field if the server name is missing and otherwise to the user field, and the
// dialog stays open with what was typed.
void SettingsDialog::accept() {
  auto kept = accept_settings_entry({server_->text().toStdString(), user_->text().toStdString(),
                                     passwordField_->text().toStdString(), mail_->isChecked()},
                                    parts_.computer);
  if (!kept) {
    showNotice(kept.error());
    (kept.error().id == kStrNoServerName ? server_ : user_)->setFocus();
    return;
  }
  // Only these fields are copied, so a printer picked earlier in settings_ is kept.
  // QDialog::accept comes last because it ends exec, after which the caller reads the values.
  settings_.server_name = kept->server_name;
  settings_.user_name = kept->user_name;
  settings_.mail_transport = kept->mail_transport;
  password_ = kept->password;
  QDialog::accept();
}

void SettingsDialog::browse() {
  if (!parts_.choose_server) return;
  std::string current = server_->text().toStdString();
  // The chooser is given the bare name: \\SERVER becomes SERVER. A name without the two leading
  // backslashes is passed as typed.
  if (current.starts_with("\\\\")) current.erase(0, 2);
  // Leaving the chooser without a choice keeps the field as it is; a chosen name is put in without
  // backslashes and in capitals.
  if (auto chosen = parts_.choose_server(this, current)) server_->setText(q(to_upper_ascii(*chosen)));
}

// Offers the queues by name and puts the picked one into settings_ if its device is a fax port.
// Cancelling, an empty list or an unsuitable printer leaves the former choice in place.
void SettingsDialog::choosePrinter() {
  const std::vector<FaxPrinter> queues = parts_.print_queues ? parts_.print_queues() : std::vector<FaxPrinter>{};
  QStringList names;
  for (const FaxPrinter& p : queues) names << q(p.queue);
  bool ok = false;
  const QString picked = QInputDialog::getItem(this, QStringLiteral("Fax Printer"), QStringLiteral("&Printer:"), names,
                                               0, false, &ok);
  if (!ok || picked.isEmpty()) return;
  // The input dialog returns the text and not its position, so the queue is looked up again by
  // name; of two queues with the same name the first is taken.
  const auto it = std::find_if(queues.begin(), queues.end(), [&](const FaxPrinter& p) { return q(p.queue) == picked; });
  if (it == queues.end()) return;
  if (!is_fax_port(it->device)) {
    showNotice({kStrNotAFaxPrinter, it->queue, link::Icon::Warning});
    return;
  }
  // Changes the dialog's copy only; it reaches the monitor when the dialog is accepted.
  settings_.printer = *it;
  showPrinter();
}

}  // namespace brivon::faxmonitor::ui
