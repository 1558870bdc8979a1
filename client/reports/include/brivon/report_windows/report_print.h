// A report printed through the listing engine: the report's columns at their own widths, the
// rows in sorted order, subtotal and final lines in bold between them.
#pragma once

#include <ctime>
#include <optional>
#include <vector>

#include "brivon/reports/report.h"

class QPrinter;
class QWidget;

namespace brivon::report_windows {

enum class ReportPrint { Printed, NotStarted, Aborted };

// rows sorted already. started: the header's date and time (now when not given).
ReportPrint print_report(QPrinter& printer, const reports::ReportDefinition& def,
                         const std::vector<reports::ReportRow>& rows, QWidget* parent,
                         std::optional<std::tm> started = std::nullopt);

}  // namespace brivon::report_windows
