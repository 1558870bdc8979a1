/*
 * Shows the server's reports in a list and runs, edits, adds or removes the selected one. Row i of
 * the list widget stands for entries_[i], so every change has to be made to both, and the order of
 * the two steps matters because list signals read entries_. Buttons, keys and double clicks lead
 * to the same methods, which check the selection themselves. Running a report goes from its stored
 * definition through confirmation, collecting and sorting to the printer, the export file or both.
 */
#include "brivon/report_windows/activity_reports_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "brivon/messages/message_service.h"
#include "brivon/report_windows/report_print.h"
#include "brivon/report_windows/report_settings_dialog.h"

namespace brivon::report_windows {
namespace {

// The pattern takes the title at its one %s. No is the default button, so pressing Enter without
// reading changes nothing, and any answer but Yes counts as a refusal.
bool askYesNo(const std::string& pattern, const std::string& caption, const std::string& title) {
  return link::MessageLiteral(link::format_message(pattern, title), caption, link::Buttons::YesNoDefaultNo,
                              link::Icon::Question) == link::Answer::Yes;
}

}  // namespace

ActivityReportsWindow::ActivityReportsWindow(link::Link& link, QPrinter& printer, QWidget* parent)
    : QDialog(parent), link_(link), printer_(printer) {
  setWindowTitle(tr("Activity Reports"));
  list_ = new QListWidget;
  list_->setObjectName("reports");
  auto* close = new QPushButton(tr("&Close"));
  run_ = new QPushButton(tr("&Run..."));
  setup_ = new QPushButton(tr("&Setup..."));
  auto* add = new QPushButton(tr("&Add..."));
  remove_ = new QPushButton(tr("&Remove..."));
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(run_, &QPushButton::clicked, this, &ActivityReportsWindow::runReport);
  connect(setup_, &QPushButton::clicked, this, &ActivityReportsWindow::setupReport);
  connect(add, &QPushButton::clicked, this, &ActivityReportsWindow::addReport);
  connect(remove_, &QPushButton::clicked, this, &ActivityReportsWindow::removeReport);
  connect(list_, &QListWidget::itemDoubleClicked, this, &ActivityReportsWindow::setupReport);
  // updateButtons uses run_, setup_ and remove_, so they must exist before this signal can fire.
  connect(list_, &QListWidget::currentRowChanged, this, &ActivityReportsWindow::updateButtons);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {close, run_, setup_, add, remove_}) buttons->addWidget(b);
  buttons->addStretch();
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(tr("Available &Reports")));
  left->addWidget(list_);
  // The widgets were created without a parent; installing the layout on the window makes it their
  // owner.
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(buttons);
  // Comes last because it fills the list and sets the state of the buttons.
  reload();
}

void ActivityReportsWindow::reload() {
  list_->clear();
  entries_.clear();
  // When the listing fails, entries_ stays empty and the window opens with an empty list and no
  // message.
  if (auto got = reports::list_reports(link_)) entries_ = std::move(*got);
  const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
  for (const reports::ReportEntry& e : entries_) list_->addItem(new QListWidgetItem(icon, QString::fromStdString(e.title)));
  // Called directly because filling the list need not change the current row, and without that no
  // signal comes.
  updateButtons();
}

void ActivityReportsWindow::updateButtons() {
  const bool any = selected() != nullptr;
  for (QPushButton* b : {run_, setup_, remove_}) b->setEnabled(any);
}

const reports::ReportEntry* ActivityReportsWindow::selected() const {
  const int row = list_->currentRow();
  // Qt gives -1 when no row is current, which becomes null here. The pointer leads into entries_,
  // so it must not be used after an element is added or erased.
  return row >= 0 && size_t(row) < entries_.size() ? &entries_[size_t(row)] : nullptr;
}

void ActivityReportsWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Insert) return addReport();
  // The key works even while the Remove button is disabled; removeReport returns by itself when
  // nothing is selected.
  if (event->key() == Qt::Key_Delete) return removeReport();
  QDialog::keyPressEvent(event);
}

void ActivityReportsWindow::addReport() {
  auto def = editReport(this, reports::ReportDefinition{});
  if (!def) return;
  auto id = reports::create_report(link_, *def);
  if (!id) return;  // a failed store shows nothing
  // The entry goes in before its row. With two reports there are then three entries when row 2
  // becomes current, so selected() finds it and the buttons are enabled.
  entries_.push_back({*id, def->title});
  list_->addItem(new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                     QString::fromStdString(def->title)));
  list_->setCurrentRow(list_->count() - 1);
}

void ActivityReportsWindow::setupReport() {
  const reports::ReportEntry* e = selected();
  if (!e) return;
  reports::ReportDefinition start;
  if (auto got = reports::read_report(link_, e->id)) start = std::move(*got);
  // The id comes from the list entry, so it is also set when the definition could not be read.
  start.id = e->id;
  auto def = editReport(this, start);
  if (!def) return;
  (void)reports::put_report(link_, *def);
  const int row = list_->currentRow();
  entries_[size_t(row)].title = def->title;
  list_->item(row)->setText(QString::fromStdString(def->title));
}

void ActivityReportsWindow::removeReport() {
  const reports::ReportEntry* e = selected();
  if (!e) return;
  auto def = reports::read_report(link_, e->id);
  // Prefers the title stored on the server, which may have changed since the list was filled, and
  // falls back on the one in the list.
  const std::string title = def ? def->title : e->title;
  if (!askYesNo("Remove report %s from system?", "Remove Report", title)) return;
  // The server goes first: if it refuses, the row stays, matching what is still stored. After the
  // erase below, e must not be used.
  if (!reports::delete_report(link_, e->id)) return;
  const int row = list_->currentRow();
  entries_.erase(entries_.begin() + row);
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete list_->takeItem(row);
  // Selects the row that moved up, or the new last one: removing row 2 of three gives min(2, 1) =
  // 1. Removing the only row gives min(0, -1) = -1, no selection.
  list_->setCurrentRow(std::min(row, list_->count() - 1));
  // The row number can be the same as before, in which case no signal updates the buttons.
  updateButtons();
}

void ActivityReportsWindow::runReport() {
  const reports::ReportEntry* e = selected();
  if (!e) return;
  auto def = reports::read_report(link_, e->id);
  if (!def) return;
  if (!askYesNo("Run report %s?", "Run Report", def->title)) return;
  reports::ExportTarget target{def->export_file, true};
  if (reports::needs_export_name(*def)) {
    QFileDialog save(this, tr("Export Report"), QString::fromStdString(def->export_file),
                     tr("Text Files (*.txt);;All Files (*.*)"));
    save.setAcceptMode(QFileDialog::AcceptSave);
    save.setDefaultSuffix("txt");
    // Cancelling the file dialog ends the whole run, so nothing is printed either.
    if (save.exec() != QDialog::Accepted || save.selectedFiles().isEmpty()) return;
    target = {save.selectedFiles().front().toStdString(), false};
  }
  if (def->fields.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto rows = reports::collect_rows(link_, *def);
  // Override cursors are stacked, so each needs its restore; doing it before the check covers the
  // failed read as well.
  QApplication::restoreOverrideCursor();
  if (!rows) return;  // the folder could not be read: nothing is output
  // print_report expects its rows already sorted, and the export below uses the same order.
  reports::sort_rows(*rows, *def);
  if (def->has(link::kReportPrinter)) print_report(printer_, *def, *rows, this);
  if (def->export_format == reports::kExportNone) return;
  auto written = reports::write_export(*def, target, reports::export_text(*def, *rows), [](const std::string& path) {
    return askYesNo("The export file %s exists. Replace it?", "Export Report", path);
  });
  if (!written)
    link::MessageLiteral(link::format_message("The export file %s could not be written.", target.path), "Error",
                         link::Buttons::Ok, link::Icon::Error);
}

void runActivityReports(QWidget* parent, link::Link& link, QPrinter& printer) {
  // The window keeps references to link and printer, which must stay alive until exec() returns.
  ActivityReportsWindow window(link, printer, parent);
  window.exec();
}

}  // namespace brivon::report_windows
