// Report definitions (SYS_ENUM/CREATE/DELETE/GET/PUT_REPORT): kept for accounts with the
// Reporting right (administrators hold every right), listed in report id order.
#include "brivon/records/admin.h"
#include "brivon/records/link.h"
#include "brivon/records/reports.h"
#include "handlers/admin_access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

using namespace link;

// Tells a connection without an account apart from an account lacking the right. It must run under
// core.mu, because the account pointer is used after the lookup.
u32 report_gate(Core& core, Connection& conn) {
  const state::Account* me = core.account_for(conn);
  if (!me) return kStatusNotLoggedOn;
  return has_right(*me, kRightReporting) ? u32(kStatusOk) : u32(kStatusAccessDenied);
}

// The three texts must be terminated, but only the title has to be filled in; an empty export file
// or font is accepted.
u32 report_problem(std::span<const u8> r) {
  for (const Text f : {ReportRec::title, ReportRec::export_file, ReportRec::font})
    if (!terminated(r, f)) return kStatusBadRequest;
  if (wire_text(r, ReportRec::title).empty()) return kStatusBadRequest;
  return kStatusOk;
}

// Keeps the record as sent except for its first 12 bytes, which are zeroed, and the id, which is
// taken from the argument and written after the fill.
state::Bytes stored_report(std::span<const u8> r, u32 id) {
  state::Bytes b(r.begin(), r.end());
  std::fill(b.begin(), b.begin() + 12, 0);
  put(b, ReportRec::id, id);
  return b;
}

}  // namespace

u32 sys_enum_reports(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = report_gate(core, call.conn); s != kStatusOk) return s;
  const u32 ordinal = get(r, EnumReportsRec::ordinal);
  const auto& reports = core.store().model().admin.reports;
  std::fill(r.begin() + 16, r.end(), 0);
  if (ordinal >= reports.size()) return kStatusNotFound;
  // A reference into the live model, valid only while the lock is held.
  const state::Bytes& stored = std::next(reports.begin(), long(ordinal))->second;
  // The reply lays out the definition definition_shift bytes further on than the stored record
  // does. With a shift of 4, say, stored byte 12 would land at 16, where the cleared area starts.
  // Both bounds are needed: the stored bytes may run out first, or the reply record may.
  for (size_t i = 12; i < stored.size() && i + EnumReportsRec::definition_shift < r.size(); ++i)
    r[i + EnumReportsRec::definition_shift] = stored[i];
  return kStatusOk;
}

u32 sys_create_report(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = report_gate(core, call.conn); s != kStatusOk) return s;
  if (const u32 s = report_problem(r); s != kStatusOk) return s;
  state::Model next = core.store().model();
  if (next.admin.reports.size() >= state::kMaxReports) return kStatusLimit;
  // Drawn from the copied model, so the raised counter is saved in the same commit as the report.
  const u32 id = next.admin.next_report_id++;
  next.admin.reports[id] = stored_report(r, id);
  if (const u32 s = commit(core, std::move(next)); s != kStatusOk) return s;
  // Written only after the commit, so that the caller does not learn an id that was never saved.
  put(r, ReportRec::id, id);
  return kStatusOk;
}

u32 sys_delete_report(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = report_gate(core, call.conn); s != kStatusOk) return s;
  state::Model next = core.store().model();
  // An unknown id ends here, before any commit.
  if (next.admin.reports.erase(get(call.record, DeleteReportRec::id)) == 0) return kStatusNotFound;
  return commit(core, std::move(next));
}

u32 sys_get_report(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = report_gate(core, call.conn); s != kStatusOk) return s;
  const auto& reports = core.store().model().admin.reports;
  const auto it = reports.find(get(r, ReportRec::id));
  if (it == reports.end()) return kStatusNotFound;
  // Reports hold no secret field, so unlike a gateway the body goes out unaltered.
  copy_body(it->second, r);
  return kStatusOk;
}

u32 sys_put_report(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = report_gate(core, call.conn); s != kStatusOk) return s;
  if (const u32 s = report_problem(r); s != kStatusOk) return s;
  state::Model next = core.store().model();
  const auto it = next.admin.reports.find(get(r, ReportRec::id));
  if (it == next.admin.reports.end()) return kStatusNotFound;
  // Replaces the whole definition; nothing of the old one is merged in. Using the map key as id
  // keeps the record and its key in step.
  it->second = stored_report(r, it->first);
  return commit(core, std::move(next));
}

}  // namespace brivon::emulator::handlers
