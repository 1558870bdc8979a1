// Field layouts of the report definition messages of the system channel (SYS_ENUM_REPORTS ..
// SYS_PUT_REPORT). Offsets count from the first byte of the record (system header included).
#pragma once

#include "brivon/records/catalogue.h"

namespace brivon::link {

struct ReportRec {  // SYS_CREATE_REPORT, SYS_GET_REPORT, SYS_PUT_REPORT
  static constexpr Field<u32> id{12};
  static constexpr Field<u32> flags{16};
  static constexpr Field<u32> export_format{20};
  static constexpr Field<u32> point_size{24};
  static constexpr Field<u32> sort{28};  // sort field number, kReportDescending for descending
  static constexpr size_t fields_at = 44;  // u32[32], report field numbers ended by 0
  static constexpr size_t field_slots = 32;
  static constexpr Text title{172, 80};
  static constexpr Text export_file{252, 80};
  static constexpr Text font{332, 48};
};
static_assert(ReportRec::font.end() <= sys_size(SYS_GET_REPORT));
static_assert(ReportRec::fields_at + 4 * ReportRec::field_slots == ReportRec::title.at);
static_assert(sys_size(SYS_GET_REPORT) == sys_size(SYS_PUT_REPORT) &&
              sys_size(SYS_GET_REPORT) == sys_size(SYS_CREATE_REPORT));

// SYS_ENUM_REPORTS: the ordinal at +12; the reply holds the definition four bytes on.
struct EnumReportsRec {
  static constexpr Field<u32> ordinal{12};
  static constexpr size_t definition_shift = 4;
};
static_assert(sys_size(SYS_ENUM_REPORTS) == sys_size(SYS_GET_REPORT) + EnumReportsRec::definition_shift);

struct DeleteReportRec {  // SYS_DELETE_REPORT
  static constexpr Field<u32> id{12};
};
static_assert(DeleteReportRec::id.end() <= sys_size(SYS_DELETE_REPORT));

inline constexpr u32 kReportShowCaptions = 0x1;
inline constexpr u32 kReportShowErrors = 0x2;
inline constexpr u32 kReportSubtotal = 0x4;
inline constexpr u32 kReportPageBreak = 0x8;
inline constexpr u32 kReportOverwrite = 0x20;
inline constexpr u32 kReportAlwaysPrompt = 0x40;
inline constexpr u32 kReportPrinter = 0x80;
inline constexpr u32 kReportDescending = 0x8000;
inline constexpr size_t kMaxReportFields = 15;
inline constexpr size_t kMaxReportTitle = 50;

}  // namespace brivon::link
