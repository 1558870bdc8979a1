/*
 * Translates report definitions to and from the fixed-size record the server exchanges, and holds
 * the tables of field, sort and export format names. Encoding writes the values as they stand;
 * decoding replaces an export format, point size or sort field outside the accepted choices and
 * filters the field list. The tables are read by position, so their order is part of the record's
 * meaning.
 */
#include "brivon/reports/definition.h"

#include <algorithm>

#include "brivon/base/text.h"

namespace brivon::reports {
namespace {

using link::ReportRec;

// Entry i describes field i + 1, so the order must follow ReportField. The widths are also the
// column lengths handed to the export layouts.
constexpr std::array<FieldInfo, kFieldCount> kFields{{
    {"Scheduled Date and Time", "Schedule", 19},
    {"Actual Date and Time", "Actual", 19},
    {"User Name", "User", 16},
    {"Status of Event", "Status", 12},
    {"Connect Time", "Connect", 8},
    {"Billing Data", "Billing", 24},
    {"Pages Sent", "Pages", 6},
    {"Files Sent", "Files", 6},
    {"Fax Resolution", "Res", 6},
    {"Priority", "Priority", 10},
    {"Event Type", "Type", 13},
    {"Recipient", "Recipient", 32},
    {"Fax Number", "Number", 28},
    {"Subject", "Subject", 40},
    {"Re-Dial Attempts", "Redials", 8},
}};

// Runs parallel to kSortFields, not to the field numbers: Recipient is field 12 but sits at index
// 3. A new sort choice needs an entry at the same place in both arrays.
constexpr std::array<std::string_view, kSortFields.size()> kSortNames = {
    "Schedule Date and Time", "Actual Date and Time", "User Name", "Recipient", "Billing Data", "Connect Time"};

constexpr std::array<std::string_view, kExportFormatCount> kExportFormats = {
    "No Export File", "Comma Delimited", "Comma Delimited w/Quotes", "Line Delimited", "Fixed Length"};

}  // namespace

bool is_report_field(u32 field) { return field >= 1 && field <= kFieldCount; }
// A number out of range gets the entry of field 1, so the reference is valid for any input.
const FieldInfo& field_info(u32 field) { return kFields[is_report_field(field) ? field - 1 : 0]; }

std::string_view sort_name(u32 field) {
  const auto it = std::find(kSortFields.begin(), kSortFields.end(), field);
  return it == kSortFields.end() ? std::string_view{} : kSortNames[size_t(it - kSortFields.begin())];
}

std::string_view export_format_name(u32 format) { return format < kExportFormatCount ? kExportFormats[format] : ""; }

std::vector<u8> encode_definition(const ReportDefinition& def) {
  std::vector<u8> r(link::sys_size(link::SYS_GET_REPORT), 0);
  put(r, ReportRec::id, def.id);
  put(r, ReportRec::flags, def.flags);
  put(r, ReportRec::export_format, def.export_format);
  put(r, ReportRec::point_size, def.point_size);
  put(r, ReportRec::sort, def.sort);
  // Further fields are dropped without an error. Unused slots keep the zero of the initial fill,
  // which decoding takes as the end of the list.
  const size_t n = std::min(def.fields.size(), link::kMaxReportFields);
  for (size_t i = 0; i < n; ++i) put_u32le(r, ReportRec::fields_at + 4 * i, def.fields[i]);
  put_text(r, ReportRec::title.at, ReportRec::title.width, def.title);
  put_text(r, ReportRec::export_file.at, ReportRec::export_file.width, def.export_file);
  put_text(r, ReportRec::font.at, ReportRec::font.width, def.font);
  return r;
}

ReportDefinition decode_definition(std::span<const u8> r) {
  ReportDefinition def;
  // A record too short to hold the last text yields the default definition, with id 0.
  if (r.size() < ReportRec::font.end()) return def;
  def.id = get(r, ReportRec::id);
  def.flags = get(r, ReportRec::flags);
  def.export_format = get(r, ReportRec::export_format);
  if (def.export_format >= kExportFormatCount) def.export_format = kExportNone;
  def.point_size = get(r, ReportRec::point_size);
  if (def.point_size < 8 || def.point_size > 12) def.point_size = 10;
  // Only the low byte and the descending bit survive. A stored 0x8007 gives field 7, which has no
  // sort name, so the next line makes it 0x8001 and the direction is kept.
  def.sort = get(r, ReportRec::sort) & (link::kReportDescending | 0xff);
  if (sort_name(def.sort_field()).empty()) def.sort = (def.sort & link::kReportDescending) | kFieldScheduled;
  // One limit bounds the slots read, the other the fields kept: a skipped number uses up a slot
  // but no place in the list.
  for (size_t i = 0; i < ReportRec::field_slots && def.fields.size() < link::kMaxReportFields; ++i) {
    const u32 f = get_u32le(r, ReportRec::fields_at + 4 * i);
    if (f == 0) break;
    if (is_report_field(f) && std::find(def.fields.begin(), def.fields.end(), f) == def.fields.end())
      def.fields.push_back(f);
  }
  def.title = get_text(r, ReportRec::title.at, ReportRec::title.width);
  def.export_file = get_text(r, ReportRec::export_file.at, ReportRec::export_file.width);
  def.font = get_text(r, ReportRec::font.at, ReportRec::font.width);
  return def;
}

std::optional<std::string> definition_problem(const ReportDefinition& def) {
  // all_of is true for an empty range, so an empty title is refused like one of blanks and tabs.
  if (std::all_of(def.title.begin(), def.title.end(), [](char c) { return c == ' ' || c == '\t'; }))
    return std::string(kTextNoTitle);
  return std::nullopt;
}

}  // namespace brivon::reports
