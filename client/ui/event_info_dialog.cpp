/*
 * Shows the details of one send or receive event, read by the caller and passed in whole. Fields
 * lays out the labelled values; the buttons call hooks (onView, onPrint) that the caller sets
 * between construction and exec(). The send dialog adds the list of the job's files and records in
 * choice_ that a resend was asked for, which the caller tests when exec() returns.
 */
#include "event_info_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bitmaps.h"
#include "brivon/directory/person.h"
#include "brivon/events/codes.h"

namespace brivon::client::ui {

namespace {

constexpr int kFileBitmap = 64;
constexpr const char* kNone = "None";

QString q(const std::string& s) { return QString::fromStdString(s); }

// Rows of "Label:" and a selectable value, the value's object name given.
class Fields {
 public:
  // The value column takes the spare width. The grid has no owner until the dialog adds layout()
  // to its own layout.
  Fields() : grid_(new QGridLayout) { grid_->setColumnStretch(1, 1); }
  void add(const char* label, const char* name, const std::string& value) {
    auto* l = new QLabel(QString::fromLatin1(label));
    auto* v = new QLabel(q(value));
    v->setObjectName(QString::fromLatin1(name));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Read once: adding the label already raises rowCount(), and label and value must share a row.
    const int row = grid_->rowCount();
    grid_->addWidget(l, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid_->addWidget(v, row, 1);
  }
  QGridLayout* layout() const { return grid_; }

 private:
  QGridLayout* grid_;
};

// With auto-default switched off, the button marked with setDefault(), Close in both dialogs,
// stays the default when another has the focus.
QPushButton* button(const QString& text, const char* name) {
  auto* b = new QPushButton(text);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

SendEventInfoDialog::SendEventInfoDialog(const events::SendEventDetails& d, QWidget* parent)
    : QDialog(parent), details_(d) {
  setObjectName(QStringLiteral("sendEventInfo"));
  setWindowTitle(QStringLiteral("Event Information"));
  const events::SendEvent& e = d.event;
  Fields fields;
  fields.add("Sender:", "sender", events::account_text(d.owner));
  fields.add("Recipient:", "recipient", directory::person_display_name(e.person, directory::NameOrder::FirstLast));
  fields.add("Dial Number:", "dialNumber", e.shown_number());
  fields.add("Scheduled At:", "scheduledAt", events::detail_time_text(e.scheduled));
  // A pending event has no finish time to show, so the field is left blank.
  fields.add("Actual:", "actual", e.status != events::kStatusPending ? events::detail_time_text(e.finished) : std::string());
  fields.add("Connect Time:", "connectTime", events::detail_connect_text(e.connect_seconds));
  fields.add("Pages:", "pages", std::to_string(e.pages));
  fields.add("Files:", "files", std::to_string(d.job.files));
  fields.add("Re-dials:", "redials", std::to_string(e.redials));
  fields.add("Billing Data:", "billing", e.person.billing);
  fields.add("Status of Event:", "status", std::string(events::status_text(e.status).long_text));

  files_ = new QTreeWidget(this);
  files_->setObjectName(QStringLiteral("fileList"));
  files_->setColumnCount(2);
  files_->setHeaderHidden(true);
  files_->setRootIsDecorated(false);
  files_->setMinimumHeight(60);
  files_->setMaximumHeight(110);
  const QIcon icon(bitmap(kFileBitmap));
  // One row per file in the order of d.files, which viewSelected() uses to get from the row number
  // back to the file.
  for (const events::SendFile& f : d.files) {
    auto* item = new QTreeWidgetItem(files_, {q(f.title), QString::number(f.shown_number)});
    item->setIcon(0, icon);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
  }
  // By default the last column would take up the spare width; here the title column does, and the
  // number column keeps its 30 pixels.
  files_->header()->setStretchLastSection(false);
  files_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  files_->header()->resizeSection(1, 30);

  view_ = button(QStringLiteral("&View..."), "viewButton");
  view_->setEnabled(false);
  auto* close = button(QStringLiteral("&Close"), "closeButton");
  close->setDefault(true);
  auto* resend = button(QStringLiteral("&Resend..."), "resendButton");
  // A focused list has a current row before anybody chose one: only a selected file counts.
  connect(files_, &QTreeWidget::itemSelectionChanged, this, [this] { view_->setEnabled(!files_->selectedItems().isEmpty()); });
  connect(files_, &QTreeWidget::itemDoubleClicked, this, [this] { viewSelected(); });
  connect(view_, &QPushButton::clicked, this, [this] { viewSelected(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // choice_ is set before accept() ends exec(), so the caller finds it there. The dialog itself
  // schedules nothing.
  connect(resend, &QPushButton::clicked, this, [this] {
    choice_ = Resend;
    accept();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(view_);
  buttons->addWidget(close);
  buttons->addWidget(resend);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields.layout());
  layout->addWidget(files_);
  layout->addLayout(buttons);
  setMinimumWidth(380);
}

// Shared by the View button and a double click. With the second row selected the index is 1 and
// onView gets details_.files[1]; with no selection or no hook nothing happens. The dialog stays
// open.
void SendEventInfoDialog::viewSelected() {
  const QList<QTreeWidgetItem*> chosen = files_->selectedItems();
  const int row = chosen.isEmpty() ? -1 : files_->indexOfTopLevelItem(chosen.front());
  if (row < 0 || size_t(row) >= details_.files.size() || !onView) return;
  onView(details_.files[size_t(row)]);
}

ReceiveEventInfoDialog::ReceiveEventInfoDialog(const events::ReceiveEventDetails& d, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("receiveEventInfo"));
  setWindowTitle(QStringLiteral("Event Information"));
  const events::ReceiveEvent& e = d.event;
  Fields fields;
  fields.add("Sender:", "sender", e.sender);
  // Owner 0 means that the fax has no owner account; it is shown as None, without asking for an
  // account text.
  fields.add("Recipient:", "recipient", e.owner == 0 ? std::string(kNone) : events::account_text(d.owner));
  fields.add("Received:", "received", events::detail_time_text(e.received));
  fields.add("Routing Info:", "routing", e.routing);
  fields.add("Pages:", "pages", std::to_string(e.pages));
  fields.add("Connect Time:", "connectTime", events::detail_connect_text(e.connect_seconds));
  fields.add("Status:", "status", std::string(events::status_text(e.status).long_text));
  fields.add("Device:", "device", events::device_text(d));
  fields.add("Image File:", "imageFile", e.image_file);

  // Both buttons need a finished reception. The state is taken once, so an event that completes
  // while the dialog is open leaves them greyed out.
  const bool received = e.status == events::kStatusDone;
  auto* view = button(QStringLiteral("&View..."), "viewButton");
  auto* print = button(QStringLiteral("&Print..."), "printButton");
  auto* close = button(QStringLiteral("&Close"), "closeButton");
  view->setEnabled(received);
  print->setEnabled(received);
  close->setDefault(true);
  connect(view, &QPushButton::clicked, this, [this] {
    // Tested at the click, as the hook is still empty while the constructor runs and is set later
    // by the caller.
    if (onView) onView();
  });
  connect(print, &QPushButton::clicked, this, [this] {
    if (onPrint) onPrint();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(view);
  buttons->addWidget(print);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields.layout());
  layout->addLayout(buttons);
}

}  // namespace brivon::client::ui
