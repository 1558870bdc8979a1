// Report rows from a table of send events: selection, cells, sort, the subtotal lines and totals,
// and the export file with its append, overwrite and replace rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "brivon/link/local_time.h"
#include "brivon/reports/report.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::reports {
namespace {

// The conversion result is dereferenced without a check, so callers must pass a real calendar date
// that to_local_epoch accepts.
u32 at(int year, int month, int day, int hour, int minute) {
  return *link::to_local_epoch({year, month, day, hour, minute, 0});
}

// Scheduled time is set one minute before the actual one, so actual must be at least 60 or the
// unsigned subtraction wraps. Fields not set here, such as billing, keep the ReportRow defaults,
// and the empty-cell test depends on that.
ReportRow row(const char* user, u32 actual, u16 status, u32 pages, u32 connect, const char* recipient = "") {
  ReportRow r;
  r.user = user;
  r.scheduled = actual - 60;
  r.actual = actual;
  r.status = status;
  r.pages = pages;
  r.connect_seconds = connect;
  r.recipient = recipient;
  r.priority = "1";
  return r;
}

// The sort value carries the field and, or-ed in, the descending bit. Flags stay at their
// ReportDefinition defaults; the subtotal tests expect S and F lines without setting anything, so
// they depend on subtotals being on by default.
ReportDefinition definition(u32 sort, std::vector<u32> fields = {kFieldActual, kFieldUser, kFieldPages}) {
  ReportDefinition d;
  d.title = "Weekly";
  d.sort = sort;
  d.fields = std::move(fields);
  return d;
}

// Flattens lines so that a whole report compares as a list of strings: row cells are joined with
// "|", a subtotal gets the prefix "S " and the closing total "F ".
std::vector<std::string> texts(const std::vector<ReportLine>& lines) {
  std::vector<std::string> out;
  for (const ReportLine& l : lines) {
    if (l.kind == ReportLine::Kind::Row) {
      std::string t;
      for (const std::string& c : l.cells) t += (t.empty() ? "" : "|") + c;
      out.push_back(t);
    } else {
      out.push_back((l.kind == ReportLine::Kind::Final ? "F " : "S ") + l.text);
    }
  }
  return out;
}

// Midnight keeps hour 00 with the suffix "a" while noon is 12 with "p", and 13:07 becomes 01:07p.
// A time of 0 prints as nothing rather than as a date in 1970.
TEST(ReportCells, DatesTimesAndCodes) {
  struct Case { u32 seconds; const char* want; };
  for (const Case& c : {Case{at(1995, 12, 25, 0, 30), "25-Dec-95 00:30a"}, Case{at(2000, 1, 5, 13, 7), "05-Jan-00 01:07p"}, Case{at(2026, 3, 2, 9, 5), "02-Mar-26 09:05a"},
                        Case{at(1999, 7, 1, 12, 0), "01-Jul-99 12:00p"}, Case{at(1999, 7, 1, 23, 59), "01-Jul-99 11:59p"},
                        Case{0, ""}})
    EXPECT_EQ(report_date_text(c.seconds), c.want) << c.want;
  EXPECT_EQ(connect_text(0), "00:00");
  EXPECT_EQ(connect_text(3725), "62:05");  // minutes are not cut at two digits
  // 90061 is 25 * 3600 + 60 + 1, so the hours run on past 24 without a day part.
  EXPECT_EQ(duration_text(90061), "25:01:01");

  // The 75 connected seconds should read 01:15 in the table below.
  ReportRow r = row("kim", at(1996, 3, 4, 9, 5), 5, 3, 75);
  r.resolution = 1;
  r.priority = "3";
  r.event_type = 4;
  r.redials = 2;
  const std::vector<std::pair<u32, std::string>> want = {
      {kFieldStatus, "Fax errror"}, {kFieldConnect, "01:15"}, {kFieldResolution, "High"}, {kFieldPriority, "Urgent"},
      {kFieldEventType, "At Work"}, {kFieldRedials, "2"},     {kFieldPages, "3"},         {kFieldActual, "04-Mar-96 09:05a"}};
  for (const auto& [field, text] : want) EXPECT_EQ(cell_text(r, field), text) << field_info(field).name;
  r.resolution = 0;
  EXPECT_EQ(cell_text(r, kFieldResolution), "Low");
}

TEST(ReportRows, SelectionAndRowFromEvent) {
  // Without the second argument set, just status 1 is selected; with it, each listed status but 0
  // is. Status 0 stays out either way.
  for (u16 status : {0, 1, 2, 3, 35}) {
    EXPECT_EQ(is_reported(status, false), status == 1) << status;
    EXPECT_EQ(is_reported(status, true), status != 0) << status;
  }
  events::Job job;
  job.files = 2;
  job.priority = "2";
  // Bit 12 of the job flags is what the event type cell shows as "Binary" further down.
  job.flags = u16(1u << 12);
  job.subject = "Quarterly figures";
  events::SendEvent ev;
  ev.person.first_name = "Maximiliane-Josephine";
  ev.person.last_name = "von Hohenzollern-Sigmaringen";
  ev.person.billing = "ACCT-7";
  ev.person.fax_number = "555-0100";
  // Differs from the person's fax number on purpose: the row must carry the number as dialled,
  // prefix included.
  ev.dialled = "9,555-0100";
  ev.status = 1;
  ev.pages = 4;
  ev.connect_seconds = 61;
  ev.finished = at(1997, 2, 1, 8, 0);
  const ReportRow r = make_row(job, ev, "kim", 1);
  // The joined name has 21 + 1 + 28 = 50 characters and is cut to its first 35.
  EXPECT_EQ(r.recipient, std::string("Maximiliane-Josephine von Hohenzollern-Sigmaringen").substr(0, 35));
  EXPECT_EQ(r.fax_number, "9,555-0100");
  EXPECT_EQ(r.billing, "ACCT-7");
  EXPECT_EQ(r.files, 2u);
  EXPECT_EQ(cell_text(r, kFieldEventType), "Binary");
  EXPECT_EQ(cell_text(r, kFieldPriority), "High");
  EXPECT_EQ(cell_text(r, kFieldSubject), "Quarterly figures");
}

TEST(ReportSort, NumbersTextAndDirection) {
  // Connect times 10, 9 and 100 are picked because text order would give 10, 100, 9.
  std::vector<ReportRow> rows = {row("bob", at(1996, 1, 2, 9, 0), 1, 1, 10), row("Alice", at(1996, 1, 1, 9, 0), 1, 1, 9),
                                 row("carol", at(1996, 1, 3, 9, 0), 1, 1, 100)};
  // Captures rows by reference, so each call shows the order left by the latest sort.
  auto users = [&] {
    std::string s;
    for (const ReportRow& r : rows) s += r.user + " ";
    return s;
  };
  sort_rows(rows, definition(kFieldUser | link::kReportDescending));
  EXPECT_EQ(users(), "carol bob Alice ");  // case ignored
  sort_rows(rows, definition(kFieldConnect));
  EXPECT_EQ(users(), "Alice bob carol ");  // 9 < 10 < 100 as numbers, not as text
  sort_rows(rows, definition(kFieldActual | link::kReportDescending));
  EXPECT_EQ(users(), "carol bob Alice ");
}

TEST(ReportLines, SubtotalsPerDayAndFinalLine) {
  // Two events on one day (one a line error, one canceled), one on the next, with zero duration.
  std::vector<ReportRow> rows = {row("kim", at(1996, 5, 1, 9, 0), 1, 3, 65), row("lee", at(1996, 5, 1, 14, 0), 3, 0, 20),
                                 row("kim", at(1996, 5, 1, 15, 0), 2, 0, 0), row("lee", at(1996, 5, 2, 8, 0), 1, 2, 0)};
  ReportDefinition def = definition(kFieldActual);
  sort_rows(rows, def);
  const auto lines = report_lines(def, rows);
  // The first day adds up 3 + 0 + 0 pages and 65 + 20 + 0 = 85 seconds. Of its statuses 1, 3 and 2
  // just the 3 counts as an error, and 1 of 3 is shown as 33%. The last group gets the F line in
  // place of an S line.
  EXPECT_EQ(texts(lines), (std::vector<std::string>{
                              "01-May-96 09:00a|kim|3",
                              "01-May-96 02:00p|lee|0",
                              "01-May-96 03:00p|kim|0",
                              "S Totals for: 01-May-96  Transactions: 3  Errors: 1 (33%)  Pages: 3  Connect Time: 00:01:25",
                              "02-May-96 08:00a|lee|2",
                              "F Totals for: 02-May-96  Transactions: 1  Errors: 0 (0%)  Pages: 2  Connect Time: 00:00:00",
                          }));
  // Index 3 is the subtotal that closes the first day, after its three rows.
  EXPECT_FALSE(lines[3].page_break_after);

  def.set(link::kReportPageBreak, true);
  EXPECT_TRUE(report_lines(def, rows)[3].page_break_after);

  // A second run over the same rows gives the same totals; without subtotals only rows.
  EXPECT_EQ(texts(report_lines(def, rows)), texts(report_lines(def, rows)));
  def.set(link::kReportSubtotal, false);
  // Four lines for four rows: switching subtotals off removes the F line as well.
  EXPECT_EQ(report_lines(def, rows).size(), rows.size());
}

TEST(ReportLines, CategoriesIgnoreCaseAndEmptyCells) {
  std::vector<ReportRow> rows = {row("Kim", at(1996, 5, 1, 9, 0), 1, 1, 1), row("kim", at(1996, 5, 2, 9, 0), 1, 1, 1),
                                 row("lee", at(1996, 5, 3, 9, 0), 1, 1, 1)};
  ReportDefinition def = definition(kFieldUser, {kFieldUser, kFieldBilling});
  const auto got = texts(report_lines(def, rows));
  // Three rows, one S line and one F line. The assert stops the test before a shorter result could
  // be indexed out of bounds.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "Kim|  ");  // an empty cell prints as two blanks
  // "Kim" and "kim" fall into one category, and its heading takes the spelling of the first row.
  EXPECT_EQ(got[2], "S Totals for: Kim  Transactions: 2  Errors: 0 (0%)  Pages: 2  Connect Time: 00:00:02");
  EXPECT_EQ(got[4], "F Totals for: lee  Transactions: 1  Errors: 0 (0%)  Pages: 1  Connect Time: 00:00:01");
}

TEST(ReportLines, ConnectTimeSortOnlyCountsAndAverages) {
  std::vector<ReportRow> rows = {row("kim", at(1996, 5, 1, 9, 0), 1, 1, 0), row("lee", at(1996, 5, 2, 9, 0), 4, 2, 0),
                                 row("kim", at(1996, 5, 3, 9, 0), 1, 3, 3601)};
  const ReportDefinition def = definition(kFieldConnect);
  const auto got = texts(report_lines(def, rows));
  // Sorting by connect time makes no group per value: three rows and one closing line, although
  // the times differ.
  ASSERT_EQ(got.size(), 4u);
  // The total is 3601 seconds, and 3601 / 3 is cut to 1200, which prints as 00:20:00. Status 4 is
  // the one error.
  EXPECT_EQ(got[3], "F Connect Time: 01:00:01  Avg Connect Time: 00:20:00  Transactions: 3  Errors: 1 (33%)  Pages: 6");

  // No rows: nothing to total, and nothing divides by zero.
  EXPECT_TRUE(report_lines(def, {}).empty());
  EXPECT_TRUE(report_lines(definition(kFieldActual, {}), rows).empty());  // no fields: nothing at all
  EXPECT_TRUE(is_right_aligned(kFieldConnect, 1));
  // The same field loses its right alignment when the second argument is 0.
  EXPECT_FALSE(is_right_aligned(kFieldConnect, 0));
  EXPECT_FALSE(is_right_aligned(kFieldUser, 2));
}

TEST(ReportExport, Layouts) {
  const std::vector<ReportRow> rows = {row("kim", at(1996, 5, 1, 9, 0), 1, 3, 65, "Ann Lee"),
                                       row("lee", at(1996, 5, 2, 8, 0), 1, 2, 0, "Bo")};
  ReportDefinition def = definition(kFieldActual, {kFieldUser, kFieldRecipient, kFieldPages});
  struct Case { u32 format; std::string want; };
  // Fixed layout pads each cell with blanks to its field width, here 3 + 13 = 16, 7 + 25 = 32 and
  // 1 + 5 = 6, with no separator between them.
  const std::string fixed_kim = std::string("kim") + std::string(13, ' ') + "Ann Lee" + std::string(25, ' ') + "3     \r\n";
  // The same two rows in each format: no text at all, commas, quoted cells with commas, and one
  // cell per line without a gap between rows.
  for (const Case& c : {Case{kExportNone, ""}, Case{1, "kim,Ann Lee,3\r\nlee,Bo,2\r\n"},
                        Case{2, "\"kim\",\"Ann Lee\",\"3\"\r\n\"lee\",\"Bo\",\"2\"\r\n"},
                        Case{3, "kim\r\nAnn Lee\r\n3\r\nlee\r\nBo\r\n2\r\n"}}) {
    def.export_format = c.format;
    EXPECT_EQ(export_text(def, rows), c.want) << c.format;
  }
  def.export_format = 4;
  EXPECT_EQ(export_text(def, {rows[0]}), fixed_kim);
}

TEST(ReportExport, AppendOverwriteAndServerNamedFiles) {
  brivon::testing::TempDir dir;
  const std::string path = dir / "report.txt";
  ReportDefinition def = definition(kFieldActual);
  // Binary mode keeps the \r\n pairs as written, and opening the file anew on each call shows what
  // is on disk now.
  auto read = [&] {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  int asked = 0;
  // Answers no and counts the questions, so a test can tell "asked and refused" from "never
  // asked".
  auto decline = [&](const std::string&) { ++asked; return false; };

  def.set(link::kReportOverwrite, false);
  ASSERT_TRUE(write_export(def, {path, true}, "a\r\n", decline));
  ASSERT_TRUE(write_export(def, {path, true}, "b\r\n", decline));
  EXPECT_EQ(read(), "a\r\nb\r\n");  // appending replaces nothing: no question
  EXPECT_EQ(asked, 0);

  def.set(link::kReportOverwrite, true);
  auto declined = write_export(def, {path, true}, "c\r\n", decline);
  // A refusal is a successful result that carries an outcome, not an error, so it is checked
  // before it is dereferenced.
  ASSERT_TRUE(declined);
  EXPECT_EQ(*declined, ExportOutcome::Declined);
  EXPECT_EQ(read(), "a\r\nb\r\n");
  EXPECT_EQ(asked, 1);
  // A name the user chose for this run was confirmed by the save dialog already.
  ASSERT_TRUE(write_export(def, {path, false}, "c\r\n", decline));
  EXPECT_EQ(read(), "c\r\n");
  EXPECT_EQ(asked, 1);

  // A missing directory is not created; the write returns an error.
  EXPECT_FALSE(write_export(def, {dir / "missing/r.txt", false}, "x", decline));

  def.export_format = 1;
  def.export_file = "r.txt";
  def.set(link::kReportAlwaysPrompt, false);
  // With the always-prompt flag off, a name is needed only when a format is chosen and the file
  // name is empty; the next two checks change one condition at a time.
  EXPECT_FALSE(needs_export_name(def));
  def.export_file.clear();
  EXPECT_TRUE(needs_export_name(def));
  def.export_format = kExportNone;
  EXPECT_FALSE(needs_export_name(def));
}

}  // namespace
}  // namespace brivon::reports
