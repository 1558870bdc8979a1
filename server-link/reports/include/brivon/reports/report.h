// A report's rows and what is made of them: the selection of send events, the cell texts, the
// sort, the control-break subtotals and the export file. Plain values; nothing here reads the
// server or draws anything.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/events/folders.h"
#include "brivon/reports/definition.h"

namespace brivon::reports {

// One reported send event.
struct ReportRow {
  u32 scheduled = 0;
  u32 actual = 0;
  std::string user;  // the job owner's user name
  u16 status = 0;
  u32 connect_seconds = 0;
  std::string billing;
  u32 pages = 0;
  u32 files = 0;
  u32 resolution = 0;  // 0 low
  std::string priority;  // the priority digit as text
  u32 event_type = 0;
  std::string recipient;  // first-last display name, at most 35 characters
  std::string fax_number;
  std::string subject;
  u32 redials = 0;
};

// Status 0 (pending) is never reported, 1 always, 2 and more only with "Show Errors in Report".
constexpr bool is_reported(u16 status, bool show_errors) { return status == 1 || (status >= 2 && show_errors); }
// A failed send for the subtotals: status 3 or more (a canceled event is no error).
constexpr bool counts_as_error(u16 status) { return status >= 3; }

// The row of a send event of a job; user is the owner's name, resolution that of the first file.
ReportRow make_row(const events::Job& job, const events::SendEvent& event, std::string user, u32 resolution);

// "25-Dec-95 03:07p"; empty for time 0 (never set).
std::string report_date_text(u32 seconds);
// "mm:ss", minutes not limited to two digits.
std::string connect_text(u32 seconds);
// "hh:mm:ss".
std::string duration_text(u32 seconds);
std::string cell_text(const ReportRow& row, u32 field);

// Sorts by the definition's sort field (numbers, or text without regard to case), reversed
// when descending; rows with equal keys keep their order.
void sort_rows(std::vector<ReportRow>& rows, const ReportDefinition& def);

// What a printed report is made of, in order. A Subtotal line closes a category: the printer
// keeps three lines free for it (a new page when fewer are left), moves down one line, draws
// the text half a line high and moves down two; page_break_after ends the page after it.
struct ReportLine {
  enum class Kind { Row, Subtotal, Final };
  Kind kind = Kind::Row;
  std::vector<std::string> cells;  // Row: one per selected field, an empty cell as two blanks
  std::string text;                // Subtotal and Final
  bool page_break_after = false;
};
// Columns after the first whose field is a count or a time are right-aligned.
bool is_right_aligned(u32 field, size_t column);
std::vector<ReportLine> report_lines(const ReportDefinition& def, const std::vector<ReportRow>& rows);

// The export file's bytes: every selected field's cell of every row in the definition's layout
// (Windows-1252, CR LF), no captions, no subtotals. Empty for "No Export File".
std::string export_text(const ReportDefinition& def, const std::vector<ReportRow>& rows);

// Writes an export: appended to the file, or replacing it with "Overwrite". A file named by the
// server (not chosen by the user for this run) is replaced only when confirm_replace says so.
enum class ExportOutcome { Written, Declined };
struct ExportTarget {
  std::string path;
  bool named_by_server = false;
};
Result<ExportOutcome> write_export(const ReportDefinition& def, const ExportTarget& target, const std::string& bytes,
                                   const std::function<bool(const std::string& path)>& confirm_replace);

// Whether a run must ask for the export file name: an export format with an empty name or with
// "Always Prompt for File Name".
bool needs_export_name(const ReportDefinition& def);

}  // namespace brivon::reports
