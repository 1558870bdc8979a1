/*
 * Builds a four-tab sheet from a report definition and turns its widgets back into one. The
 * constructor fills the widgets from the starting definition, definition() reads them back over a
 * copy of that start, and accept() lets the sheet close only when reports::definition_problem has
 * nothing to report. editReport runs the sheet modally and returns the edited definition, or
 * nothing on cancel. A new setting therefore needs both halves: a widget filled in the constructor
 * and a line in definition().
 */
#include "brivon/report_windows/report_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "brivon/messages/message_service.h"

namespace brivon::report_windows {
namespace {

using reports::ReportDefinition;

// Passes the length along, so the view need not end in a null byte.
QString qs(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Keeps the field's number on its list item, so definition() can read it from whatever row the
// item was dragged to.
constexpr int kFieldRole = Qt::UserRole;

}  // namespace

ReportSettingsDialog::ReportSettingsDialog(const ReportDefinition& start, QWidget* parent)
    : QDialog(parent), start_(start) {
  setWindowTitle(tr("Report Settings"));
  pages_ = new QTabWidget(this);

  // General
  auto* general = new QWidget;
  auto* g = new QFormLayout(general);
  title_ = new QLineEdit(qs(start.title));
  // The tests find widgets by their object names, so a renamed one must be changed there too.
  title_->setObjectName("title");
  title_->setMaxLength(int(link::kMaxReportTitle));
  font_ = new QFontComboBox;
  font_->setObjectName("font");
  // With no stored font the box stays on its own default, and definition() then returns that
  // family instead of an empty name.
  if (!start.font.empty()) font_->setCurrentFont(QFont(qs(start.font)));
  points_ = new QSpinBox;
  points_->setObjectName("points");
  // A spin box clamps its value to the range: a stored 14 shows, and reads back, as 12.
  points_->setRange(8, 12);
  points_->setValue(int(start.point_size));
  captions_ = new QCheckBox(tr("Show Field Captions"));
  errors_ = new QCheckBox(tr("Show Errors in Report"));
  printer_ = new QCheckBox(tr("Output to Printer"));
  captions_->setChecked(start.has(link::kReportShowCaptions));
  errors_->setChecked(start.has(link::kReportShowErrors));
  printer_->setChecked(start.has(link::kReportPrinter));
  g->addRow(tr("Report Title"), title_);
  g->addRow(tr("Font:"), font_);
  g->addRow(tr("Point:"), points_);
  g->addRow(captions_);
  g->addRow(errors_);
  g->addRow(printer_);
  pages_->addTab(general, tr("General"));

  // Fields: the checked ones first in their stored order, then the others in field order.
  auto* fieldsPage = new QWidget;
  auto* f = new QVBoxLayout(fieldsPage);
  auto* fieldsLabel = new QLabel(tr("Report &Fields"));
  f->addWidget(fieldsLabel);
  fields_ = new QListWidget;
  fieldsLabel->setBuddy(fields_);
  fields_->setObjectName("fields");
  // The order of the rows is the column order that definition() stores, so dragging a row moves
  // its column.
  fields_->setDragDropMode(QAbstractItemView::InternalMove);
  // Giving fields_ as the parent appends the item, so the order of the calls is the order of the
  // rows.
  auto add = [&](u32 field, bool on) {
    auto* item = new QListWidgetItem(qs(reports::field_info(field).name), fields_);
    item->setData(kFieldRole, field);
    // With the drop flag off, a dragged row lands between rows and cannot be dropped onto another
    // item and overwrite it.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled) & ~Qt::ItemIsDropEnabled);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  for (u32 field : start.fields) add(field, true);
  // Field numbers run from 1 up to and including kFieldCount.
  for (u32 field = 1; field <= reports::kFieldCount; ++field)
    if (std::find(start.fields.begin(), start.fields.end(), field) == start.fields.end()) add(field, false);
  auto* toggle = new QPushButton(tr("&Select"));
  toggle->setObjectName("toggleField");
  connect(toggle, &QPushButton::clicked, this, [this] { toggleField(fields_->currentItem()); });
  connect(fields_, &QListWidget::itemDoubleClicked, this, &ReportSettingsDialog::toggleField);
  auto* row = new QHBoxLayout;
  row->addWidget(fields_);
  row->addWidget(toggle, 0, Qt::AlignTop);
  f->addLayout(row);
  pages_->addTab(fieldsPage, tr("Fields"));

  // Sorting
  auto* sorting = new QWidget;
  auto* s = new QFormLayout(sorting);
  sortBy_ = new QComboBox;
  sortBy_->setObjectName("sortBy");
  // The field number travels as item data, because an entry's index follows kSortFields and not
  // the field numbers.
  for (u32 field : reports::kSortFields) sortBy_->addItem(qs(reports::sort_name(field)), field);
  // findData gives -1 for a field that is not offered; the first entry is then chosen, and
  // definition() will store that one.
  sortBy_->setCurrentIndex(std::max(0, sortBy_->findData(start.sort_field())));
  ascending_ = new QRadioButton(tr("Ascending"));
  descending_ = new QRadioButton(tr("Descending"));
  (start.descending() ? descending_ : ascending_)->setChecked(true);
  // Radio buttons exclude each other when they share a parent. This pair ends up under the sorting
  // page and Append/Overwrite under the export page, so the two choices stay independent.
  auto* order = new QVBoxLayout;
  order->addWidget(ascending_);
  order->addWidget(descending_);
  subtotal_ = new QCheckBox(tr("Subtotal Category"));
  pageBreak_ = new QCheckBox(tr("Page Break After Subtotal"));
  subtotal_->setChecked(start.has(link::kReportSubtotal));
  pageBreak_->setChecked(start.has(link::kReportPageBreak));
  s->addRow(tr("Sort By:"), sortBy_);
  s->addRow(tr("Sort Order:"), order);
  s->addRow(subtotal_);
  s->addRow(pageBreak_);
  pages_->addTab(sorting, tr("Sorting"));

  // Export
  auto* exportPage = new QWidget;
  auto* e = new QFormLayout(exportPage);
  exportFile_ = new QLineEdit(qs(start.export_file));
  exportFile_->setObjectName("exportFile");
  exportFile_->setMaxLength(int(link::ReportRec::export_file.width - 1));
  auto* browse = new QPushButton(tr("..."));
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, tr("Export Report"), exportFile_->text(),
                                                      tr("Text Files (*.txt);;All Files (*.*)"));
    // A cancelled file dialog returns an empty name, and the one already in the box stays.
    if (!name.isEmpty()) exportFile_->setText(name);
  });
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(exportFile_);
  fileRow->addWidget(browse);
  exportFormat_ = new QComboBox;
  exportFormat_->setObjectName("exportFormat");
  // The index in this box is itself the stored format number, so the entries must be added in
  // number order from 0.
  for (u32 i = 0; i < reports::kExportFormatCount; ++i) exportFormat_->addItem(qs(reports::export_format_name(i)));
  exportFormat_->setCurrentIndex(int(start.export_format));
  append_ = new QRadioButton(tr("Append"));
  overwrite_ = new QRadioButton(tr("Overwrite"));
  (start.has(link::kReportOverwrite) ? overwrite_ : append_)->setChecked(true);
  auto* mode = new QVBoxLayout;
  mode->addWidget(append_);
  mode->addWidget(overwrite_);
  alwaysPrompt_ = new QCheckBox(tr("Always Prompt for File Name"));
  alwaysPrompt_->setChecked(start.has(link::kReportAlwaysPrompt));
  auto* fileLabel = new QLabel(tr("&Export File"));
  fileLabel->setBuddy(exportFile_);
  e->addRow(fileLabel, fileRow);
  e->addRow(tr("Export File Format:"), exportFormat_);
  e->addRow(tr("Output Mode:"), mode);
  e->addRow(alwaysPrompt_);
  pages_->addTab(exportPage, tr("Export"));

  auto* buttons = new QDialogButtonBox;
  buttons->addButton(tr("&Ok"), QDialogButtonBox::AcceptRole)->setObjectName("ok");
  buttons->addButton(tr("&Cancel"), QDialogButtonBox::RejectRole);
  // accept() is virtual, so Ok reaches the override below and its check.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addWidget(buttons);
}

// Both the button and a double click end here. The button passes a null item when the list has no
// current row.
void ReportSettingsDialog::toggleField(QListWidgetItem* item) {
  if (item) item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

// Reads the widgets as they stand and checks nothing itself; accept() judges the result, and
// editReport calls this again once the sheet has closed.
ReportDefinition ReportSettingsDialog::definition() const {
  // Starting from the original carries over whatever has no widget on the sheet.
  ReportDefinition d = start_;
  d.title = title_->text().toStdString();
  d.font = font_->currentFont().family().toStdString();
  d.point_size = u32(points_->value());
  d.set(link::kReportShowCaptions, captions_->isChecked());
  d.set(link::kReportShowErrors, errors_->isChecked());
  d.set(link::kReportPrinter, printer_->isChecked());
  d.fields.clear();
  // Goes from the top row down and stops at kMaxReportFields, so the upper checked rows win.
  for (int i = 0; i < fields_->count() && d.fields.size() < link::kMaxReportFields; ++i)
    if (fields_->item(i)->checkState() == Qt::Checked) d.fields.push_back(fields_->item(i)->data(kFieldRole).toUInt());
  // Field and direction share one number: Recipient descending is kFieldRecipient |
  // kReportDescending, which the constructor takes apart again through sort_field() and
  // descending().
  d.sort = sortBy_->currentData().toUInt() | (descending_->isChecked() ? link::kReportDescending : 0);
  d.set(link::kReportSubtotal, subtotal_->isChecked());
  d.set(link::kReportPageBreak, pageBreak_->isChecked());
  d.export_file = exportFile_->text().toStdString();
  d.export_format = u32(exportFormat_->currentIndex());
  // Append is simply this flag being off, so append_ is not read.
  d.set(link::kReportOverwrite, overwrite_->isChecked());
  d.set(link::kReportAlwaysPrompt, alwaysPrompt_->isChecked());
  return d;
}

// On a problem the base class is not called, so the sheet stays open with its entries intact.
void ReportSettingsDialog::accept() {
  if (auto problem = reports::definition_problem(definition())) {
    link::MessageLiteral(*problem, "Warning", link::Buttons::Ok, link::Icon::Warning);
    return;
  }
  QDialog::accept();
}

// Closing the dialog only hides it, so its widgets still hold their values when they are read
// after exec().
std::optional<ReportDefinition> editReport(QWidget* parent, const ReportDefinition& start) {
  ReportSettingsDialog dialog(start, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.definition();
}

}  // namespace brivon::report_windows
