#include "brivon/report_windows/report_print.h"

#include <QPrinter>

#include "brivon/listings/listing.h"

namespace brivon::report_windows {

ReportPrint print_report(QPrinter& printer, const reports::ReportDefinition& def,
                         const std::vector<reports::ReportRow>& rows, QWidget* parent, std::optional<std::tm> started) {
  listings::Listing listing;
  if (!listing.ListOpenPrinter(printer, int(def.point_size), QString::fromStdString(def.font), started))
    return ReportPrint::NotStarted;
  std::vector<int> widths;
  QStringList captions;
  for (u32 f : def.fields) {
    widths.push_back(int(reports::field_info(f).width));
    captions << QString::fromUtf8(reports::field_info(f).caption.data(), qsizetype(reports::field_info(f).caption.size()));
  }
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
      for (const std::string& c : line.cells) cells << QString::fromStdString(c);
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
