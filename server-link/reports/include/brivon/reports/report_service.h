// The report definitions on the server (SYS_ENUM/CREATE/DELETE/GET/PUT_REPORT) and the reading of
// the send folder of all users into report rows. Outcomes only; nothing here shows anything.
#pragma once

#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/events/folder_service.h"
#include "brivon/link/link.h"
#include "brivon/reports/report.h"

namespace brivon::reports {

template <typename T>
using Outcome = Result<T, link::LinkError>;

struct ReportEntry {
  u32 id = 0;
  std::string title;
};
// In server order.
Outcome<std::vector<ReportEntry>> list_reports(link::Link& link);
Outcome<ReportDefinition> read_report(link::Link& link, u32 id);
// The new report's id.
Outcome<u32> create_report(link::Link& link, const ReportDefinition& def);
link::LinkStatus put_report(link::Link& link, const ReportDefinition& def);
link::LinkStatus delete_report(link::Link& link, u32 id);
// The first report titled so (case ignored); nullopt when there is none.
Outcome<std::optional<ReportEntry>> find_report(link::Link& link, std::string_view title);

// The rows of a report from the send folder of all users, unsorted. Jobs, files and events that
// cannot be read are left out; a folder that cannot be opened or a broken connection is an error.
Result<std::vector<ReportRow>> collect_rows(link::Link& link, const ReportDefinition& def,
                                            events::ListProgress* progress = nullptr);

}  // namespace brivon::reports
