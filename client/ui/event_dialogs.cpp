/*
 * Two modal dialogs that collect a choice and leave the work to the caller. The delete dialog
 * keeps its widgets in step through update(), turns them into rules with value(), and lets
 * accept() finish only with usable rules and a confirmed question. The route dialog shows the
 * accounts in the order given and finds the chosen one by its row number. Widgets made without a
 * parent get one through the layouts, and that parent deletes them.
 */
#include "event_dialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bitmaps.h"
#include "brivon/client/event_texts.h"
#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"

namespace brivon::client::ui {

namespace {

// Sets the name by which findChild() can look the widget up, and returns the widget so that
// creating and naming fit in one expression.
template <typename W>
W* named(W* w, const char* name) {
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QPushButton* button(const QString& text, const char* name) {
  auto* b = named(new QPushButton(text), name);
  // Dialog buttons are auto-default otherwise: the focused one would become the default in place
  // of the one marked with setDefault().
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// ---- Delete Folders

DeleteFoldersDialog::DeleteFoldersDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("deleteFolders"));
  setWindowTitle(QStringLiteral("Delete Folders"));
  auto* folders = new QGroupBox(QStringLiteral("Folders to Delete"), this);
  send_ = named(new QCheckBox(QStringLiteral("&Send Folder")), "sendFolder");
  receive_ = named(new QCheckBox(QStringLiteral("&Receive Folder")), "receiveFolder");
  send_->setChecked(true);
  auto* folderLayout = new QVBoxLayout(folders);
  folderLayout->addWidget(send_);
  folderLayout->addWidget(receive_);

  auto* rules = new QGroupBox(QStringLiteral("Deletion Rules"), this);
  // The two radio buttons end up with the group box as their parent, which makes them exclusive:
  // checking one clears the other.
  all_ = named(new QRadioButton(QStringLiteral("&All Events")), "allEvents");
  selected_ = named(new QRadioButton(QStringLiteral("Selected Events")), "selectedEvents");
  selected_->setChecked(true);
  failed_ = named(new QCheckBox(QStringLiteral("Failed Events")), "failedEvents");
  successful_ = named(new QCheckBox(QStringLiteral("Successful Events")), "successfulEvents");
  read_ = named(new QCheckBox(QStringLiteral("Read Faxes")), "readFaxes");
  older_ = named(new QCheckBox(QStringLiteral("Events Older Than")), "olderThan");
  days_ = named(new QSpinBox, "days");
  // The range comes before the value, because a spin box clamps a value to its current range, 0 to
  // 99 until set.
  days_->setRange(events::kMinDeleteDays, events::kMaxDeleteDays);
  days_->setValue(events::kDefaultDeleteDays);
  auto* olderRow = new QHBoxLayout;
  olderRow->addWidget(older_);
  olderRow->addWidget(days_);
  olderRow->addWidget(new QLabel(QStringLiteral("Days")));
  olderRow->addStretch();
  auto* ruleLayout = new QVBoxLayout(rules);
  ruleLayout->addWidget(all_);
  ruleLayout->addWidget(selected_);
  for (QCheckBox* b : {failed_, successful_, read_}) {
    auto* row = new QHBoxLayout;
    row->addSpacing(20);
    row->addWidget(b);
    ruleLayout->addLayout(row);
  }
  auto* indented = new QHBoxLayout;
  indented->addSpacing(20);
  indented->addLayout(olderRow);
  ruleLayout->addLayout(indented);

  ok_ = button(QStringLiteral("OK"), "okButton");
  ok_->setDefault(true);
  auto* cancel = button(QStringLiteral("Cancel"), "cancelButton");
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  for (QCheckBox* b : {send_, receive_}) connect(b, &QCheckBox::toggled, this, [this] { update(); });
  // Watching one of the pair is enough, as all_ changes state whenever the choice moves between
  // the two.
  connect(all_, &QRadioButton::toggled, this, [this] { update(); });

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(folders);
  left->addWidget(rules);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(buttons);
  update();
}

// Not a repaint: this hides QWidget::update(), and calls through a QWidget pointer still reach
// Qt's own. All Events greys out the finer rules but keeps their ticks.
void DeleteFoldersDialog::update() {
  ok_->setEnabled(send_->isChecked() || receive_->isChecked());
  for (QWidget* w : std::initializer_list<QWidget*>{failed_, successful_, read_, older_, days_})
    w->setEnabled(!all_->isChecked());
}

events::DeleteRules DeleteFoldersDialog::value() const {
  events::DeleteRules r;
  r.send_folder = send_->isChecked();
  r.receive_folder = receive_->isChecked();
  r.all_events = all_->isChecked();
  // The greyed-out ticks are not read: with All Events on and Failed Events ticked, r.failed stays
  // at its default.
  if (!r.all_events) {
    r.failed = failed_->isChecked();
    r.successful = successful_->isChecked();
    r.read_faxes = read_->isChecked();
    if (older_->isChecked()) r.older_than_days = days_->value();
  }
  return r;
}

// Reached from the OK button as well, because QDialog::accept is virtual. Each early return leaves
// the dialog open with its settings.
void DeleteFoldersDialog::accept() {
  if (events::rules_problem(value()) == events::RulesProblem::NoRule) {
    link::Message(kStrNoDeletionRules, link::kStrWarning, link::Buttons::Ok, link::Icon::Warning);
    return;
  }
  // Other problems end here without a message of their own.
  if (events::rules_problem(value())) return;
  if (link::Message(kStrAskDeleteFolders, link::kStrWarning, link::Buttons::YesNoDefaultNo, link::Icon::Question) !=
      link::Answer::Yes)
    return;
  QDialog::accept();
}

// ---- Route

RouteDialog::RouteDialog(std::vector<events::Account> accounts, int userBitmap, QWidget* parent)
    : QDialog(parent), accounts_(std::move(accounts)) {
  setObjectName(QStringLiteral("routeFax"));
  setWindowTitle(QStringLiteral("Route Received Fax"));
  auto* label = new QLabel(QStringLiteral("&Fax User Accounts"), this);
  list_ = named(new QTreeWidget(this), "accountList");
  list_->setColumnCount(2);
  list_->setHeaderHidden(true);
  list_->setRootIsDecorated(false);
  // Lets the label's mnemonic, Alt+F, move the focus to the list.
  label->setBuddy(list_);
  const QIcon icon(bitmap(userBitmap));
  // Rows are added in the order of accounts_ and the list is not sorted, so row numbers and vector
  // positions agree; chosen() relies on that.
  for (const events::Account& a : accounts_) {
    auto* item = new QTreeWidgetItem(list_, {QString::fromStdString(a.user), QString::fromStdString(a.full_name)});
    item->setIcon(0, icon);
  }
  list_->header()->resizeSection(0, 140);
  notify_ = named(new QCheckBox(QStringLiteral("Send User Notification Immediately")), "notifyNow");
  notify_->setChecked(true);
  ok_ = button(QStringLiteral("&Ok"), "okButton");
  // Disabled until a selection exists; although it is the default button, it does not answer Enter
  // before then either.
  ok_->setEnabled(false);
  ok_->setDefault(true);
  auto* cancel = button(QStringLiteral("Cancel"), "cancelButton");
  // A focused list has a current row before anybody chose one: only a selected row counts.
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { ok_->setEnabled(!list_->selectedItems().isEmpty()); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(notify_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(list_);
  layout->addLayout(buttons);
  resize(420, 300);
}

std::optional<events::Account> RouteDialog::chosen() const {
  const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
  // With the third row selected the index is 2 and a copy of accounts_[2] is returned; with
  // nothing selected the index is -1 and the result is empty.
  const int row = chosen.isEmpty() ? -1 : list_->indexOfTopLevelItem(chosen.front());
  if (row < 0 || size_t(row) >= accounts_.size()) return std::nullopt;
  return accounts_[size_t(row)];
}

bool RouteDialog::notifyNow() const { return notify_->isChecked(); }

}  // namespace brivon::client::ui
