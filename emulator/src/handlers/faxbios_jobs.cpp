// Building and submitting send jobs: FB_CREATE_JOB, FB_ADD_DESTINATION, FB_ADD_FILE, FB_SET_JOB,
// FB_SUBMIT_JOB, FB_DISCARD_JOB.
//
// A job being built belongs to the connection (and session) that created it; it is stored only
// when submitted and is thrown away when its session or connection ends first. Its owner is the
// user at +8 of FB_CREATE_JOB: the connection's own account, or anyone when that account is an
// administrator. Scheduling needs "Schedule Events", a priority above Normal "Schedule
// w/Priority".
#include <algorithm>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/jobs.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "handlers/handlers.h"
#include "state/documents.h"

namespace brivon::emulator::handlers {
namespace {

namespace sc = brivon::scheduling;

constexpr size_t kMaxFilesPerJob = 1000;
constexpr size_t kMaxFileBytes = 64u << 20;  // larger documents are not read to count their pages

// Finds only jobs this connection is still building; a submitted job gives null. The pointer goes
// into the connection's table and is good until that entry is erased.
BuildingJob* building_job(Connection& conn, u16 id) {
  auto it = conn.building.find(id);
  return it == conn.building.end() ? nullptr : &it->second;
}

}  // namespace

u16 fb_create_job(FbCall& call) {
  using R = sc::CreateJobRec;
  Core& core = call.conn.core;
  auto r = call.record;
  const u32 owner_id = link::get(r, R::user_id);
  link::put(r, R::job_id, 0);
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  if (owner_id != me->id && !is_admin(*me)) return kStatusAccessDenied;
  const state::Account* owner = core.account(owner_id);
  if (!owner) return kStatusNotFound;
  // The right is asked of the owner, not of the caller: an administrator cannot create a job for a
  // user who may not schedule.
  if (!has_right(*owner, link::kRightSchedule)) return kStatusAccessDenied;
  if (call.conn.building.size() >= kMaxJobsPerConnection) return kStatusLimit;
  // Reserved after all the checks, so refused requests use up no id. 0 means none could be had.
  const u16 id = core.jobs().reserve_id();
  if (id == 0) return kStatusLimit;
  BuildingJob b;
  b.session = get_u16le(r, link::fb_header::kSession);
  b.job.id = id;
  b.job.owner = owner_id;
  b.job.flags = link::get(r, R::origin);
  call.conn.building[id] = std::move(b);
  link::put(r, R::job_id, id);
  return kStatusOk;
}

u16 fb_add_destination(FbCall& call) {
  using R = sc::AddDestinationRec;
  std::lock_guard lock(call.conn.core.mu);
  BuildingJob* b = building_job(call.conn, link::get(call.record, R::job_id));
  if (!b) return kStatusNotFound;
  // Keeps the count within the 16 bits that the folder reads report, and each index within the
  // 16-bit destination field.
  if (b->job.destinations.size() >= 0xFFFF) return kStatusLimit;
  state::Destination d;
  std::copy_n(call.record.begin() + R::kPerson, d.person.size(), d.person.begin());
  b->job.destinations.push_back(std::move(d));
  return kStatusOk;
}

u16 fb_add_file(FbCall& call) {
  using R = sc::AddFileRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  BuildingJob* b = building_job(call.conn, link::get(call.record, R::job_id));
  if (!b) return kStatusNotFound;
  if (b->job.files.size() >= kMaxFilesPerJob) return kStatusLimit;
  const u16 type = link::get(call.record, R::type);
  if (!state::known_document_type(type)) return kStatusBadRequest;
  auto path = state::parse_server_path(get_raw_text(call.record, R::name.at, R::name.width));
  if (!path) return u16(path.error().code);
  if (state::in_phone_folder(*path)) return kStatusAccessDenied;
  // What may be added depends on the job's owner, even when an administrator builds the job for
  // someone else.
  const state::Account* owner = core.account(b->job.owner);
  if (!owner) return kStatusNotFound;
  auto host = core.files().find_file(*path);
  if (!host) return kStatusNotFound;
  if (!may_add_file(core, *owner, state::FileIndex::key(*path))) return kStatusAccessDenied;

  state::JobFile f;
  std::copy_n(call.record.begin() + state::kFileFieldsAt, f.fields.size(), f.fields.begin());
  // The pages are counted now: the file does not change once it belongs to a job.
  auto bytes = state::read_file_if_exists(*host);
  if (bytes && bytes->has_value() && (*bytes)->size() <= kMaxFileBytes) {
    const auto* data = reinterpret_cast<const u8*>((*bytes)->data());
    // A file whose pages cannot be counted is still added, with the page number it started with.
    // Counts above 65535 are left out too, as fb_read_send_file reports 16 bits.
    if (auto pages = state::count_pages(type, std::span(data, (*bytes)->size())); pages && *pages <= 0xFFFF)
      f.pages = i32(*pages);
  }
  b->job.files.push_back(f);
  // No stored job names the file yet, so it is held for the job being built; fb_submit_job
  // releases it once the file index knows the job.
  core.hold_building_file(state::FileIndex::key(*path));
  return kStatusOk;
}

u16 fb_set_job(FbCall& call) {
  using R = sc::SetJobRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  BuildingJob* b = building_job(call.conn, link::get(call.record, R::job_id));
  if (!b) return kStatusNotFound;
  const auto params = call.record.subspan(state::kJobParamsAt, state::kJobParamsSize);
  if (!state::valid_priority_text(params)) return kStatusBadRequest;
  const state::Account* owner = core.account(b->job.owner);
  if (!owner) return kStatusNotFound;
  // The first byte is the priority digit: '2' and '3' need the owner's priority right, '0' and '1'
  // do not. The job is changed only after this, so a refused call keeps the earlier settings.
  if (params[0] > '1' && params[0] <= '3' && !has_right(*owner, link::kRightSchedulePriority))
    return kStatusAccessDenied;
  b->job.scheduled = link::get(call.record, R::scheduled_time);
  std::copy(params.begin(), params.end(), b->job.params.begin());
  return kStatusOk;
}

u16 fb_discard_job(FbCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const u16 id = link::get(call.record, sc::DiscardJobRec::job_id);
  auto it = call.conn.building.find(id);
  // An id that is already a submitted job is a bad request rather than "not found"; such a job is
  // removed through fb_delete_jobs.
  if (it == call.conn.building.end()) return core.jobs().find(id) ? kStatusBadRequest : kStatusNotFound;
  // Must come before the erase, as the job passed here lives inside the table entry.
  core.discard_job(it->second.job);
  call.conn.building.erase(it);
  return kStatusOk;
}

u16 fb_submit_job(FbCall& call) {
  using R = sc::SubmitJobRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  auto it = call.conn.building.find(link::get(call.record, R::job_id));
  if (it == call.conn.building.end()) return kStatusNotFound;
  state::Job& job = it->second.job;
  // The request has to name the job's owner, so an administrator submitting for user 12 sends 12
  // and not their own id.
  if (link::get(call.record, R::user_id) != job.owner) return kStatusAccessDenied;
  // A cover page alone is enough to send; without one the job needs at least one file.
  if (job.destinations.empty() || (job.files.empty() && job.cover_page().empty())) return kStatusJobIncomplete;
  job.submitted = core.clock().now_seconds();
  // With no time set, a job submitted at 5000 gets destinations due at 5000, while job.scheduled
  // stays 0.
  for (auto& d : job.destinations) d.scheduled = job.scheduled ? job.scheduled : job.submitted;
  // Taken by value because job refers into the entry that is erased before the id is used again.
  const u16 id = job.id;
  if (auto ok = core.jobs().submit(job); !ok) {
    core.log(ok.error().text());
    // A failed submit also ends the building job, so the client has to start again with
    // fb_create_job.
    core.discard_job(it->second.job);
    call.conn.building.erase(it);
    return kStatusIoError;
  }
  call.conn.building.erase(it);
  const state::Job& stored = *core.jobs().find(id);
  core.file_index().add_job(stored);
  // Released only after add_job, so the files pass from the hold to the index with no gap between.
  core.release_building_files(stored);
  core.lines().enqueue(stored);
  core.kick_lines();
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
