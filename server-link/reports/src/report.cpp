/*
 * Turns send events into report rows, and rows into printable lines or export bytes. Rows come
 * from make_row, are ordered by sort_rows and then go to report_lines or export_text, neither of
 * which sorts. Text sort keys, subtotal categories, printed cells and exported cells all come from
 * cell_text, so a change to a cell's text reaches each of them. The functions share no state, and
 * write_export is the one that touches the file system.
 */
#include "brivon/reports/report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "brivon/base/text.h"
#include "brivon/directory_io/exchange.h"
#include "brivon/directory_io/layouts.h"
#include "brivon/events/codes.h"
#include "brivon/link/local_time.h"

namespace brivon::reports {
namespace {

constexpr size_t kMaxRecipient = 35;
constexpr int kErrExportFile = 1;
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// snprintf returns the length the full text would have had, so the clamp keeps the result inside
// the buffer: 300 becomes 255 and the text is cut there, while a negative error return gives an
// empty string.
std::string format(const char* fmt, auto... args) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
}

std::string text_key(std::string_view s) { return directory_io::match_key(s); }

// Meant for the fields that sorts_as_number accepts; any field other than the two dates falls
// through to the connect time.
u32 number_key(const ReportRow& r, u32 field) {
  switch (field) {
    case kFieldScheduled: return r.scheduled;
    case kFieldActual: return r.actual;
    default: return r.connect_seconds;
  }
}

// The subtotal category of a row: the sort field's cell, only the day of a date.
std::string category(const ReportRow& row, u32 sort_field) {
  std::string cell = cell_text(row, sort_field);
  // Dates group by day: "25-Dec-95 03:07p" becomes "25-Dec-95". An empty cell has no blank, find
  // returns npos and the category stays empty, so events without a time form a category of their
  // own.
  if (sort_field == kFieldScheduled || sort_field == kFieldActual) cell = cell.substr(0, cell.find(' '));
  return cell;
}

// Running sums of one category, or of the whole run when sorting by connect time. Assigning {}
// starts the next category at zero.
struct Counters {
  unsigned long transactions = 0, errors = 0, pages = 0, connect = 0;
  void count(const ReportRow& r) {
    ++transactions;
    if (counts_as_error(r.status)) ++errors;
    pages += r.pages;
    connect += r.connect_seconds;
  }
  // Integer percentage and average; a category is never empty, but a run without rows is.
  unsigned long error_percent() const { return transactions ? errors * 100 / transactions : 0; }
  // Both quotients are cut, not rounded: 2 errors in 3 transactions give 66 percent, and 100
  // seconds over 3 give 33.
  unsigned long average_connect() const { return transactions ? connect / transactions : 0; }
};

std::string totals_text(const std::string& cat, const Counters& c) {
  return format("Totals for: %s  Transactions: %lu  Errors: %lu (%lu%%)  Pages: %lu  Connect Time: %s", cat.c_str(),
                c.transactions, c.errors, c.error_percent(), c.pages, duration_text(u32(c.connect)).c_str());
}

std::string connect_totals_text(const Counters& c) {
  return format("Connect Time: %s  Avg Connect Time: %s  Transactions: %lu  Errors: %lu (%lu%%)  Pages: %lu",
                duration_text(u32(c.connect)).c_str(), duration_text(u32(c.average_connect())).c_str(),
                c.transactions, c.errors, c.error_percent(), c.pages);
}

// Maps the format numbers of the definition, which are also the indexes of kExportFormats. No
// layout means there is nothing to export.
std::optional<directory_io::Layout> export_layout(u32 format) {
  switch (format) {
    case 1: return directory_io::Layout::CommaDelimited;
    case 2: return directory_io::Layout::CommaDelimitedQuotes;
    case 3: return directory_io::Layout::LineDelimited;
    case 4: return directory_io::Layout::FixedLength;
    default: return std::nullopt;
  }
}

}  // namespace

// One row stands for one destination, while files, priority and subject belong to the job. A job
// with 3 files and two destinations gives two rows that each say 3, so adding up that column
// counts files per send.
ReportRow make_row(const events::Job& job, const events::SendEvent& event, std::string user, u32 resolution) {
  ReportRow r;
  r.scheduled = event.scheduled;
  r.actual = event.finished;
  r.user = std::move(user);
  r.status = event.status;
  r.connect_seconds = event.connect_seconds;
  r.billing = event.person.billing;
  r.pages = event.pages;
  r.files = job.files;
  r.resolution = resolution;
  r.priority = job.priority;
  r.event_type = events::event_type(job.flags);
  r.recipient = directory::person_display_name(event.person, directory::NameOrder::FirstLast);
  if (r.recipient.size() > kMaxRecipient) r.recipient = utf8_prefix(r.recipient, kMaxRecipient);
  r.fax_number = event.shown_number();
  r.subject = job.subject;
  r.redials = event.redials;
  return r;
}

std::string report_date_text(u32 seconds) {
  if (seconds == 0) return {};
  const link::LocalDate d = link::from_local_epoch(seconds);
  // Only hours above 12 are reduced: 15:07 prints as 03:07p, noon as 12:00p and the first hour of
  // the day as 00.
  const int hour = d.hour > 12 ? d.hour - 12 : d.hour;
  // Two digits of the year: years since 1900 would print 2026 as "126".
  return format("%02d-%s-%02d %02d:%02d%c", d.day, std::string(kMonths[d.month - 1]).c_str(), d.year % 100, hour,
                d.minute, d.hour < 12 ? 'a' : 'p');
}

std::string connect_text(u32 s) { return format("%02lu:%02lu", (unsigned long)(s / 60), (unsigned long)(s % 60)); }

std::string duration_text(u32 s) {
  return format("%02lu:%02lu:%02lu", (unsigned long)(s / 3600), (unsigned long)(s / 60 % 60), (unsigned long)(s % 60));
}

std::string cell_text(const ReportRow& r, u32 field) {
  switch (field) {
    case kFieldScheduled: return report_date_text(r.scheduled);
    case kFieldActual: return report_date_text(r.actual);
    case kFieldUser: return r.user;
    case kFieldStatus: return std::string(events::status_text(r.status).short_text);
    case kFieldConnect: return connect_text(r.connect_seconds);
    case kFieldBilling: return r.billing;
    case kFieldPages: return std::to_string(r.pages);
    case kFieldFiles: return std::to_string(r.files);
    case kFieldResolution: return r.resolution == 0 ? "Low" : "High";
    case kFieldPriority: return std::string(events::priority_name(r.priority));
    case kFieldEventType: return std::string(events::tab_part(events::kEventTypeNames, r.event_type));
    case kFieldRecipient: return r.recipient;
    case kFieldFaxNumber: return r.fax_number;
    case kFieldSubject: return r.subject;
    case kFieldRedials: return std::to_string(r.redials);
    default: return {};
  }
}

void sort_rows(std::vector<ReportRow>& rows, const ReportDefinition& def) {
  const u32 field = def.sort_field();
  const bool down = def.descending();
  if (sorts_as_number(field)) {
    // Descending order swaps the operands instead of negating the result. Negation would call
    // equal keys less than each other, which breaks the strict ordering stable_sort requires, and
    // reversing the sorted rows would turn equal ones around.
    std::stable_sort(rows.begin(), rows.end(), [&](const ReportRow& a, const ReportRow& b) {
      return down ? number_key(b, field) < number_key(a, field) : number_key(a, field) < number_key(b, field);
    });
    return;
  }
  // Keys folded once, not per comparison.
  std::vector<std::pair<std::string, size_t>> keys;
  keys.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) keys.emplace_back(text_key(cell_text(rows[i], field)), i);
  // Only the key is compared; the index beside it records where the row came from and must not
  // decide ties, or descending order would reverse equal rows.
  std::stable_sort(keys.begin(), keys.end(),
                   [&](const auto& a, const auto& b) { return down ? b.first < a.first : a.first < b.first; });
  std::vector<ReportRow> sorted;
  sorted.reserve(rows.size());
  // Each index occurs once in keys, so each row is moved from exactly once before the old vector
  // is replaced.
  for (const auto& k : keys) sorted.push_back(std::move(rows[k.second]));
  rows = std::move(sorted);
}

bool is_right_aligned(u32 field, size_t column) {
  return column > 0 && (field == kFieldConnect || field == kFieldPages || field == kFieldFiles || field == kFieldRedials);
}

std::vector<ReportLine> report_lines(const ReportDefinition& def, const std::vector<ReportRow>& rows) {
  std::vector<ReportLine> out;
  if (def.fields.empty()) return out;
  const bool subtotals = def.has(link::kReportSubtotal);
  const u32 sort_field = def.sort_field();
  // Connect times seldom repeat, so they form no categories: the counters run through to a single
  // closing line with the average.
  const bool by_category = sort_field != kFieldConnect;
  Counters counters;
  std::string current;
  for (size_t i = 0; i < rows.size(); ++i) {
    const ReportRow& row = rows[i];
    if (subtotals) {
      std::string cat = by_category ? category(row, sort_field) : std::string();
      // Compares with the category before it only, so the rows must already be sorted by the same
      // field; unsorted rows would close one category several times. Folded keys keep "Smith" and
      // "SMITH" together.
      if (i > 0 && by_category && text_key(cat) != text_key(current)) {
        out.push_back({ReportLine::Kind::Subtotal, {}, totals_text(current, counters), def.has(link::kReportPageBreak)});
        counters = {};
      }
      // The counters are zero just after a break, so a category keeps the spelling of its first
      // row: "Smith" followed by "SMITH" is totalled as "Smith".
      if (i == 0 || counters.transactions == 0) current = std::move(cat);
      counters.count(row);
    }
    ReportLine line;
    for (u32 f : def.fields) {
      std::string cell = cell_text(row, f);
      line.cells.push_back(cell.empty() ? "  " : std::move(cell));
    }
    out.push_back(std::move(line));
  }
  // The loop closes a category only when the next one begins, so the last is still open here. Its
  // line carries no page break, and a run without rows gets no totals.
  if (subtotals && !rows.empty())
    out.push_back({ReportLine::Kind::Final, {}, by_category ? totals_text(current, counters) : connect_totals_text(counters)});
  return out;
}

std::string export_text(const ReportDefinition& def, const std::vector<ReportRow>& rows) {
  const auto layout = export_layout(def.export_format);
  if (!layout || def.fields.empty()) return {};
  std::string out;
  std::vector<std::string> cells;
  std::vector<std::pair<std::string_view, size_t>> values;
  for (const ReportRow& row : rows) {
    cells.clear();
    values.clear();
    for (u32 f : def.fields) cells.push_back(cell_text(row, f));
    // The views point into the strings in cells, so this needs its own loop after cells is
    // complete: growing that vector while filling it could move the strings and leave earlier
    // views dangling.
    for (size_t i = 0; i < cells.size(); ++i) values.emplace_back(cells[i], field_info(def.fields[i]).width);
    out += directory_io::layout_record(values, *layout);
  }
  return out;
}

bool needs_export_name(const ReportDefinition& def) {
  return def.export_format != kExportNone && (def.export_file.empty() || def.has(link::kReportAlwaysPrompt));
}

Result<ExportOutcome> write_export(const ReportDefinition& def, const ExportTarget& target, const std::string& bytes,
                                   const std::function<bool(const std::string& path)>& confirm_replace) {
  const bool overwrite = def.has(link::kReportOverwrite);
  std::error_code ec;
  // A missing callback counts as a refusal. Appending does not ask, since the existing contents
  // stay.
  if (overwrite && target.named_by_server && std::filesystem::exists(target.path, ec) &&
      !(confirm_replace && confirm_replace(target.path)))
    return ExportOutcome::Declined;
  // The file is opened even when bytes is empty, which creates it or, with overwrite, empties it.
  std::ofstream f(target.path, std::ios::binary | (overwrite ? std::ios::trunc : std::ios::app));
  if (!f) return make_error(kErrExportFile, "reports: the export file could not be opened", target.path);
  f.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing flushes what is still buffered, so a full disk may show up only here; the stream is
  // therefore tested after the close.
  f.close();
  if (!f) return make_error(kErrExportFile, "reports: the export file could not be written", target.path);
  return ExportOutcome::Written;
}

}  // namespace brivon::reports
