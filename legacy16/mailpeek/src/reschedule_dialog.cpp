/*
 * Lets the user choose a sending method and, unless it is "Immediate", a date and time. The values
 * live in date_ and time_; the edit fields only show them, as text written anew after each arrow
 * step. An arrow click reaches stepDate or stepTime as a notification, and the cursor position in
 * the field tells which part to change. chosenTime then combines both values once the dialog is
 * accepted.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "brivon/controls/fx_updown.h"
#include "brivon/mailpeek/queue_window.h"

namespace brivon::mailpeek {

namespace sc = brivon::scheduling;

namespace {
constexpr const char* kAm = "am";  // strings 506, 507
constexpr const char* kPm = "pm";
}  // namespace

RescheduleDialog::RescheduleDialog(u32 now, QWidget* parent)
    : QDialog(parent), date_(sc::dialog_date_from(now)), time_(sc::dialog_time_from(now)) {
  setObjectName("rescheduleDialog");
  setWindowTitle("Reschedule Fax");
  method_ = new QComboBox(this);
  method_->setObjectName("method");
  method_->addItems(QString(kStrMethods).split('\t'));
  dateField_ = new controls::FxUpDown(this, 1501, controls::kUpDownWrap);
  dateField_->setObjectName("dateField");
  // The handlers below ignore the control's position and use only the up and down codes, so this
  // range has no bearing on the date shown.
  dateField_->setRange(0, 2);
  dateField_->setMinimumWidth(150);
  timeField_ = new controls::FxUpDown(this, 1502, controls::kUpDownWrap);
  timeField_->setObjectName("timeField");
  timeField_->setRange(0, 2);
  timeField_->setMinimumWidth(150);
  dateField_->buddy()->setText(QString::fromStdString(sc::date_field_text(date_)));
  timeField_->buddy()->setText(QString::fromStdString(sc::time_field_text(time_, kAm, kPm)));
  connect(dateField_, &controls::FxUpDown::notification, this, [this](int code, int) {
    if (code == controls::kUdnLineUp || code == controls::kUdnLineDown) stepDate(code == controls::kUdnLineUp ? 1 : -1);
  });
  connect(timeField_, &controls::FxUpDown::notification, this, [this](int code, int) {
    if (code == controls::kUdnLineUp || code == controls::kUdnLineDown) stepTime(code == controls::kUdnLineUp ? 1 : -1);
  });
  connect(method_, &QComboBox::currentIndexChanged, this, &RescheduleDialog::methodChanged);
  // The combo box already stands at index 0 when the signal is connected, so no change is reported
  // and both fields must be disabled by hand.
  methodChanged(0);

  auto* form = new QFormLayout;
  form->addRow("Method", method_);
  form->addRow("Date and Time", dateField_);
  form->addRow(QString(), timeField_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void RescheduleDialog::methodChanged(int index) {
  dateField_->setEnabled(index != 0);
  timeField_->setEnabled(index != 0);
}

void RescheduleDialog::stepDate(int delta) {
  QLineEdit* buddy = dateField_->buddy();
  // The cursor is read before setText, which would move it to the end of the text.
  const sc::DateStep s = sc::step_date(date_, buddy->cursorPosition(), delta);
  date_ = s.date;
  buddy->setText(QString::fromStdString(sc::date_field_text(date_)));
  // Selects the changed part again, so that the next click can step the same one. setSelection
  // wants a length, hence the subtraction: start 3 and end 5 select 2 characters.
  buddy->setSelection(s.selected.start, s.selected.end - s.selected.start);
}

// Works like stepDate, on the time and its own field.
void RescheduleDialog::stepTime(int delta) {
  QLineEdit* buddy = timeField_->buddy();
  const sc::TimeStep s = sc::step_time(time_, buddy->cursorPosition(), delta);
  time_ = s.time;
  buddy->setText(QString::fromStdString(sc::time_field_text(time_, kAm, kPm)));
  buddy->setSelection(s.selected.start, s.selected.end - s.selected.start);
}

std::optional<u32> RescheduleDialog::chosenTime() const {
  // Zero is a real answer here, unlike the empty result below. The other two methods are treated
  // alike and both give the date and time shown.
  if (method_->currentIndex() == 0) return 0;
  auto t = sc::dialog_scheduled_time(date_, time_);
  if (!t) return std::nullopt;
  return *t;
}

}  // namespace brivon::mailpeek
