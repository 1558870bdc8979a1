// report: an activity report run on the server's send folder of all users, printed as text, or
// written to a file named on the command line (--csv FILE, or its printed pages as --pdf FILE).
// Without NAME, the report titles.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "brivon/link/local_time.h"
#include "brivon/records/admin.h"
#include "brivon/reports/report_service.h"
#include "client.h"
#include "commands.h"
#include "render.h"
#include "report_pages.h"

namespace brivon::cli {
namespace {

using reports::ReportDefinition;

// Tells a missing right apart from the other failures, so that the exit code shows a refusal;
// every other error ends as Failure.
Exit failed(std::ostream& err, std::string_view object, const link::LinkError& e) {
  if (e.kind == link::LinkFailure::ServerStatus && e.status == link::kStatusNoRight) {
    report(err, object, "the server refused: the account lacks the Reporting right (" + status_text(e.detail, e.status) + ")");
    return Exit::Refused;
  }
  report(err, object, status_text(e.detail, e.status));
  return Exit::Failure;
}

// Prints without pages, so the captions appear once, while the PDF repeats them on each page.
void print_report(std::ostream& out, const ReportText& text) {
  out << text.title << '\n';
  if (text.captions) out << *text.captions << '\n';
  for (const std::string& line : text.body) out << line << '\n';
}

// The whole file or none of it: written beside the target, renamed over it at the end.
bool write_whole(const std::string& path, const std::string& bytes) {
  // Lies in the target's own directory, because a rename does not work across file systems. A file
  // that already has this name is overwritten.
  const std::string temporary = path + ".partial";
  {
    // The stream lives in a block of its own, so the file is closed before it is renamed.
    std::ofstream f(temporary, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f.write(bytes.data(), std::streamsize(bytes.size()));
    // A failed write leaves the stream in error, so this one test covers the write and the flush.
    if (!f.flush()) {
      std::error_code ec;
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  // A rename that fails leaves the old target as it was; just the temporary file is removed.
  if (ec) std::filesystem::remove(temporary, ec);
  return !ec;
}

}  // namespace

// Checks the usage before logging on, so a wrong command line never reaches the log-on. After that
// the report is found, read, filled with rows, sorted and written, and the first step that fails
// decides the exit code.
int report_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const bool to_file = o.format.has_value();
  if (to_file && o.format != "csv" && o.format != "pdf") {
    // A format such as "csv+pdf" stands for both options given together.
    const bool both = o.format->find('+') != std::string::npos;
    report(err, both ? "report" : "--" + *o.format,
           both ? "--csv and --pdf cannot be given together" : "a report is written as --csv FILE or --pdf FILE");
    return code(Exit::Usage);
  }
  // Catches both mismatches at once: a format needs exactly two operands, NAME and FILE, and two
  // operands need a format.
  if (to_file != (o.operands.size() == 2)) {
    report(err, "report",
           to_file ? "--" + *o.format + " needs the name of the file to write" : "a FILE is written only with --csv or --pdf");
    return code(Exit::Usage);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  if (o.operands.empty()) {
    auto list = reports::list_reports(client.link());
    if (!list) return code(failed(err, client.server(), list.error()));
    for (const reports::ReportEntry& r : *list) out << r.title << '\n';
    return code(Exit::Ok);
  }
  const std::string& name = o.operands[0];
  auto found = reports::find_report(client.link(), name);
  if (!found) return code(failed(err, client.server(), found.error()));
  // The outer result tells whether the lookup worked, the inner one whether it found a report.
  if (!*found) {
    report(err, name, "no such report");
    return code(Exit::Failure);
  }
  auto def = reports::read_report(client.link(), (*found)->id);
  if (!def) return code(failed(err, name, def.error()));
  if (def->fields.empty()) {
    report(err, name, "the report has no fields selected");
    return code(Exit::Failure);
  }
  auto rows = reports::collect_rows(client.link(), *def);
  if (!rows) {
    report(err, client.server(), error_text(rows.error()));
    return code(Exit::Failure);
  }
  // Sorted once ahead of the branches, so that the printed text, the PDF and the CSV file are made
  // from the same row order.
  reports::sort_rows(*rows, *def);
  // Without a FILE this refers to the report name, but path is used only after the printing branch
  // has returned.
  const std::string& path = o.operands.size() == 2 ? o.operands[1] : name;
  if (!to_file) {
    print_report(out, report_text(*def, *rows));
    return code(Exit::Ok);
  }
  if (o.format == "pdf") {
    // The clock is read once, so the date and the time belong to the same moment even around
    // midnight. Both follow the listing locale.
    const u32 now = link::local_epoch_now();
    const std::string stamp = list_date(now) + " " + list_time(now);
    auto written = write_text_pdf(report_page_text(report_text(*def, *rows), stamp, kReportPageLines), path);
    if (!written) {
      report(err, path, "cannot write the file (" + written.error().text() + ")");
      return code(Exit::Failure);
    }
    out << path << '\n';
    return code(Exit::Ok);
  }
  // The file the user named holds this run's rows only, quoted and comma-separated.
  ReportDefinition csv = *def;
  csv.export_format = 2;
  if (!write_whole(path, reports::export_text(csv, *rows))) {
    report(err, path, "cannot write the file");
    return code(Exit::Failure);
  }
  out << path << '\n';
  return code(Exit::Ok);
}

}  // namespace brivon::cli
