#include "brivon/report_windows/report_print.h"

#include <QPageLayout>
#include <QPrinter>

#include "brivon/base/text.h"
#include "brivon/listings/listing.h"

namespace brivon::report_windows {
namespace {

// Puts the printer back the way the caller gave it.
struct OrientationKept {
  QPrinter& printer;
  QPageLayout::Orientation was = printer.pageLayout().orientation();
  ~OrientationKept() { printer.setPageOrientation(was); }
};

}  // namespace

ReportPrint print_report(QPrinter& printer, const reports::ReportDefinition& def,
                         const std::vector<reports::ReportRow>& rows, QWidget* parent, std::optional<std::tm> started) {
  listings::Listing listing;
  const OrientationKept kept{printer};
  const QString face = QString::fromStdString(def.font);
  if (!listing.ListOpenPrinter(printer, int(def.point_size), face, started)) return ReportPrint::NotStarted;
  std::vector<int> widths;
  std::vector<bool> text_column;
  for (size_t i = 0; i < def.fields.size(); ++i) {
    widths.push_back(int(reports::field_info(def.fields[i]).width));
    // Dates, times and numbers are never cut; free texts are.
    text_column.push_back(!reports::is_right_aligned(def.fields[i], i) && !reports::sorts_as_number(def.fields[i]));
  }
  // Columns wider than a portrait page go on a landscape one; wider still, the widest text
  // columns give up characters, so that every column is printed.
  if (!listings::columns_fit(listing.metrics().char_width, widths, listing.metrics().width) &&
      kept.was == QPageLayout::Portrait) {
    printer.setPageOrientation(QPageLayout::Landscape);
    if (!listing.ListOpenPrinter(printer, int(def.point_size), face, started)) return ReportPrint::NotStarted;
  }
  widths = listings::fit_widths(std::move(widths), text_column, listing.metrics().char_width, listing.metrics().width);
  auto cell = [&](std::string_view text, size_t column) {
    return QString::fromStdString(column < widths.size() ? utf8_prefix(text, size_t(widths[column])) : std::string(text));
  };
  QStringList captions;
  for (size_t i = 0; i < def.fields.size(); ++i) captions << cell(reports::field_info(def.fields[i]).caption, i);
  std::vector<u16> positions = listings::column_positions(listing.metrics().char_width, widths);
  for (size_t i = 0; i < def.fields.size(); ++i)
    if (reports::is_right_aligned(def.fields[i], i)) positions[i] |= listings::kAlignRight;
  // Unlike the directory listing, the last column ends at its own width too.
  listing.set_columns(std::move(positions), captions, false);
  const QString title = QString::fromStdString(def.title);
  const bool captions_shown = def.has(link::kReportShowCaptions);
  if (!listing.start_job(title, captions_shown, parent)) return ReportPrint::NotStarted;

  bool ok = true;
  for (const reports::ReportLine& line : reports::report_lines(def, rows)) {
    if (line.kind == reports::ReportLine::Kind::Row) {
      QStringList cells;
      for (size_t i = 0; i < line.cells.size(); ++i) cells << cell(line.cells[i], i);
      ok = listing.print_cells(cells);
    } else {
      // A subtotal keeps three lines free for itself; drawn half a line up, two lines follow.
      if (line.kind == reports::ReportLine::Kind::Subtotal && listing.lines_per_page() < listing.current_line() + 3)
        ok = listing.new_page();
      ok = ok && listing.advance_line() && listing.print_bold(QString::fromStdString(line.text));
      if (ok && line.kind == reports::ReportLine::Kind::Subtotal) ok = listing.advance_line() && listing.advance_line();
      if (ok && line.page_break_after) ok = listing.new_page();
    }
    if (!ok) break;
  }
  const bool printed = listing.finish_job();
  return ok && printed ? ReportPrint::Printed : ReportPrint::Aborted;
}

}  // namespace brivon::report_windows
