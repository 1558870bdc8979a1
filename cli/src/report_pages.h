// The lines of a report as the command line prints them, and the same lines as fax pages in a
// PDF file (the pages are pictures, made by the image library's text conversion; no Qt here).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/reports/report.h"

namespace brivon::cli {

// Body lines on one page below the page header: with the header, its blank line and the
// captions they fill a fine fax page of the default font.
inline constexpr size_t kReportPageLines = 85;

struct ReportText {
  std::string title;
  std::optional<std::string> captions;  // when the report shows captions
  std::vector<std::string> body;        // rows, subtotals and the blank lines around them
};
ReportText report_text(const reports::ReportDefinition& def, const std::vector<reports::ReportRow>& rows);

// The pages as text: on each a header line (title, stamp, "Page 001" at the right), a blank
// line, the captions (blank without them), then lines_per_page body lines, blank where the body
// has ended; a form feed ends every page but the last.
std::string report_page_text(const ReportText& report, const std::string& stamp, size_t lines_per_page);

// page_text as fine fax pages in a PDF file that appears whole or not at all; the page count.
Result<unsigned> write_text_pdf(const std::string& page_text, const std::string& path);

}  // namespace brivon::cli
