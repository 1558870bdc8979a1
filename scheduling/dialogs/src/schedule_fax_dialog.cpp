/*
 * Runs the Schedule Fax dialog and turns the user's choices into a JobPlan. The constructor builds
 * the widgets and fills them from the DialogContext: cover pages, phone directory and, when there
 * is a call, its recipients and files. The vectors items_, destinations_, files_ and coverValues_
 * hold the data and the list widgets mirror them row by row, so handlers use the current row as an
 * index and redraw a list after changing its vector. confirm() checks the choices and builds
 * plan_, which QtScheduleDialog::run() returns only if the dialog was accepted.
 */
#include "schedule_fax_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "brivon/base/text.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/directory/directory.h"
#include "brivon/link/local_time.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/strings.h"
#include "cover_page_dialog.h"
#include "file_parameters_dialog.h"
#include "person_entry_dialog.h"

namespace brivon::scheduling {
namespace {

using link::Answer;
using link::Buttons;
using link::Icon;

// Holds PhoneListItem::value on each phone list row, so the delegate can recognise a member from
// the model index alone.
constexpr int kValueRole = Qt::UserRole;
constexpr int kMemberIndent = 15;
constexpr size_t kMaxSubject = 39;

// The length is passed along because a string_view need not end in a null character.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Organisation members are drawn indented.
class PhoneItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The option is const, so a copy is changed. Only the left edge moves: a row 200 pixels wide
    // that starts at 0 is drawn from 15, with its right edge where it was.
    QStyleOptionViewItem o(option);
    if (is_member_item(index.data(kValueRole).toUInt())) o.rect.adjust(kMemberIndent, 0, 0, 0);
    QStyledItemDelegate::paint(painter, o, index);
  }
};

// "Loading phone directory..." with a bar behind it, over the caller's status window while the
// directory loads.
class StatusProgress {
 public:
  // The pointer must really be a QWidget, since a cast from void cannot check it. With null, no
  // overlay or bar is made, and step() and the destructor do nothing.
  explicit StatusProgress(void* window) {
    auto* status = static_cast<QWidget*>(window);
    if (status == nullptr) return;
    overlay_ = new QWidget(status);
    overlay_->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(overlay_);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->addWidget(new QLabel(q(qplan_strings().text(kStrLoadingDirectory)), overlay_));
    bar_ = new QProgressBar(overlay_);
    bar_->setFixedWidth(153);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    layout->addStretch();
    overlay_->setGeometry(status->rect());
    overlay_->show();
    // The load runs inside a single call, so the overlay is drawn at once instead of waiting for
    // the event loop.
    overlay_->repaint();
  }
  ~StatusProgress() { delete overlay_; }
  StatusProgress(const StatusProgress&) = delete;
  StatusProgress& operator=(const StatusProgress&) = delete;

  void step(size_t done, size_t total) {
    if (bar_ == nullptr) return;
    // A range of 0 to 0 would turn the bar into a busy indicator, so a total of 0 is shown as 0 of
    // 1.
    bar_->setRange(0, int(std::max<size_t>(total, 1)));
    bar_->setValue(int(done));
    bar_->repaint();
  }

 private:
  QWidget* overlay_ = nullptr;
  QProgressBar* bar_ = nullptr;
};

void warn(int text) { show_message(text, kStrWarning, Buttons::Ok, Icon::Warning); }
void error(int text) { show_message(text, kStrError, Buttons::Ok, Icon::Error); }
// True only for Yes; whatever else ends the message box counts as a refusal.
bool ask(int text) { return show_message(text, kStrWarning, Buttons::YesNo, Icon::Question) == Answer::Yes; }

QPushButton* button(QWidget* parent, const QString& text, const char* name) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  // Push buttons in a QDialog are auto-default, so Enter would press the focused one. With that
  // off, Enter goes to Ok, the button made the default in buildWidgets().
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The order matters: the widgets must exist before anything is put into them, and the sender gets
// the user's name before the cover page editor can show it. The call's recipients and files come
// after the directory load, and the date and time fields are filled last.
ScheduleFaxDialog::ScheduleFaxDialog(QWidget* parent, DialogContext& context, FileChooser chooser)
    : QDialog(parent), context_(context), chooser_(std::move(chooser)) {
  setObjectName(QStringLiteral("scheduleFax"));
  setWindowTitle(QStringLiteral("Schedule Fax"));
  userName_ = get_text(context.user_record, link::UserRec::user.at, link::UserRec::user.width);
  parameters_.sender = userName_;
  buildWidgets();

  link::Link& link = *context.link;
  server_fonts(link);  // read at the first opening of the process
  // Each entry of coverValues_ gives the meaning of the combo row at the same index. The first
  // goes in before addItem(), because adding to an empty combo selects row 0 and runs the slot
  // that looks the value up.
  coverValues_.push_back(int(CoverChoice::None));
  const QStringList coverTexts = choice_texts(kStrCoverPageChoices);
  cover_->addItem(coverTexts.value(0));
  if ((defaultCover_ = default_cover_page(link))) {
    cover_->addItem(coverTexts.value(1));
    coverValues_.push_back(int(CoverChoice::Default));
  }
  // A personal cover page is looked up only for a user with a name. If there is one but no default
  // page, Personal sits at row 1, not 2, which is why rows are translated through coverValues_.
  if (!userName_.empty() && (personalCover_ = personal_cover_page(link, userName_))) {
    cover_->addItem(coverTexts.value(2));
    coverValues_.push_back(int(CoverChoice::Personal));
  }
  cover_->setCurrentIndex(0);
  coverEdit_->setEnabled(false);

  loadDirectory();

  const ScheduleCall* call = context.call;
  if (call != nullptr) {
    for (const Recipient& r : call->recipients) {
      // The first recipient with a subject supplies the job's subject, cut to kMaxSubject; later
      // ones are ignored once it is set.
      if (parameters_.subject.empty()) parameters_.subject = utf8_prefix(r.subject, kMaxSubject);
      destinations_.push_back(destination_from(r));
    }
    refreshDestinations(destinations_.empty() ? -1 : 0);
    // High resolution is the default when the call has no options; with options, only a resolution
    // of 0 turns it off.
    const bool high = !call->options || call->options->resolution != 0;
    // Files from the call are added without the File Parameters dialog. One that addFile() refuses
    // is left out after its message, and the loop goes on.
    for (const FileEntry& f : call->files) addFile(f.path, f.title, f.flags, f.type, false, high);
  }

  // The call's own clock is used if it has one, so the date and time shown start from the caller's
  // idea of now.
  const u32 now = call != nullptr && call->env.now ? call->env.now() : link::local_epoch_now();
  date_ = dialog_date_from(now);
  time_ = dialog_time_from(now);
  dateField_->buddy()->setText(q(date_field_text(date_)));
  timeField_->buddy()->setText(q(time_field_text(time_, qplan_strings().text(kStrAm), qplan_strings().text(kStrPm))));
  // The time texts were added before the combo's signal was connected, so no slot has run yet;
  // this call sets the initial state and disables the date and time fields.
  timeChoiceChanged(0);
}

// Creates the widgets, layouts and connections. The choice texts that come from the string table
// are added here; cover pages, persons and files follow in the constructor.
void ScheduleFaxDialog::buildWidgets() {
  // Phone directory.
  auto* phoneBox = new QGroupBox(QStringLiteral("Phone &Directory"), this);
  phoneList_ = new QListWidget(phoneBox);
  phoneList_->setObjectName(QStringLiteral("phoneList"));
  phoneList_->setItemDelegate(new PhoneItemDelegate(phoneList_));
  // Insert and Delete on the lists are handled in eventFilter(), which sees the keys before the
  // list does.
  phoneList_->installEventFilter(this);
  auto* add = button(phoneBox, QStringLiteral("&Add >>"), "addButton");
  auto* newPerson = button(phoneBox, QStringLiteral("&New..."), "newPersonButton");
  auto* phoneButtons = new QHBoxLayout;
  phoneButtons->addWidget(add);
  phoneButtons->addWidget(newPerson);
  auto* phoneLayout = new QVBoxLayout(phoneBox);
  phoneLayout->addWidget(phoneList_);
  phoneLayout->addLayout(phoneButtons);
  connect(add, &QPushButton::clicked, this, &ScheduleFaxDialog::addSelected);
  connect(newPerson, &QPushButton::clicked, this, &ScheduleFaxDialog::newPerson);
  connect(phoneList_, &QListWidget::itemDoubleClicked, this, &ScheduleFaxDialog::addSelected);

  // Destinations.
  auto* destBox = new QGroupBox(QStringLiteral("Des&tinations"), this);
  destinationList_ = new QListWidget(destBox);
  destinationList_->setObjectName(QStringLiteral("destinationList"));
  destinationList_->installEventFilter(this);
  auto* edit = button(destBox, QStringLiteral("&Edit..."), "editDestinationButton");
  auto* del = button(destBox, QStringLiteral("De&lete"), "deleteDestinationButton");
  auto* destButtons = new QHBoxLayout;
  destButtons->addWidget(edit);
  destButtons->addWidget(del);
  auto* destLayout = new QVBoxLayout(destBox);
  destLayout->addWidget(destinationList_);
  destLayout->addLayout(destButtons);
  connect(edit, &QPushButton::clicked, this, &ScheduleFaxDialog::editDestination);
  connect(del, &QPushButton::clicked, this, &ScheduleFaxDialog::deleteDestination);
  connect(destinationList_, &QListWidget::itemDoubleClicked, this, &ScheduleFaxDialog::editDestination);

  // Files.
  auto* fileBox = new QGroupBox(QStringLiteral("F&iles"), this);
  fileList_ = new QTreeWidget(fileBox);
  fileList_->setObjectName(QStringLiteral("fileList"));
  fileList_->setColumnCount(2);
  fileList_->setHeaderLabels({QStringLiteral("Document"), QStringLiteral("Type")});
  fileList_->setRootIsDecorated(false);
  fileList_->header()->setStretchLastSection(false);
  fileList_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  fileList_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  fileList_->installEventFilter(this);
  auto* addFile = button(fileBox, QStringLiteral("Add &File..."), "addFileButton");
  auto* params = button(fileBox, QStringLiteral("&Parameters..."), "parametersButton");
  auto* delFile = button(fileBox, QStringLiteral("Remo&ve"), "deleteFileButton");
  auto* fileButtons = new QVBoxLayout;
  fileButtons->addWidget(addFile);
  fileButtons->addWidget(params);
  fileButtons->addWidget(delFile);
  fileButtons->addStretch();
  auto* fileLayout = new QHBoxLayout(fileBox);
  fileLayout->addWidget(fileList_);
  fileLayout->addLayout(fileButtons);
  connect(addFile, &QPushButton::clicked, this, &ScheduleFaxDialog::chooseFiles);
  connect(params, &QPushButton::clicked, this, &ScheduleFaxDialog::editFileParameters);
  connect(delFile, &QPushButton::clicked, this, &ScheduleFaxDialog::deleteFile);
  connect(fileList_, &QTreeWidget::itemDoubleClicked, this, &ScheduleFaxDialog::editFileParameters);

  // Scheduler.
  auto* schedBox = new QGroupBox(QStringLiteral("Scheduler"), this);
  timeChoice_ = new QComboBox(schedBox);
  timeChoice_->setObjectName(QStringLiteral("timeChoice"));
  timeChoice_->addItems(choice_texts(kStrTimeChoices));
  priority_ = new QComboBox(schedBox);
  priority_->setObjectName(QStringLiteral("priority"));
  priority_->addItems(choice_texts(kStrPriorityChoices));
  // The row number is the Priority value, and confirm() casts it back, so the texts of
  // kStrPriorityChoices must follow the order of the enum.
  priority_->setCurrentIndex(int(Priority::Normal));
  if (!context_.may_raise_priority) {
    // High and Urgent need "Schedule w/Priority": offered greyed rather than refused after OK.
    if (auto* model = qobject_cast<QStandardItemModel*>(priority_->model()))
      for (int i = int(Priority::High); i < priority_->count(); ++i) model->item(i)->setEnabled(false);
  }
  dateField_ = new controls::FxUpDown(schedBox, 1501, controls::kUpDownWrap);
  dateField_->setObjectName(QStringLiteral("dateField"));
  dateField_->setRange(0, 2);
  dateField_->setMinimumWidth(150);
  timeField_ = new controls::FxUpDown(schedBox, 1502, controls::kUpDownWrap);
  timeField_->setObjectName(QStringLiteral("timeField"));
  timeField_->setRange(0, 2);
  timeField_->setMinimumWidth(150);
  // Only the direction of the step is used. The shown date comes from date_, not from the
  // control's value, so the handler ignores the second argument.
  connect(dateField_, &controls::FxUpDown::notification, this, [this](int code, int) {
    if (code == controls::kUdnLineUp || code == controls::kUdnLineDown) stepDate(code == controls::kUdnLineUp ? 1 : -1);
  });
  connect(timeField_, &controls::FxUpDown::notification, this, [this](int code, int) {
    if (code == controls::kUdnLineUp || code == controls::kUdnLineDown) stepTime(code == controls::kUdnLineUp ? 1 : -1);
  });
  connect(timeChoice_, &QComboBox::currentIndexChanged, this, &ScheduleFaxDialog::timeChoiceChanged);
  auto* schedLayout = new QGridLayout(schedBox);
  schedLayout->addWidget(new QLabel(QStringLiteral("Ti&me:"), schedBox), 0, 0);
  schedLayout->addWidget(timeChoice_, 0, 1);
  schedLayout->addWidget(new QLabel(QStringLiteral("Date:"), schedBox), 1, 0);
  schedLayout->addWidget(dateField_, 1, 1);
  schedLayout->addWidget(new QLabel(QStringLiteral("At:"), schedBox), 2, 0);
  schedLayout->addWidget(timeField_, 2, 1);
  schedLayout->addWidget(new QLabel(QStringLiteral("P&riority:"), schedBox), 3, 0);
  schedLayout->addWidget(priority_, 3, 1);
  // The labels are made without names, so they are fetched back from the grid by row and column.
  // Without a buddy their shortcuts would not move the focus; the row numbers must follow any
  // change to the layout above.
  qobject_cast<QLabel*>(schedLayout->itemAtPosition(0, 0)->widget())->setBuddy(timeChoice_);
  qobject_cast<QLabel*>(schedLayout->itemAtPosition(3, 0)->widget())->setBuddy(priority_);

  // Cover page.
  auto* coverBox = new QGroupBox(QStringLiteral("Cover Page"), this);
  cover_ = new QComboBox(coverBox);
  cover_->setObjectName(QStringLiteral("coverChoice"));
  coverEdit_ = button(coverBox, QStringLiteral("&Edit..."), "coverEditButton");
  auto* coverLayout = new QVBoxLayout(coverBox);
  coverLayout->addWidget(cover_);
  coverLayout->addWidget(coverEdit_);
  coverLayout->addStretch();
  // Edit is available only for a row whose value is not 0, so not for the None row. The bounds
  // test covers -1 and rows whose value has not been added yet.
  connect(cover_, &QComboBox::currentIndexChanged, this, [this](int i) {
    coverEdit_->setEnabled(i >= 0 && size_t(i) < coverValues_.size() && coverValues_[size_t(i)] != 0);
  });
  connect(coverEdit_, &QPushButton::clicked, this, &ScheduleFaxDialog::editCover);

  // OK, Cancel, Help.
  auto* ok = button(this, QStringLiteral("&Ok"), "okButton");
  ok->setDefault(true);
  auto* cancel = button(this, QStringLiteral("Cancel"), "cancelButton");
  auto* help = button(this, QStringLiteral("&Help..."), "helpButton");
  help->setEnabled(false);
  connect(ok, &QPushButton::clicked, this, &ScheduleFaxDialog::confirm);
  connect(cancel, &QPushButton::clicked, this, [this] {
    coverMessage_.reset();
    reject();
  });
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addWidget(help);
  buttons->addStretch();

  auto* grid = new QGridLayout(this);
  grid->addWidget(phoneBox, 0, 0);
  grid->addWidget(destBox, 0, 1);
  grid->addLayout(buttons, 0, 2, 2, 1);
  grid->addWidget(fileBox, 1, 0, 1, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(schedBox, 2);
  bottom->addWidget(coverBox, 1);
  grid->addLayout(bottom, 2, 0, 1, 2);
  grid->setRowStretch(0, 3);
  grid->setRowStretch(1, 2);
}

// Without a directory the list stays empty and addSelected() returns early. Otherwise this blocks
// until the load is done, passing progress to the overlay.
void ScheduleFaxDialog::loadDirectory() {
  if (context_.directory == nullptr) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  PhoneDirectoryLoad load;
  {
    // The inner scope ends the overlay's life as soon as the load returns, before the cursor is
    // restored and the list filled. The callback refers to this object, so it may run only during
    // the load.
    StatusProgress progress(context_.status_window);
    load = load_phone_directory(*context_.link, *context_.directory, context_.user_record, phone_directory_cache(),
                                [&progress](size_t done, size_t total) { progress.step(done, total); });
  }
  QApplication::restoreOverrideCursor();
  fromCache_ = load.from_cache;
  items_ = phone_list_items(load.persons, load.groups);
  // One row is added per item in the same order, since addSelected() uses the row number as an
  // index into items_. Sorting or filtering the widget alone would pick the wrong person.
  for (const PhoneListItem& it : items_) {
    QString label = q(phone_item_label(it));
    label.replace(QStringLiteral("\t "), QStringLiteral(" \u2014 "));
    auto* item = new QListWidgetItem(label, phoneList_);
    item->setData(kValueRole, it.value);
    if (is_group_item(it.value)) {
      QFont bold = item->font();
      bold.setBold(true);
      item->setFont(bold);
    }
    if (is_member_item(it.value)) item->setForeground(Qt::blue);
  }
}

// The directory must not be null; the caller tests that. With report false a failed read is silent
// and only the empty result tells of it.
std::optional<directory::Person> ScheduleFaxDialog::readPerson(u16 id, bool report) {
  auto p = context_.directory->read_person(directory::kReadById, id);
  if (p) return *p;
  if (report) error(kStrDirectoryReadError);
  return std::nullopt;
}

// Handles the three kinds of row: an organisation heading and a group add several persons after a
// question, and a plain person is added at once. Persons added before a failure stay in the list.
void ScheduleFaxDialog::addSelected() {
  const int row = phoneList_->currentRow();
  if (row < 0 || size_t(row) >= items_.size() || context_.directory == nullptr) return;
  const u32 value = items_[size_t(row)].value;
  if (is_heading_item(value)) {
    if (!ask(kStrSelectOrganization)) return;
    // Members follow their heading directly, so the run ends at the first row that is not a
    // member. With a heading at row 4, members at 5 and 6 and a person at 7, rows 5 and 6 are
    // added.
    for (size_t i = size_t(row) + 1; i < items_.size() && is_member_item(items_[i].value); ++i) {
      auto p = readPerson(item_id(items_[i].value), true);
      if (!p) break;
      addDestination(*p);
    }
  } else if (is_group_item(value)) {
    if (!ask(kStrSelectGroup)) return;
    auto group = context_.directory->read_group(directory::kReadById, item_id(value));
    if (!group) return error(kStrDirectoryReadError);
    auto members = context_.directory->read_members(group->id, group->member_count);
    if (!members) return error(kStrDirectoryReadError);
    // A group member that cannot be read is skipped without a message, unlike in an organisation,
    // where the first failure is reported and ends the loop.
    for (u16 id : *members)
      if (auto p = readPerson(id, false)) addDestination(*p);
  } else if (auto p = readPerson(item_id(value), true)) {
    addDestination(*p);
  }
}

// A person without a fax number is refused with a message. Duplicates are not looked for, so
// choosing someone twice gives two destinations.
void ScheduleFaxDialog::addDestination(const directory::Person& p) {
  if (p.fax_number.empty()) return error(kStrNoDialNumber);
  destinations_.push_back(p);
  refreshDestinations(int(destinations_.size()) - 1);
}

// Rebuilds the whole list, which loses the selection, so the caller names the row to select. Out
// of range values such as -1 select nothing.
void ScheduleFaxDialog::refreshDestinations(int select) {
  destinationList_->clear();
  for (const directory::Person& p : destinations_) destinationList_->addItem(q(destination_label(p)));
  if (select >= 0 && select < destinationList_->count()) destinationList_->setCurrentRow(select);
}

void ScheduleFaxDialog::refreshFiles(int select) {
  fileList_->clear();
  const QIcon icon = style()->standardIcon(QStyle::SP_FileIcon);
  for (const DialogFile& f : files_) {
    auto* item = new QTreeWidgetItem(fileList_);
    item->setIcon(0, icon);
    item->setText(0, q(f.file.title.empty() ? f.file.path : f.file.title));
    item->setToolTip(0, q(f.file.path));
    item->setText(1, q(document_type_name(f.file.type)));
  }
  if (select >= 0 && select < fileList_->topLevelItemCount()) fileList_->setCurrentItem(fileList_->topLevelItem(select));
}

// The fax number is checked in addDestination(), because the dialog's add button can accept a
// person without one.
void ScheduleFaxDialog::newPerson() {
  PersonEntryDialog d(this, directory::Person{}, true, context_.directory, context_.directory_writable);
  if (d.exec() == QDialog::Accepted) addDestination(d.person());
}

// Works on a copy and writes it back only after Ok, so Cancel leaves the destination as it was.
// The change applies to this job's list; the directory is not written.
void ScheduleFaxDialog::editDestination() {
  const int row = destinationList_->currentRow();
  if (row < 0 || size_t(row) >= destinations_.size()) return;
  directory::Person p = destinations_[size_t(row)];
  p.id = 1;
  PersonEntryDialog d(this, p, false, context_.directory, context_.directory_writable);
  if (d.exec() != QDialog::Accepted) return;
  destinations_[size_t(row)] = d.person();
  refreshDestinations(row);
}

void ScheduleFaxDialog::deleteDestination() {
  const int row = destinationList_->currentRow();
  if (row < 0 || size_t(row) >= destinations_.size()) return;
  destinations_.erase(destinations_.begin() + row);
  // Keeps the selection near the deleted row: after deleting row 2 of three, min(2, 1) selects row
  // 1. Deleting the only one gives min(0, -1), which selects nothing.
  refreshDestinations(std::min(row, int(destinations_.size()) - 1));
}

// Adds one file and returns whether it was added. Type 0 asks for detection from the file itself;
// another type is taken as given, and the file then counts as not scalable. A refused type or a
// cancelled parameters dialog leaves files_ unchanged.
bool ScheduleFaxDialog::addFile(const std::string& path, std::optional<std::string> title, u32 flags, u16 type,
                                bool askParameters, bool high_resolution) {
  bool scalable = false;
  if (type == 0) {
    const Detection d = detect_document_type(path);
    if (!d.supported()) {
      warn(d.refusal == Refusal::Color ? kStrColorNotSupported : kStrNotIdentified);
      return false;
    }
    type = d.type;
    scalable = d.scalable;
  }
  const std::vector<FontChoice>& fonts = server_fonts(*context_.link);
  const std::string firstFont = fonts.empty() ? std::string() : fonts.front().file_name;
  DialogFile entry = new_dialog_file(path, std::move(title), type, scalable, flags, high_resolution, firstFont);
  // The entry is complete before the question, so without the dialog it is used with its defaults.
  // The user's choices overwrite them only after Ok.
  if (askParameters) {
    FileParametersDialog d(this, entry, true, flags, fonts);
    if (d.exec() != QDialog::Accepted) return false;
    apply_file_choices(entry, d.flags(), d.highResolution(), d.fontFile());
  }
  files_.push_back(std::move(entry));
  refreshFiles(int(files_.size()) - 1);
  return true;
}

// Each chosen file gets its own File Parameters dialog, and cancelling one skips that file only.
// An empty list, as from a cancelled file dialog, adds nothing.
void ScheduleFaxDialog::chooseFiles() {
  const QStringList paths = chooser_ ? chooser_(this) : choose_schedule_files(this);
  for (const QString& path : paths) addFile(path.toStdString(), std::nullopt, kFileDeleteWhenDone, 0, true, true);
}

void ScheduleFaxDialog::editFileParameters() {
  const int row = fileList_->indexOfTopLevelItem(fileList_->currentItem());
  if (row < 0 || size_t(row) >= files_.size()) return;
  // A reference into files_, so no entry may be added or removed until the choices have been
  // applied. The 0 passed as flags is not used, because the dialog reads an existing entry's
  // stored flags.
  DialogFile& entry = files_[size_t(row)];
  FileParametersDialog d(this, entry, false, 0, server_fonts(*context_.link));
  if (d.exec() != QDialog::Accepted) return;
  apply_file_choices(entry, d.flags(), d.highResolution(), d.fontFile());
  refreshFiles(row);
}

void ScheduleFaxDialog::deleteFile() {
  const int row = fileList_->indexOfTopLevelItem(fileList_->currentItem());
  if (row < 0 || size_t(row) >= files_.size()) return;
  files_.erase(files_.begin() + row);
  refreshFiles(row);  // the same position, when an entry remains there
}

void ScheduleFaxDialog::timeChoiceChanged(int index) {
  dateField_->setEnabled(index != 0);
  timeField_->setEnabled(index != 0);
}

// The cursor position tells step_date() which part of the date to change, so it must be read
// before setText() moves the cursor.
void ScheduleFaxDialog::stepDate(int delta) {
  QLineEdit* buddy = dateField_->buddy();
  const DateStep s = step_date(date_, buddy->cursorPosition(), delta);
  date_ = s.date;
  buddy->setText(q(date_field_text(date_)));
  // setSelection() takes a length, not an end: a part from 3 to 5 is selected with 3 and 2. The
  // cursor ends up at that part, so repeated steps keep changing it.
  buddy->setSelection(s.selected.start, s.selected.end - s.selected.start);
}

void ScheduleFaxDialog::stepTime(int delta) {
  QLineEdit* buddy = timeField_->buddy();
  const TimeStep s = step_time(time_, buddy->cursorPosition(), delta);
  time_ = s.time;
  buddy->setText(q(time_field_text(time_, qplan_strings().text(kStrAm), qplan_strings().text(kStrPm))));
  buddy->setSelection(s.selected.start, s.selected.end - s.selected.start);
}

// Sender and subject are kept in parameters_ for the whole job, even if no cover page is chosen
// later. An empty message is stored as no message, which is what ok_problem() is told about
// through has_value().
void ScheduleFaxDialog::editCover() {
  CoverPageDialog d(this, parameters_.sender, parameters_.subject, coverMessage_.value_or(std::string()));
  if (d.exec() != QDialog::Accepted) return;
  parameters_.sender = d.sender();
  parameters_.subject = d.subject();
  const std::string message = d.message();
  if (message.empty())
    coverMessage_.reset();
  else
    coverMessage_ = message;
}

// Checks first and builds afterwards: if ok_problem() reports something, the dialog stays open
// with its state unchanged. Only then are parameters_ completed and the plan put together.
void ScheduleFaxDialog::confirm() {
  const int coverIndex = cover_->currentIndex();
  const auto choice = CoverChoice(coverIndex >= 0 ? coverValues_[size_t(coverIndex)] : 0);
  const std::string coverName = choice == CoverChoice::Default    ? defaultCover_.value_or(std::string())
                                : choice == CoverChoice::Personal ? personalCover_.value_or(std::string())
                                                                  : std::string();
  if (auto problem = ok_problem(destinations_.size(), files_.size(), choice, coverMessage_.has_value(), coverName))
    return warn(*problem);
  JobPlan plan;
  plan.destinations = destinations_;
  for (const DialogFile& f : files_) plan.files.push_back(f.file);
  // The first time choice is stored as a scheduled time of 0, and the date and time fields,
  // disabled for that choice, are not read.
  if (timeChoice_->currentIndex() == 0) {
    parameters_.scheduled_time = 0;
  } else {
    auto when = dialog_scheduled_time(date_, time_);
    parameters_.scheduled_time = when ? *when : 0;
  }
  parameters_.cover_page = coverName;
  // A message typed for a cover page that was deselected afterwards must not travel with the job,
  // so it is dropped before the plan copies it.
  if (choice == CoverChoice::None) coverMessage_.reset();
  parameters_.priority = Priority(std::max(0, priority_->currentIndex()));
  plan.parameters = parameters_;
  plan.cover_message = coverMessage_;
  // plan_ must be set before accept(), because run() reads it as soon as exec() returns.
  plan_ = std::move(plan);
  coverMessage_.reset();
  accept();
}

// Returning true consumes the key, so the list does not act on it as well. Insert on either person
// list opens a new person, and Delete has no effect of its own on the phone directory, which
// cannot be edited here.
bool ScheduleFaxDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Insert && (watched == phoneList_ || watched == destinationList_)) {
    newPerson();
    return true;
  }
  if (key == Qt::Key_Insert && watched == fileList_) {
    chooseFiles();
    return true;
  }
  if (key == Qt::Key_Delete && watched == destinationList_) {
    deleteDestination();
    return true;
  }
  if (key == Qt::Key_Delete && watched == fileList_) {
    deleteFile();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// --- The dialog as the core's plug-in ---

std::optional<JobPlan> QtScheduleDialog::run(DialogContext& context) {
  // The owner window must be a QWidget or null. The chooser is copied into the dialog, so the same
  // QtScheduleDialog can run again with it.
  auto* owner = static_cast<QWidget*>(context.owner_window);
  ScheduleFaxDialog dialog(owner, context, chooser_);
  if (owner == nullptr) {
    // Without an owner: centred on the screen and in front.
    dialog.adjustSize();
    if (QScreen* screen = QApplication::primaryScreen())
      dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    dialog.raise();
    dialog.activateWindow();
  }
  // Cancel and closing the window both give an empty result. The plan is returned by value, since
  // the dialog is destroyed on return.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.plan();
}

// Built on the first call and kept until the process ends, so the pointer that
// install_schedule_dialogs() hands over stays valid.
QtScheduleDialog& qt_schedule_dialog() {
  static QtScheduleDialog dialog;
  return dialog;
}

void install_schedule_dialogs() { set_schedule_dialog(&qt_schedule_dialog()); }

QStringList choose_schedule_files(QWidget* parent) {
  const QStringList parts = choice_texts(kStrFileFilters);
  QStringList filters;
  // The texts come in pairs of name and pattern, and a last one without a partner is ignored. The
  // parts Text, *.txt, All, *.* become the filters Text (*.txt) and All (*).
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // "*.*" means every file, with or without a dot in its name.
    const QString pattern = parts[i + 1] == QLatin1String("*.*") ? QStringLiteral("*") : parts[i + 1];
    // Both values go into one arg() call, so a percent sign and digit inside the name are not
    // taken for a placeholder.
    filters << QStringLiteral("%1 (%2)").arg(parts[i], pattern);
  }
  return QFileDialog::getOpenFileNames(parent, q(qplan_strings().text(kStrFileDialogTitle)), QString(),
                                       filters.join(QStringLiteral(";;")));
}

}  // namespace brivon::scheduling
