/*
 * Copies the default directory out to a text, CSV or vCard file and back in. The dialog gathers
 * the file name, the format and the ordered fields into an ExchangeChoice, and the run functions
 * pass it on once the user has confirmed. Export reads the whole directory and closes it before it
 * writes the file; import parses the whole file before it opens the directory. Both show their own
 * errors and return false on failure, while partial trouble is shown and still returns true.
 */
#include "brivon/client/directory_exchange.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSaveFile>
#include <QVBoxLayout>

#include <algorithm>
#include <span>

#include "brivon/directory/store.h"
#include "brivon/directory_io/address_book.h"
#include "brivon/directory_io/transfer.h"
#include "person_windows.h"

namespace brivon::client {

using namespace detail;
namespace io = directory_io;

namespace {

// Both roles are stored on the list item itself, so the checked state and the field number travel
// with a row when it is dragged.
constexpr int kCheckedRole = Qt::UserRole;
constexpr int kFieldRole = Qt::UserRole + 1;
constexpr int kMaxFileName = 79;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The mark before a checked field; an unchecked one keeps a blank of the same size so names line up.
QIcon checkIcon(bool checked) {
  QPixmap pixmap(14, 14);
  // A new pixmap starts with undefined pixels, so the blank icon needs this as much as the checked
  // one.
  pixmap.fill(Qt::transparent);
  if (checked) {
    // The painter lives inside this block so that it has finished with the pixmap before the icon
    // is made from it.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawPolyline(QPolygonF({QPointF(2, 7), QPointF(6, 11), QPointF(12, 3)}));
  }
  return QIcon(pixmap);
}

// Sets the state and its picture together. choice() reads the role, so an icon changed alone would
// show something that is not exported.
void setChecked(QListWidgetItem* item, bool checked) {
  item->setData(kCheckedRole, checked);
  item->setIcon(checkIcon(checked));
}

// The formats each window offers, in box order.
struct FormatEntry {
  // Null means the box shows the name that layout_name gives for the layout.
  const char* text;
  ExchangeChoice::Kind kind;
  // Used just for the TextLayout kind; the vCard and CSV rows carry a value that export and import
  // do not look at.
  io::Layout layout;
};
// The position in the table is the index in the format box. Moving rows also changes which one
// kStartingExportFormat selects.
constexpr FormatEntry kExportFormats[] = {
    {nullptr, ExchangeChoice::TextLayout, io::Layout::CommaDelimited},
    {nullptr, ExchangeChoice::TextLayout, io::Layout::CommaDelimitedQuotes},
    {nullptr, ExchangeChoice::TextLayout, io::Layout::LineDelimited},
    {nullptr, ExchangeChoice::TextLayout, io::Layout::FixedLength},
    {kTextVCard3, ExchangeChoice::VCard3, io::Layout::CommaDelimitedQuotes},
    {kTextVCard4, ExchangeChoice::VCard4, io::Layout::CommaDelimitedQuotes},
    {kTextCsvWithHeader, ExchangeChoice::Csv, io::Layout::CommaDelimitedQuotes},
};
// Import reads the quoted layout (the splitter takes unquoted values too) and the address-book
// formats; vCard 3.0 and 4.0 are told apart by the file.
constexpr FormatEntry kImportFormats[] = {
    {nullptr, ExchangeChoice::TextLayout, io::Layout::CommaDelimitedQuotes},
    {kTextVCard, ExchangeChoice::VCard4, io::Layout::CommaDelimitedQuotes},
    {kTextCsvWithHeader, ExchangeChoice::Csv, io::Layout::CommaDelimitedQuotes},
};
// The constructor fills the box from this table and choice() looks the index up in it again, so
// both must ask with the same direction. The span stays valid because the arrays have static
// storage.
std::span<const FormatEntry> formatsOf(DirectoryExchangeDialog::Direction d) {
  if (d == DirectoryExchangeDialog::Export) return kExportFormats;
  return kImportFormats;
}
constexpr int kStartingExportFormat = 1;  // "Comma Delimited w/Quotes", every time the window opens

std::string withCount(const char* pattern, size_t n) { return link::format_message(pattern, std::to_string(n)); }

// Joins the lines into one warning with line breaks between them, so "a" and "b" become "a\nb". An
// empty list shows no box.
void showProblems(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  showWarning(text);
}

}  // namespace

DirectoryExchangeDialog::DirectoryExchangeDialog(Direction direction, QWidget* parent)
    : QDialog(parent), direction_(direction) {
  setWindowTitle(QString::fromUtf8(direction == Export ? kTextExportWindowTitle : kTextImportWindowTitle));
  file_ = new QLineEdit(this);
  file_->setObjectName(QStringLiteral("fileName"));
  file_->setMaxLength(kMaxFileName);
  auto* browse = makeButton("&Browse...", "browse", this);

  format_ = new QComboBox(this);
  format_->setObjectName(QStringLiteral("format"));
  for (const FormatEntry& f : formatsOf(direction))
    format_->addItem(QString::fromUtf8(f.text ? f.text : io::layout_name(f.layout)));
  // Import keeps the first row, which the combo box selects by itself when items are added.
  if (direction == Export) format_->setCurrentIndex(kStartingExportFormat);

  fields_ = new QListWidget(this);
  fields_->setObjectName(QStringLiteral("fields"));
  // Rows can be dragged within the list, and their order from top to bottom becomes the field
  // order in the exchanged text.
  fields_->setDragDropMode(QAbstractItemView::InternalMove);
  fields_->setDefaultDropAction(Qt::MoveAction);
  for (io::Field f : io::kAllFields) {
    auto* item = new QListWidgetItem(QString::fromUtf8(io::field_info(f).name), fields_);
    item->setData(kFieldRole, int(f));
    setChecked(item, true);
  }

  ok_ = makeButton("&Ok", "ok", this);
  ok_->setDefault(true);
  // Starts disabled because the file name is empty; the textChanged handler below switches it with
  // the text.
  ok_->setEnabled(false);
  auto* cancel = makeButton("&Cancel", "cancel", this);
  setClear_ = makeButton("&Set/Clear", "setClear", this);
  setClear_->setEnabled(false);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(file_, 1);
  fileRow->addWidget(browse);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addWidget(setClear_);
  buttons->addStretch();
  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(fields_, 1);
  fieldRow->addLayout(buttons);
  auto* column = new QVBoxLayout(this);
  auto* fileLabel = new QLabel(QStringLiteral("File &Name:"), this);
  fileLabel->setBuddy(file_);
  column->addWidget(fileLabel);
  column->addLayout(fileRow);
  auto* formatLabel =
      new QLabel(QString::fromUtf8(direction == Export ? kTextExportFormatLabel : kTextImportFormatLabel), this);
  formatLabel->setBuddy(format_);
  column->addWidget(formatLabel);
  column->addWidget(format_);
  auto* fieldsLabel = new QLabel(QStringLiteral("&Fields:"), this);
  fieldsLabel->setBuddy(fields_);
  column->addWidget(fieldsLabel);
  column->addLayout(fieldRow);

  connect(file_, &QLineEdit::textChanged, this, [this](const QString& t) { ok_->setEnabled(!t.isEmpty()); });
  connect(browse, &QPushButton::clicked, this, &DirectoryExchangeDialog::browse);
  connect(ok_, &QPushButton::clicked, this, &DirectoryExchangeDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &DirectoryExchangeDialog::reject);
  connect(setClear_, &QPushButton::clicked, this, &DirectoryExchangeDialog::toggleSelected);
  // A double click toggles the clicked row, while the Set/Clear button toggles the current one.
  connect(fields_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    setChecked(item, !item->data(kCheckedRole).toBool());
  });
  // The current row can also change while the list is disabled, so the button follows both
  // conditions, as in formatChanged.
  connect(fields_, &QListWidget::currentItemChanged, this,
          [this](QListWidgetItem* item) { setClear_->setEnabled(item != nullptr && fields_->isEnabled()); });
  // Connected after the starting format was set, so formatChanged has not run yet. The enabled
  // field list is still right, since both directions start on a TextLayout row.
  connect(format_, &QComboBox::currentIndexChanged, this, &DirectoryExchangeDialog::formatChanged);
}

ExchangeChoice DirectoryExchangeDialog::choice() const {
  const auto formats = formatsOf(direction_);
  // A combo box without a current item reports -1, which is raised to 0 and so picks the first
  // format.
  const FormatEntry& f = formats[size_t(std::max(0, format_->currentIndex()))];
  ExchangeChoice c{f.kind, f.layout, {}, file_->text().toStdString()};
  // Walks the rows from top to bottom and keeps the checked ones. With rows A, B and C dragged
  // into the order C, A, B and A unchecked, the fields are C, B.
  for (int i = 0; i < fields_->count(); ++i) {
    const QListWidgetItem* item = fields_->item(i);
    if (item->data(kCheckedRole).toBool()) c.fields.push_back(io::Field(item->data(kFieldRole).toInt()));
  }
  return c;
}

// Asks for confirmation with the file name in the question. Unless the answer is yes, the window
// stays open with all its settings.
void DirectoryExchangeDialog::accept() {
  if (file_->text().isEmpty()) return;
  const bool out = direction_ == Export;
  if (askYes(link::format_message(out ? kTextExportQuestion : kTextImportQuestion, file_->text().toStdString()),
             out ? kTextExportCaption : kTextImportCaption))
    QDialog::accept();
}

void DirectoryExchangeDialog::browse() {
  const bool out = direction_ == Export;
  QFileDialog dialog(this, QString::fromUtf8(out ? kTextExportCaption : kTextImportCaption));
  dialog.setNameFilters({QString::fromUtf8(kTextTextFilesFilter), QString::fromUtf8(kTextAllFilesFilter)});
  // Qt adds this to a chosen save name that has no suffix, so "list" becomes "list.txt". A name
  // typed straight into the field is taken as it stands.
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // A save dialog asks before replacing a file (Qt's default); an open dialog takes existing files only.
  dialog.setAcceptMode(out ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(out ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The second test protects front() below from an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  file_->setText(dialog.selectedFiles().front().left(kMaxFileName));
}

void DirectoryExchangeDialog::toggleSelected() {
  // Without a current row there is nothing to toggle, and the call does nothing.
  if (QListWidgetItem* item = fields_->currentItem()) setChecked(item, !item->data(kCheckedRole).toBool());
}

// The address-book formats carry every field by name: the field list has nothing to choose there.
void DirectoryExchangeDialog::formatChanged() {
  const bool layout = choice().kind == ExchangeChoice::TextLayout;
  fields_->setEnabled(layout);
  // Going back to a text layout enables the button again just when a row is current.
  setClear_->setEnabled(layout && fields_->currentItem() != nullptr);
}

bool exportDirectory(link::Session& session, const ExchangeChoice& choice, const DirectoryProgress& progress) {
  // Opened read-only, as export changes nothing in the directory.
  auto dir = directory::DirOpenDefault(session.link(), directory::make_dir_session(session), directory::kOpenReadOnly);
  if (!dir) {
    showError(directory::kTextCannotOpen);
    return false;
  }
  // Both progress callbacks are optional. end is called before the result is looked at, so a
  // failed read also takes the progress display down.
  if (progress.show) progress.show(kTextExportingUsers);
  auto read = io::read_book(*dir);
  if (progress.end) progress.end();
  // Closed before the error check and before the file is written, so the directory is not held
  // open while message boxes wait for the user.
  dir->close();
  if (!read) {
    showError(kTextReadFailed);
    return false;
  }
  // The field list and layout matter just in the last branch; the other three writers receive the
  // book alone.
  const io::ExportFile file =
      choice.kind == ExchangeChoice::Csv      ? io::write_csv(read->book)
      : choice.kind == ExchangeChoice::VCard3 ? io::write_vcards(read->book, io::VCardVersion::V3)
      : choice.kind == ExchangeChoice::VCard4 ? io::write_vcards(read->book, io::VCardVersion::V4)
                                              : io::write_layout(read->book, choice.fields, choice.layout);
  // Written whole beside the target and renamed over it: a failed run leaves the old file as it was.
  QSaveFile out(qs(choice.file));
  // A short write counts as failure as well as an error. When open or write fails, commit is
  // skipped, and QSaveFile throws its temporary file away when it is destroyed.
  if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes.data(), qint64(file.bytes.size())) != qint64(file.bytes.size()) ||
      !out.commit()) {
    showError(link::format_message(kTextExportFileFailed, choice.file));
    return false;
  }
  // Collects the problem lines under a heading, then the number of skipped records, for a single
  // box. The file is already in place by now, so the result is true.
  std::vector<std::string> notes;
  if (!file.problems.empty()) {
    notes.push_back(kTextExportProblems);
    for (const io::ExportProblem& p : file.problems) notes.push_back(p.where + ": " + p.what);
  }
  if (read->skipped > 0) notes.push_back(withCount(kTextExportSkipped, read->skipped));
  showProblems(notes);
  return true;
}

bool importDirectory(link::Session& session, const ExchangeChoice& choice, const DirectoryProgress& progress) {
  QFile in(qs(choice.file));
  if (!in.open(QIODevice::ReadOnly)) {
    showError(io::kTextCannotOpenImport);
    return false;
  }
  const QByteArray bytes = in.readAll();
  // The view points into the buffer of bytes without copying it, so bytes must stay alive and
  // unchanged while the text is read. Passing the size keeps zero bytes in the file from ending
  // the text early.
  const std::string_view text(bytes.constData(), size_t(bytes.size()));
  // The whole file is checked before the directory is opened: a bad file changes nothing.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Only the text layout needs the chosen fields and their order. The remaining kinds go to the
  // vCard reader.
  auto plan = choice.kind == ExchangeChoice::Csv   ? io::read_csv(text)
              : choice.kind == ExchangeChoice::TextLayout ? io::read_layout(text, choice.fields)
                                                          : io::read_vcards(text);
  // Override cursors form a stack, so this is paired with the call above and comes before the
  // error box; the second wait below has its own pair.
  QApplication::restoreOverrideCursor();
  if (!plan) {
    showError(plan.error().text);
    return false;
  }
  auto dir = directory::DirOpenDefault(session.link(), directory::make_dir_session(session), directory::kOpenUpdate);
  if (!dir) {
    showError(directory::kTextCannotOpen);
    return false;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (progress.show) progress.show(kTextImportingUsers);
  auto outcome = io::apply_import(*dir, *plan);
  // Progress, cursor and directory are all put back before the outcome is examined, so a failed
  // import leaves none of them behind.
  if (progress.end) progress.end();
  QApplication::restoreOverrideCursor();
  dir->close();
  // What was written stays even when the connection broke off later, so the mark is due either way.
  if (!outcome || outcome->persons_written > 0) (void)directory::DirMarkChanged(session.link());
  if (!outcome) {
    showError(io::kTextWriteFailed);
    return false;
  }
  // Some persons failing does not fail the import: the error gives their number, and the function
  // still goes on to the notes and returns true.
  if (outcome->persons_failed > 0)
    showError(std::string(io::kTextWriteFailed) + "\n\n" + withCount(kTextImportNotWritten, outcome->persons_failed));
  std::vector<std::string> notes;
  // These counts come from parsing, not from writing, and are shown together in one warning after
  // the import.
  if (plan->shortened > 0) notes.push_back(withCount(kTextImportShortened, plan->shortened));
  if (plan->altered > 0) notes.push_back(withCount(kTextImportAltered, plan->altered));
  showProblems(notes);
  return true;
}

void runExportDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress) {
  DirectoryExchangeDialog window(DirectoryExchangeDialog::Export, parent);
  // The choice is read while the window still exists. The result is dropped because
  // exportDirectory has already told the user about failures.
  if (window.exec() == QDialog::Accepted) exportDirectory(session, window.choice(), progress);
}

void runImportDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress) {
  // The Import direction offers no separate vCard 3.0 row, so a vCard choice from this window has
  // the kind VCard4 for either version.
  DirectoryExchangeDialog window(DirectoryExchangeDialog::Import, parent);
  if (window.exec() == QDialog::Accepted) importDirectory(session, window.choice(), progress);
}

}  // namespace brivon::client
