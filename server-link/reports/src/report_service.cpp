/*
 * Carries report definitions to and from the server and gathers report rows from its send folder.
 * Each request fills a record of the size its SYS number calls for, sends it and reads the reply
 * from the same buffer. collect_rows walks jobs, then each job's destinations, and hands what
 * is_reported accepts to make_row. Sorting is left to the caller.
 */
#include "brivon/reports/report_service.h"

#include "brivon/base/text.h"
#include "brivon/events/event_ops.h"
#include "brivon/records/admin.h"

namespace brivon::reports {
namespace {

using namespace link;

// A guard against a server whose enumeration never ends.
constexpr u32 kMaxListing = 1u << 16;

// encode_definition builds a record of SYS_GET_REPORT size; other requests may differ in length,
// so it is resized to that of the given request, with zeros in any added bytes.
std::vector<u8> record_for(const ReportDefinition& def, u32 id) {
  std::vector<u8> r = encode_definition(def);
  r.resize(sys_size(id), 0);
  return r;
}

// Failed reads of single entries leave them out; a broken connection ends the run.
bool broken(const Error& e) { return events::is_broken_connection(u32(e.code)); }

}  // namespace

Outcome<std::vector<ReportEntry>> list_reports(Link& link) {
  std::vector<ReportEntry> out;
  // Reaching the limit returns the entries read so far, without an error.
  for (u32 n = 0; n < kMaxListing; ++n) {
    // A fresh record each round keeps the previous reply out of the next request.
    std::vector<u8> r(sys_size(SYS_ENUM_REPORTS), 0);
    put(r, EnumReportsRec::ordinal, n);
    const u32 status = link.sys_request(r, SYS_ENUM_REPORTS);
    if (status != 0) {
      // The list ends at the first refusal; only a broken connection or a missing right is a fault.
      if (is_pipe_failure(status) || status == kStatusNoRight) {
        if (auto o = link.outcome(status, sys_name(SYS_ENUM_REPORTS)); !o) return o.error();
      }
      break;
    }
    // The reply holds the definition behind a few leading bytes; skipping them lines it up with
    // the offsets decode_definition expects.
    const ReportDefinition def =
        decode_definition(std::span<const u8>(r).subspan(EnumReportsRec::definition_shift));
    out.push_back({def.id, def.title});
  }
  return out;
}

Outcome<ReportDefinition> read_report(Link& link, u32 id) {
  std::vector<u8> r(sys_size(SYS_GET_REPORT), 0);
  put(r, ReportRec::id, id);
  if (auto o = link.outcome(link.sys_request(r, SYS_GET_REPORT), sys_name(SYS_GET_REPORT)); !o) return o.error();
  return decode_definition(r);
}

Outcome<u32> create_report(Link& link, const ReportDefinition& def) {
  std::vector<u8> r = record_for(def, SYS_CREATE_REPORT);
  // Clears any id the definition brought along, as when a report is copied. The server puts the
  // new one in the same field of the reply.
  put(r, ReportRec::id, 0);
  if (auto o = link.outcome(link.sys_request(r, SYS_CREATE_REPORT), sys_name(SYS_CREATE_REPORT)); !o)
    return o.error();
  return get(r, ReportRec::id);
}

LinkStatus put_report(Link& link, const ReportDefinition& def) {
  // The id in def goes along unchanged, so it must be that of a stored report.
  std::vector<u8> r = record_for(def, SYS_PUT_REPORT);
  return link.outcome(link.sys_request(r, SYS_PUT_REPORT), sys_name(SYS_PUT_REPORT));
}

LinkStatus delete_report(Link& link, u32 id) {
  std::vector<u8> r(sys_size(SYS_DELETE_REPORT), 0);
  put(r, DeleteReportRec::id, id);
  return link.outcome(link.sys_request(r, SYS_DELETE_REPORT), sys_name(SYS_DELETE_REPORT));
}

Outcome<std::optional<ReportEntry>> find_report(Link& link, std::string_view title) {
  auto list = list_reports(link);
  if (!list) return list.error();
  for (ReportEntry& e : *list)
    if (equals_ignore_case(e.title, title)) return std::optional<ReportEntry>(std::move(e));
  return std::optional<ReportEntry>();
}

Result<std::vector<ReportRow>> collect_rows(Link& link, const ReportDefinition& def, events::ListProgress* progress) {
  std::vector<ReportRow> rows;
  auto folder = events::SendFolder::open(link, 0);
  if (!folder) return folder.error();
  const u16 count = folder->count();
  if (progress) progress->opened(count);
  const bool show_errors = def.has(kReportShowErrors);
  // Remembers one owner, so neighbouring jobs of the same user cost one account read: owners 7, 7,
  // 9, 7 take three. The starting values fit owner 0, which has no name and is not looked up.
  u32 last_owner = 0;
  std::string last_user;
  for (u16 i = 0; i < count; ++i) {
    if (progress) progress->step(i, count);
    auto job = folder->read_job(events::ReadBy::Position, i);
    if (!job) {
      if (broken(job.error())) return job.error();
      continue;
    }
    // The resolution of a job whose first file cannot be read is shown as low.
    u32 resolution = 0;
    if (job->files > 0) {
      auto file = folder->read_send_file(job->job_id, 0);
      if (file) resolution = file->resolution;
      else if (broken(file.error())) return file.error();
    }
    if (job->owner != last_owner) {
      last_owner = job->owner;
      // Cleared before the lookup, so that a failed one leaves the name empty instead of passing
      // on the previous owner's.
      last_user.clear();
      if (job->owner != 0) {
        auto account = events::read_account(link, job->owner);
        if (account) last_user = account->user;
        else if (broken(account.error())) return account.error();
      }
    }
    for (u16 d = 0; d < job->destinations; ++d) {
      auto event = folder->read_send_event(job->job_id, d);
      if (!event) {
        if (broken(event.error())) return event.error();
        continue;
      }
      // Filtering by destination lets a job with one sent and one pending event still contribute
      // its sent row.
      if (!is_reported(event->status, show_errors)) continue;
      rows.push_back(make_row(*job, *event, last_user, resolution));
    }
  }
  return rows;
}

}  // namespace brivon::reports
