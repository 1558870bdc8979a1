/*
 * Shows the fax devices with their line states, follows one of them in a detail window and cancels
 * what it is sending. Both windows work alike: a timer, or an action of the user, calls refresh(),
 * which reads from the server over the host's link, hands the result to the state object and
 * copies that state into the widgets. The state object, not the widgets, decides which row is
 * chosen and which buttons are enabled. Both windows cancel through abortDevice and refresh
 * afterwards.
 */
#include "device_activity_windows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin_dialogs.h"
#include "admin_texts.h"
#include "brivon/messages/message_service.h"
#include "pickers.h"

namespace brivon::client::admin {

namespace {

constexpr const char* kConfirmCancel = "Do you wish to cancel the selected fax event?";
constexpr const char* kConfirmCancelCaption = "Cancel Event";
constexpr const char* kNotCanceled = "The fax event could not be cancelled.";

// Either right is enough: the mask holds both bits, and one of them left after the AND makes the
// result nonzero.
bool mayCancel(const MonitorHost& host) { return (host.rights & (link::kRightCancel | link::kRightAdministrator)) != 0; }

}  // namespace

// Leaves the asking to abort_device by handing it a callback, and shows the error box when the
// result tests false. The link is dereferenced unchecked, so the host must have one.
void abortDevice(const MonitorHost& host, u32 device) {
  auto ask = [] {
    return link::MessageLiteral(kConfirmCancel, kConfirmCancelCaption, link::Buttons::YesNoDefaultNo,
                                link::Icon::Question) == link::Answer::Yes;
  };
  // With confirmation switched off a null function goes in instead of the question, so no box
  // appears before the cancel.
  auto done = brivon::admin::abort_device(*host.link, device, host.confirmCancel ? std::function<bool()>(ask) : nullptr);
  if (!done) link::MessageLiteral(kNotCanceled, text::kError, link::Buttons::Ok, link::Icon::Error);
}

// ---- Device Activity

DeviceActivityWindow::DeviceActivityWindow(QWidget* parent, const MonitorHost& host)
    : QDialog(parent), host_(host), state_(mayCancel(host)) {
  setObjectName(QStringLiteral("deviceActivity"));
  setWindowTitle(QStringLiteral("Device Activity"));
  list_ = makeEntryList(this, "devices", 3);
  auto* label = new QLabel(QStringLiteral("&Active Fax Devices"), this);
  label->setBuddy(list_);
  showActive_ = checkBox(this, "showActive", "Show Active Devices Only");
  // Set before toggled is connected further down, so restoring the setting does not start a
  // refresh while the buttons are still missing.
  showActive_->setChecked(host_.showActive && *host_.showActive);
  auto* close = pushButton(this, "close", "&Close");
  details_ = pushButton(this, "details", "&Details...");
  abort_ = pushButton(this, "abort", "&Abort...");
  close->setDefault(true);

  auto* left = new QVBoxLayout;
  left->addWidget(label);
  left->addWidget(list_, 1);
  left->addWidget(showActive_);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {close, details_, abort_}) buttons->addWidget(b);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  resize(560, 280);

  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(details_, &QPushButton::clicked, this, &DeviceActivityWindow::openDetails);
  connect(abort_, &QPushButton::clicked, this, &DeviceActivityWindow::abortChosen);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &DeviceActivityWindow::chosenChanged);
  // A double click bypasses the button, so it has to respect the same condition the button shows.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (details_->isEnabled()) openDetails();
  });
  // The state hears of the new filter before refresh() lists again, so the rows that arrive are
  // matched against the right mode.
  connect(showActive_, &QCheckBox::toggled, this, [this](bool on) {
    if (host_.showActive) *host_.showActive = on;
    state_.show_active_changed(on);
    refresh();
  });
  // While a detail window is open the list does not refresh.
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!detailOpen_) refresh();
  });
  // The first tick comes a full 15 seconds later, hence the direct refresh that fills the list at
  // once.
  timer_.start(kActivityRefreshMs);
  refresh();
}

void DeviceActivityWindow::refresh() {
  auto rows = brivon::admin::read_activity(*host_.link, showActive_->isChecked());
  // A failed listing keeps what is shown; the next refresh tries again.
  if (rows) state_.refill(std::move(*rows));
  // clear() loses the scroll position, so it is saved here and put back once the rows exist again;
  // otherwise the list would jump on each timer tick.
  const int scroll = list_->verticalScrollBar()->value();
  // Clearing the tree and selecting a row raise selection signals. While this flag is set
  // chosenChanged ignores them, so rebuilding the list cannot overwrite the choice kept in the
  // state.
  filling_ = true;
  list_->clear();
  for (const brivon::admin::ActivityEntry& e : state_.rows()) {
    const QString name = (e.further_line ? QStringLiteral("    ") : QString()) + qs(e.name);
    list_->addTopLevelItem(makeEntry(deviceIcon(e.online), {name, qs(brivon::admin::line_state_name(e.state)), qs(e.number)},
                                     e.device));
  }
  // The choice comes from the state, not from the old tree row, since a device may have moved or
  // gone in the new listing.
  if (auto row = state_.chosen_row()) selectRow(list_, int(*row));
  list_->verticalScrollBar()->setValue(scroll);
  // Room between the columns; the last one takes what is left.
  for (int c = 0; c + 1 < list_->columnCount(); ++c) {
    // Fits the column to its contents first and then adds 16 pixels; with three columns this
    // treats columns 0 and 1.
    list_->resizeColumnToContents(c);
    list_->setColumnWidth(c, list_->columnWidth(c) + 16);
  }
  filling_ = false;
  updateButtons();
}

void DeviceActivityWindow::chosenChanged() {
  if (filling_) return;
  const int row = selectedRow(list_);
  // A negative row means that nothing is selected and becomes an empty choice, which also avoids
  // turning -1 into a huge size_t.
  state_.choose_row(row >= 0 ? std::optional<size_t>(size_t(row)) : std::nullopt);
  updateButtons();
}

void DeviceActivityWindow::updateButtons() {
  details_->setEnabled(state_.details_enabled());
  abort_->setEnabled(state_.abort_enabled());
}

void DeviceActivityWindow::openDetails() {
  const auto device = state_.chosen_device();
  if (!device) return;
  ActivityDetailWindow detail(this, host_, *device);
  // exec() runs its own event loop, so this window's timer keeps firing; the flag makes those
  // ticks do nothing. The refresh after closing catches up on what was skipped.
  detailOpen_ = true;
  detail.exec();
  detailOpen_ = false;
  refresh();
}

// Refreshes whether or not the cancel succeeded, so the list shows what the server reports now.
void DeviceActivityWindow::abortChosen() {
  if (const auto device = state_.chosen_device()) abortDevice(host_, *device);
  refresh();
}

// ---- Activity Detail

ActivityDetailWindow::ActivityDetailWindow(QWidget* parent, const MonitorHost& host, u32 device)
    : QDialog(parent),
      host_(host),
      device_(device),
      state_(mayCancel(host), [link = host.link](u32 id) { return brivon::admin::read_user(*link, id); }) {
  setObjectName(QStringLiteral("activityDetail"));
  setWindowTitle(QStringLiteral("Activity Detail"));
  auto* form = new QFormLayout;
  // Adds one captioned row and returns its value label. The object name lets the label be found by
  // name, and the minimum width keeps the form from shrinking while the values are empty.
  auto field = [&](const char* name, const char* caption) {
    auto* value = new QLabel(this);
    value->setObjectName(QString::fromLatin1(name));
    value->setMinimumWidth(260);
    form->addRow(QString::fromUtf8(caption), value);
    return value;
  };
  action_ = field("action", "Action:");
  sender_ = field("sender", "Sender:");
  recipient_ = field("recipient", "Recipient:");
  dialNumber_ = field("dialNumber", "Dial Number:");
  page_ = field("page", "Page:");
  connectTime_ = field("connectTime", "Connect Time:");
  currentFile_ = field("currentFile", "Current File:");
  auto* close = pushButton(this, "close", "&Close");
  abort_ = pushButton(this, "abort", "&Abort...");
  close->setDefault(true);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(close);
  buttons->addWidget(abort_);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(form, 1);
  layout->addLayout(buttons);

  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  // Refreshes straight away instead of leaving the old action on show for up to three seconds.
  connect(abort_, &QPushButton::clicked, this, [this] {
    abortDevice(host_, device_);
    refresh();
  });
  connect(&timer_, &QTimer::timeout, this, &ActivityDetailWindow::refresh);
  timer_.start(kDetailRefreshMs);
  refresh();
}

// Replaces every field from one status reading, so the labels never mix two readings. The abort
// button follows the same reading and can change with each tick.
void ActivityDetailWindow::refresh() {
  state_.update(brivon::admin::device_status_or_unavailable(*host_.link, device_));
  const brivon::admin::ActivityFields& f = state_.fields();
  action_->setText(qs(f.action));
  sender_->setText(qs(f.sender));
  recipient_->setText(qs(f.recipient));
  dialNumber_->setText(qs(f.dial_number));
  page_->setText(qs(f.page));
  connectTime_->setText(qs(f.connect_time));
  currentFile_->setText(qs(f.current_file));
  abort_->setEnabled(f.abort_enabled);
}

// Without a link no window opens, as both windows use it unchecked from their constructors on. The
// call returns when the window is closed.
void runDeviceActivity(QWidget* owner, const MonitorHost& host) {
  if (!host.link) return;
  DeviceActivityWindow window(owner, host);
  window.exec();
}

}  // namespace brivon::client::admin
