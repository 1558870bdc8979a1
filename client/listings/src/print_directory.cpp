/*
 * Prints the directory's persons, and on request its groups, as a sorted listing, and supplies the
 * dialog that chooses title, font, fields and order. runPrintDirectory reads the title, shows the
 * dialog and passes its settings to print_directory. There each person becomes a row with a sort
 * key, which is sorted in the Listing's scratch store, read back and printed cell by cell. One
 * field number picks the caption, the width and the cell, and the order of the numbers in the
 * settings is the column order.
 */
#include "brivon/listings/print_directory.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "brivon/directory/store.h"
#include "brivon/link/session.h"
#include "brivon/listings/listing.h"
#include "brivon/listings/page_layout.h"
#include "brivon/messages/message_service.h"

namespace brivon::listings {
namespace {

// Holds the field number on the list item itself, so it stays right when the item is dragged to
// another row.
constexpr int kFieldRole = Qt::UserRole;

QStringList split_tabs(const char* text) { return QString::fromUtf8(text).split(QLatin1Char('\t')); }

// Adds every person as a row with its sort key; false when the scratch store fails.
DirectoryPrint add_rows(Listing& listing, const std::vector<directory::Person>& persons, DirectorySort sort) {
  for (const auto& p : persons)
    if (!listing.ListAddRow(directory_row(p), directory_key(p, sort))) return DirectoryPrint::ScratchFailed;
  return DirectoryPrint::Printed;
}

// Reads rows in the store's current order, so ListSort has to run first. With fields {2, 0} cell 2
// is printed in the first column and cell 0 in the second. False covers an unreadable row as well
// as a cancelled or failed job.
bool print_rows(Listing& listing, ScratchStore& rows, const std::vector<int>& fields) {
  for (size_t i = 0; i < rows.size(); ++i) {
    auto row = rows.row(i);
    if (!row) return false;
    const auto cells = directory_cells(*row);
    QStringList line;
    for (int f : fields) line << QString::fromStdString(cells[size_t(f)]);
    if (!listing.print_cells(line)) return false;
  }
  return true;
}

// The members of a group, or none when one of them cannot be read.
std::optional<std::vector<directory::Person>> read_members(directory::Directory& dir, const directory::Group& g) {
  auto ids = dir.read_members(g.id, g.member_count);
  if (!ids) return std::nullopt;
  std::vector<directory::Person> out;
  // One unreadable person drops the whole list, so a group is not printed with some members
  // silently left out.
  for (u16 id : *ids) {
    auto p = dir.read_person(directory::kReadById, id);
    if (!p) return std::nullopt;
    out.push_back(std::move(*p));
  }
  return out;
}

// The groups on pages after the persons: a bold "Group Name:" line each, and with expand_groups
// the members sorted like the persons. False when the job stopped or the connection broke.
bool print_groups(Listing& listing, directory::Directory& dir, const DirectoryPrintSettings& s) {
  // Closes the persons' last page without starting another, so when there are no groups no empty
  // page follows.
  if (!listing.new_page()) return false;
  auto groups = dir.read_groups();
  if (!groups) return false;
  // At 64 lines per page a header may still begin with the current line at 62: it moves to 63,
  // prints there, and leaves 64 for a first member. At 63 a new page is taken.
  for (const auto& g : groups->entries) {
    // A group header never starts on the last line of a page.
    if (listing.lines_per_page() < listing.current_line() + 2 && !listing.new_page()) return false;
    // The first advance leaves a gap above the name; the second is needed because print_bold does
    // not move the line.
    if (!listing.advance_line() || !listing.print_bold(QString::fromStdString(group_line(g.name))) ||
        !listing.advance_line())
      return false;
    if (!s.expand_groups || g.member_count == 0) continue;
    const auto members = read_members(dir, g);
    // The group's name stays printed, and the loop goes on with the next group.
    if (!members) continue;
    // Serves for its rows alone and has no printer opened on it. The outer listing keeps its own
    // rows, fonts and columns, and prints the members.
    Listing store;  // a fresh scratch store with the same key and order
    if (!store.ListBeginRows(SortKind::Text, s.descending, members->size()) ||
        add_rows(store, *members, s.sort) != DirectoryPrint::Printed)
      continue;
    store.ListSort();
    if (!print_rows(listing, *store.rows(), s.fields)) return false;
  }
  return true;
}

}  // namespace

// Reading and sorting the persons comes before the printer is opened, so a failure there leaves no
// started document behind. Groups are read later, while the job is running.
DirectoryPrint print_directory(directory::Directory& dir, const DirectoryPrintSettings& s, QPrinter& printer,
                               QWidget* parent, std::optional<std::tm> started) {
  if (s.fields.empty()) return DirectoryPrint::NothingToPrint;
  auto persons = dir.read_persons();
  if (!persons) return DirectoryPrint::ReadFailed;

  Listing listing;
  if (!listing.ListBeginRows(SortKind::Text, s.descending, persons->entries.size()))
    return DirectoryPrint::ScratchFailed;
  if (add_rows(listing, persons->entries, s.sort) != DirectoryPrint::Printed) return DirectoryPrint::ScratchFailed;
  listing.ListSort();
  // Must come before the columns are laid out, as it measures the character width they are
  // computed from.
  if (!listing.ListOpenPrinter(printer, s.points, s.face, started)) return DirectoryPrint::NoPrinter;

  std::vector<int> widths;
  const QStringList allCaptions = split_tabs(kDirectoryCaptions);
  QStringList captions;
  for (int f : s.fields) {
    widths.push_back(kDirectoryColumnWidths[size_t(f)]);
    // value() gives an empty caption for a number past the end of the list, where plain indexing
    // would be out of bounds.
    captions << allCaptions.value(f);
  }
  listing.set_columns(column_positions(listing.metrics().char_width, widths), captions, true);
  if (!listing.start_job(s.title, s.show_captions, parent)) return DirectoryPrint::JobFailed;

  bool ok = print_rows(listing, *listing.rows(), s.fields);
  if (ok && s.print_groups) ok = print_groups(listing, dir, s);
  // Read before the cancel() below, so the result can tell a stop by the user from the one
  // requested here after a failure.
  const bool cancelled = listing.cancelled();
  if (!ok) listing.cancel();  // a stopped print is aborted, never ended as if it were whole
  // finish_job stands on the left so that it runs even when ok is false. Swapped, the short
  // circuit would skip it and leave the painter and the window open.
  const bool printed = listing.finish_job() && ok;
  listing.ListEndRows();
  if (printed) return DirectoryPrint::Printed;
  return cancelled ? DirectoryPrint::Cancelled : DirectoryPrint::JobFailed;
}

PrintDirectoryDialog::PrintDirectoryDialog(const QString& title, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Print Directory"));
  auto* tabs = new QTabWidget(this);

  auto* general = new QWidget(tabs);
  auto* form = new QFormLayout(general);
  title_ = new QLineEdit(title.left(50), general);
  title_->setObjectName(QStringLiteral("title"));
  title_->setMaxLength(50);
  form->addRow(QStringLiteral("Directory Title"), title_);
  font_ = new QComboBox(general);
  font_->setObjectName(QStringLiteral("font"));
  QStringList families = QFontDatabase::families();
  families.erase(std::remove_if(families.begin(), families.end(),
                                [](const QString& f) { return QFontDatabase::isPrivateFamily(f); }),
                 families.end());
  families.sort(Qt::CaseInsensitive);
  font_->addItems(families);
  font_->setCurrentIndex(0);
  form->addRow(QStringLiteral("Font:"), font_);
  points_ = new QSpinBox(general);
  points_->setObjectName(QStringLiteral("points"));
  points_->setRange(8, 12);
  points_->setValue(10);
  form->addRow(QStringLiteral("Point:"), points_);
  captions_ = new QCheckBox(QStringLiteral("Show Field Captions"), general);
  captions_->setObjectName(QStringLiteral("captions"));
  captions_->setChecked(true);
  groups_ = new QCheckBox(QStringLiteral("Print Groups"), general);
  groups_->setObjectName(QStringLiteral("groups"));
  expand_ = new QCheckBox(QStringLiteral("Expand Groups"), general);
  expand_->setObjectName(QStringLiteral("expand"));
  expand_->setEnabled(false);
  // Disabling the box leaves its check mark as it is, so value() tests both boxes before it asks
  // for expanded groups.
  connect(groups_, &QCheckBox::toggled, expand_, &QCheckBox::setEnabled);
  form->addRow(captions_);
  form->addRow(groups_);
  form->addRow(expand_);
  tabs->addTab(general, QStringLiteral("General"));

  auto* fieldsPage = new QWidget(tabs);
  auto* fieldsLayout = new QHBoxLayout(fieldsPage);
  fields_ = new QListWidget(fieldsPage);
  fields_->setObjectName(QStringLiteral("fields"));
  fields_->setDragDropMode(QAbstractItemView::InternalMove);
  const QStringList names = split_tabs("Last Name\tFirst Name\tCompany\tBilling Data\tNotes\tFax Number\tVoice Number\tPolling Code");
  for (int f = 0; f < kDirectoryFieldCount; ++f) {
    auto* item = new QListWidgetItem(names.value(f), fields_);
    item->setData(kFieldRole, f);
    // Without the drop flag an item can land between others but not on one. Without user checking,
    // a mark changes only through toggleField, which also reorders the list.
    item->setFlags((item->flags() | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled & ~Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  auto* toggle = new QPushButton(QStringLiteral("\u2713"), fieldsPage);
  toggle->setObjectName(QStringLiteral("toggleField"));
  toggle->setToolTip(QStringLiteral("Check or uncheck the field"));
  connect(toggle, &QPushButton::clicked, this, [this] {
    if (auto* item = fields_->currentItem()) toggleField(item);
  });
  connect(fields_, &QListWidget::itemDoubleClicked, this, &PrintDirectoryDialog::toggleField);
  auto* fieldsColumn = new QVBoxLayout;
  fieldsColumn->addWidget(new QLabel(QStringLiteral("Directory &Fields"), fieldsPage));
  fieldsColumn->addWidget(fields_);
  fieldsLayout->addLayout(fieldsColumn);
  fieldsLayout->addWidget(toggle, 0, Qt::AlignTop);
  tabs->addTab(fieldsPage, QStringLiteral("Fields"));

  auto* sorting = new QWidget(tabs);
  auto* sortForm = new QFormLayout(sorting);
  sortBy_ = new QComboBox(sorting);
  sortBy_->setObjectName(QStringLiteral("sortBy"));
  sortBy_->addItems(split_tabs("Last Name\tCompany Name"));
  sortForm->addRow(QStringLiteral("Sort By:"), sortBy_);
  sortOrder_ = new QComboBox(sorting);
  sortOrder_->setObjectName(QStringLiteral("sortOrder"));
  sortOrder_->addItems({QStringLiteral("Ascending"), QStringLiteral("Descending")});
  sortForm->addRow(QStringLiteral("Sort Order:"), sortOrder_);
  tabs->addTab(sorting, QStringLiteral("Sorting"));

  auto* buttons = new QDialogButtonBox(this);
  auto* ok = buttons->addButton(QStringLiteral("&Ok"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs);
  layout->addWidget(buttons);
}

void PrintDirectoryDialog::toggleField(QListWidgetItem* item) {
  if (!item) return;
  item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  reorderFields();
}

// Checking field 5 and then field 2 in a fresh list gives 5, 2, 0, 1, 3 and so on, so columns
// start out in the order they were chosen.
void PrintDirectoryDialog::reorderFields() {
  // Checked entries keep their order and come first; unchecked ones follow by field number.
  std::vector<QListWidgetItem*> checked, unchecked;
  QListWidgetItem* current = fields_->currentItem();
  // takeItem hands over ownership, so each item must be added back or it leaks. Emptying the list
  // also loses the current item, which is why it is saved beforehand.
  while (fields_->count() > 0) {
    QListWidgetItem* item = fields_->takeItem(0);
    (item->checkState() == Qt::Checked ? checked : unchecked).push_back(item);
  }
  std::sort(unchecked.begin(), unchecked.end(), [](QListWidgetItem* a, QListWidgetItem* b) {
    return a->data(kFieldRole).toInt() < b->data(kFieldRole).toInt();
  });
  for (auto* item : checked) fields_->addItem(item);
  for (auto* item : unchecked) fields_->addItem(item);
  fields_->setCurrentItem(current);
}

// List rows are read from top to bottom, so the order on screen becomes the column order. With
// nothing checked, fields stays empty and the callers print nothing.
DirectoryPrintSettings PrintDirectoryDialog::value() const {
  DirectoryPrintSettings s;
  s.title = title_->text();
  s.face = font_->currentText();
  s.points = points_->value();
  s.show_captions = captions_->isChecked();
  s.print_groups = groups_->isChecked();
  s.expand_groups = s.print_groups && expand_->isChecked();
  for (int i = 0; i < fields_->count(); ++i)
    if (fields_->item(i)->checkState() == Qt::Checked) s.fields.push_back(fields_->item(i)->data(kFieldRole).toInt());
  // Both combo boxes are read by index, so these tests depend on the order in which the
  // constructor adds their entries.
  s.sort = sortBy_->currentIndex() == 1 ? DirectorySort::Company : DirectorySort::LastName;
  s.descending = sortOrder_->currentIndex() == 1;
  return s;
}

// A dismissed dialog and one without checked fields both return NothingToPrint.
DirectoryPrint runPrintDirectory(QWidget* parent, link::Session& session, QPrinter& printer) {
  const directory::DirSession dirSession = directory::make_dir_session(session);
  auto cannotOpen = [] {
    link::MessageLiteral(directory::kTextCannotOpen, "Error", link::Buttons::Ok, link::Icon::Error);
    return DirectoryPrint::ReadFailed;
  };
  QString title;
  {
    // Opened in its own scope just for the title, so this object is gone before the dialog waits
    // for the user. Printing opens another one.
    auto dir = directory::DirOpenDefault(session.link(), dirSession, directory::kOpenReadOnly);
    if (!dir) return cannotOpen();
    // A description that can't be read is no error; the title merely starts empty.
    if (auto d = dir->read_description()) title = QString::fromStdString(*d);
  }
  PrintDirectoryDialog dialog(title, parent);
  if (dialog.exec() != QDialog::Accepted) return DirectoryPrint::NothingToPrint;
  const DirectoryPrintSettings settings = dialog.value();
  if (settings.fields.empty()) return DirectoryPrint::NothingToPrint;
  auto dir = directory::DirOpenDefault(session.link(), dirSession, directory::kOpenReadOnly);
  if (!dir) return cannotOpen();
  return print_directory(*dir, settings, printer, parent);
}

}  // namespace brivon::listings
