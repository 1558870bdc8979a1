/*
 * Shows a set of preferences in a modal dialog and hands back an edited copy. editPreferences
 * builds the dialog from the start value, runs it and, after OK, has value() read the widgets into
 * a new Preferences. The start value is copied into the widgets and not kept, so a cancelled
 * dialog leaves no trace. Saving or applying the result is up to the caller.
 */
#include "preferences_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "brivon/controls/fx_updown.h"

namespace brivon::client::ui {

namespace {

QCheckBox* check(const char* text, const char* name, bool on, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setChecked(on);
  return box;
}

// The limits are set before the value, so the start value arrives with kMinInterval and
// kMaxInterval already in force.
controls::FxUpDown* minutes(const char* name, u32 value, QWidget* parent) {
  auto* spin = new controls::FxUpDown(parent, 0, controls::kUpDownDecimal);
  spin->setObjectName(QString::fromLatin1(name));
  spin->setRange(int(kMinInterval), int(kMaxInterval));
  spin->setValue(int(value));
  return spin;
}

}  // namespace

PreferencesDialog::PreferencesDialog(const Preferences& start, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("preferences"));
  setWindowTitle(QStringLiteral("Preferences"));

  auto* confirmation = new QGroupBox(QStringLiteral("Confirmation"), this);
  confirmDelete_ = check("Delete Send and Receive Events", "confirmDelete", start.confirm_delete, confirmation);
  confirmCancel_ = check("Cancel Send Events", "confirmCancel", start.confirm_cancel, confirmation);
  auto* c = new QVBoxLayout(confirmation);
  c->addWidget(confirmDelete_);
  c->addWidget(confirmCancel_);

  auto* notification = new QGroupBox(QStringLiteral("Notification"), this);
  notify_ = check("Notify User When New Fax Received", "notify", start.notify, notification);
  sounds_ = check("Enable System Sounds", "sounds", start.sounds, notification);
  auto* n = new QVBoxLayout(notification);
  n->addWidget(notify_);
  n->addWidget(sounds_);

  auto* features = new QGroupBox(QStringLiteral("Auto-Features"), this);
  // The interval fields stay editable whether or not their boxes are ticked, and value() returns
  // the minutes either way. A feature that is switched off thus keeps its interval for the next
  // time it is switched on.
  refresh_ = check("Folder Refresh Interval:", "refresh", start.refresh, features);
  refreshInterval_ = minutes("refreshInterval", start.refresh_interval, features);
  logoff_ = check("Automatic Logoff:", "logoff", start.logoff, features);
  logoffInterval_ = minutes("logoffInterval", start.logoff_interval, features);
  auto* f = new QGridLayout(features);
  f->addWidget(refresh_, 0, 0);
  f->addWidget(refreshInterval_, 0, 1);
  f->addWidget(new QLabel(QStringLiteral("Minutes"), features), 0, 2);
  f->addWidget(logoff_, 1, 0);
  f->addWidget(logoffInterval_, 1, 1);
  f->addWidget(new QLabel(QStringLiteral("Minutes"), features), 1, 2);
  // The empty fourth column takes the spare width, which keeps the minute fields and their labels
  // together when the dialog grows.
  f->setColumnStretch(3, 1);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("ok"));
  cancel->setObjectName(QStringLiteral("cancel"));
  ok->setDefault(true);
  // accept() ends exec(), and editPreferences reads value() right after that, so both fields must
  // be settled first. Cancel needs no such step because its values are dropped.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Digits still being typed count as typed to the end: OK does not always take the focus.
    refreshInterval_->finishTyping();
    logoffInterval_->finishTyping();
    accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(confirmation);
  layout->addWidget(notification);
  layout->addWidget(features);
  layout->addWidget(buttons);
}

// Reads the widgets as they stand, so it can be called as long as the dialog exists. The
// initializers must stay in the order in which Preferences declares its fields, or the code does
// not compile.
Preferences PreferencesDialog::value() const {
  return {.confirm_delete = confirmDelete_->isChecked(),
          .confirm_cancel = confirmCancel_->isChecked(),
          .notify = notify_->isChecked(),
          .sounds = sounds_->isChecked(),
          .refresh = refresh_->isChecked(),
          .refresh_interval = u32(refreshInterval_->value()),
          .logoff = logoff_->isChecked(),
          .logoff_interval = u32(logoffInterval_->value())};
}

std::optional<Preferences> editPreferences(QWidget* parent, const Preferences& start) {
  PreferencesDialog dialog(start, parent);
  // Escape and the window's close button reject a QDialog as well, so they return nullopt just
  // like Cancel.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.value();
}

}  // namespace brivon::client::ui
