// Report definitions: what a report shows (fields in column order), how it sorts and subtotals,
// where it exports to; the record the server stores them in, and the fifteen report fields. No Qt.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/records/reports.h"

namespace brivon::reports {

// Report field numbers (1 to 15), in the order of the field table.
enum ReportField : u32 {
  kFieldScheduled = 1,
  kFieldActual,
  kFieldUser,
  kFieldStatus,
  kFieldConnect,
  kFieldBilling,
  kFieldPages,
  kFieldFiles,
  kFieldResolution,
  kFieldPriority,
  kFieldEventType,
  kFieldRecipient,
  kFieldFaxNumber,
  kFieldSubject,
  kFieldRedials,
};
inline constexpr u32 kFieldCount = 15;

struct FieldInfo {
  std::string_view name;     // "Scheduled Date and Time"
  std::string_view caption;  // "Schedule"
  size_t width;              // column width in characters
};
// The field of a number from 1 to kFieldCount.
const FieldInfo& field_info(u32 field);
bool is_report_field(u32 field);

// The "Sort By:" choices in list order, and their names.
inline constexpr std::array<u32, 6> kSortFields = {kFieldScheduled, kFieldActual, kFieldUser,
                                                   kFieldRecipient, kFieldBilling, kFieldConnect};
std::string_view sort_name(u32 field);  // empty for a field that is no sort choice
// Fields 1, 2 and 5 sort as numbers, the others as text without regard to case.
constexpr bool sorts_as_number(u32 field) { return field == kFieldScheduled || field == kFieldActual || field == kFieldConnect; }

// "No Export File", "Comma Delimited", "Comma Delimited w/Quotes", "Line Delimited", "Fixed Length".
inline constexpr u32 kExportNone = 0;
inline constexpr u32 kExportFormatCount = 5;
std::string_view export_format_name(u32 format);

struct ReportDefinition {
  u32 id = 0;
  u32 flags = link::kReportShowCaptions | link::kReportShowErrors | link::kReportSubtotal |
              link::kReportAlwaysPrompt | link::kReportPrinter;
  u32 export_format = kExportNone;
  u32 point_size = 10;
  u32 sort = kFieldScheduled;     // with link::kReportDescending for descending order
  std::vector<u32> fields;        // column order, at most link::kMaxReportFields
  std::string title;
  std::string export_file;
  std::string font;

  bool has(u32 flag) const { return (flags & flag) != 0; }
  void set(u32 flag, bool on) { flags = on ? flags | flag : flags & ~flag; }
  u32 sort_field() const { return sort & ~link::kReportDescending; }
  bool descending() const { return (sort & link::kReportDescending) != 0; }
  bool operator==(const ReportDefinition&) const = default;
};

// A report definition record (SYS_GET_REPORT size) from the definition; texts cut to their widths.
std::vector<u8> encode_definition(const ReportDefinition& def);
// The definition in a record laid out as ReportRec (pass the enumeration reply shifted by four).
// Unknown or repeated field numbers are dropped, the list ends at 0 or after fifteen fields; a
// sort field that is no sort choice becomes field 1, a point size outside 8 to 12 becomes 10.
ReportDefinition decode_definition(std::span<const u8> record);

// Why the settings sheet cannot be closed with this definition; nullopt when it can.
inline constexpr const char* kTextNoTitle = "A report cannot be created without a valid title.";
std::optional<std::string> definition_problem(const ReportDefinition& def);

}  // namespace brivon::reports
