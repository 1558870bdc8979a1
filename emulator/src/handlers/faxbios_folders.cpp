// The send and receive folders: FB_OPEN/CLOSE_SEND_FOLDER, FB_READ_ENVELOPE, FB_READ_JOB,
// FB_READ_SEND_EVENT, FB_READ_SEND_FILE, FB_CANCEL_SEND_EVENT, FB_DELETE_JOBS,
// FB_OPEN/CLOSE_RECEIVE_FOLDER, FB_READ_RECEIVE_EVENT, FB_SET_RECEIVE_EVENT,
// FB_DELETE_RECEIVE_EVENTS.
//
// What a connection sees follows its account, whatever owner filter it sends: administrators
// every event, others their own jobs and faxes, and with "Route In-bound Faxes" the faxes not yet
// routed. A non-zero filter narrows that to one owner. An open folder lists the entries as they
// were at the open; reads by id see the current state. A job or fax that exists but is not the
// account's to see is refused (status 5), so a client can tell "not yours" from "gone".
#include <algorithm>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/atwork.h"
#include "brivon/records/events.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "same_machine.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

namespace ev = brivon::events;

// Counts on from the last handle given, so a handle just closed is not handed out again until the
// counter has gone round. 0 is passed over because open_folder puts 0 in the reply of a refused
// open, and numbers still open are passed over so that no folder is replaced.
u16 new_folder_handle(Connection& conn) {
  do {
    ++conn.last_folder_handle;
  } while (conn.last_folder_handle == 0 || conn.folders.contains(conn.last_folder_handle));
  return conn.last_folder_handle;
}

// Takes a snapshot: the ids of the entries the account sees are copied into the FolderHandle, and
// later reads by position index that list. Handle and count are zeroed first, so each refusal
// below leaves zeros in the reply.
u16 open_folder(FbCall& call, bool send) {
  using R = ev::FolderRec;
  Core& core = call.conn.core;
  auto r = call.record;
  const u32 filter = link::get(r, R::owner_filter);
  link::put(r, R::handle, 0);
  link::put(r, R::count, 0);
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  // Filter 0 means no narrowing. A router who wants the unrouted faxes has to send 0, since a
  // filter with the router's own id keeps only faxes already owned by that id.
  if (filter != 0 && filter != me->id && !is_admin(*me)) return kStatusAccessDenied;
  if (call.conn.folders.size() >= kMaxHandlesPerConnection) return kStatusLimit;
  FolderHandle h;
  h.send = send;
  if (send) {
    h.ids.reserve(core.jobs().order().size());
    // The sequence of order() becomes the positions the client uses. Each id in it must have its
    // entry in jobs(), because at() does not tolerate a missing one.
    for (const auto& [seq, id] : core.jobs().order()) {
      const state::Job& j = core.jobs().jobs().at(id);
      if (sees_job(*me, j) && (filter == 0 || j.owner == filter)) h.ids.push_back(id);
    }
  } else {
    h.ids.reserve(core.received().order().size());
    for (const auto& [seq, id] : core.received().order()) {
      const state::ReceivedFax& f = core.received().faxes().at(id);
      if (sees_fax(*me, f) && (filter == 0 || f.owner == filter)) h.ids.push_back(id);
    }
  }
  // The count field has 16 bits. With 70000 entries the first 65535 are kept; uncut, the count
  // would be reported as 4464.
  if (h.ids.size() > 0xFFFF) h.ids.resize(0xFFFF);
  const u16 handle = new_folder_handle(call.conn);
  link::put(r, R::handle, handle);
  link::put(r, R::count, u16(h.ids.size()));
  // The folder is stored only now, after the last check, so a refused open uses up neither a
  // handle number nor one of the connection's places.
  call.conn.folders[handle] = std::move(h);
  return kStatusOk;
}

u16 close_folder(FbCall& call, bool send) {
  std::lock_guard lock(call.conn.core.mu);
  auto it = call.conn.folders.find(link::get(call.record, ev::FolderRec::handle));
  // Send and receive folders share one table and one run of numbers, so the kind has to match as
  // well. A receive handle sent to the send close is a bad handle and stays open.
  if (it == call.conn.folders.end() || it->second.send != send) return kStatusBadHandle;
  call.conn.folders.erase(it);
  return kStatusOk;
}

// The account and the open folder of the handle at +12 (core.mu held).
u16 folder_of(FbCall& call, bool send, const state::Account** me, const FolderHandle** folder) {
  *me = call.conn.core.account_for(call.conn);
  // The account is looked up again on each request instead of being kept with the folder, so an
  // open handle gives nothing once the connection has no account.
  if (!*me) return kStatusNotLoggedOn;
  auto it = call.conn.folders.find(get_u16le(call.record, 12));
  if (it == call.conn.folders.end() || it->second.send != send) return kStatusBadHandle;
  *folder = &it->second;
  return kStatusOk;
}

// A job the account sees, named by position in the folder or by id (mode of +14, key at +16).
u16 job_of(FbCall& call, const state::Job** out) {
  // The filter at +8 is tested before sight of the job: a job of another owner than the one named
  // is "not found", even when the account could not have seen it. With filter 0 the same unseen
  // job is refused.
  const state::Account* me = nullptr;
  const FolderHandle* folder = nullptr;
  if (const u16 s = folder_of(call, true, &me, &folder); s != kStatusOk) return s;
  const u16 mode = get_u16le(call.record, 14);
  const u16 key = get_u16le(call.record, 16);
  const u32 filter = get_u32le(call.record, 8);
  u16 id = key;
  if (mode == ev::kEnvelopeByPosition) {
    // Positions start at 0 and are held against the snapshot: a folder opened with 3 jobs takes 0
    // to 2, and 3 is not found.
    if (key >= folder->ids.size()) return kStatusNotFound;
    id = folder->ids[key];
  } else if (mode != ev::kEnvelopeById) {
    return kStatusBadRequest;
  }
  // The snapshot holds ids, not jobs, so a job deleted since the open comes back as null here and
  // is reported as gone.
  const state::Job* j = call.conn.core.jobs().find(id);
  if (!j || (filter != 0 && j->owner != filter)) return kStatusNotFound;
  if (!sees_job(*me, *j)) return kStatusAccessDenied;
  *out = j;
  return kStatusOk;
}

// The job at +14 for the destination and file reads, cancel.
u16 job_by_id(FbCall& call, const state::Account** me, state::Job** out) {
  // The caller must hold an open send folder, but the job need not be in its list: one submitted
  // after the open can still be reached by id. There is no owner filter here.
  const FolderHandle* folder = nullptr;
  if (const u16 s = folder_of(call, true, me, &folder); s != kStatusOk) return s;
  state::Job* j = call.conn.core.jobs().find(get_u16le(call.record, 14));
  if (!j) return kStatusNotFound;
  if (!sees_job(**me, *j)) return kStatusAccessDenied;
  *out = j;
  return kStatusOk;
}

// The job at +14 for a cancel or a new time: both need "Cancel Pending Faxes".
u16 job_to_change(FbCall& call, state::Job** out) {
  const state::Account* me = nullptr;
  // On a missing right *out is already set, so callers must go by the status and not by the
  // pointer. A job the account cannot see is refused before the right is looked at.
  if (const u16 s = job_by_id(call, &me, out); s != kStatusOk) return s;
  return has_right(*me, link::kRightCancel) ? kStatusOk : kStatusAccessDenied;
}

// Reading and setting have their own mode constants, so the caller passes the one that means "by
// position". Every other mode is taken as an id, which is why both callers check the mode before
// they come here. me_out is for callers that go on to test rights.
u16 fax_of(FbCall& call, u16 mode_by_position, u16 mode, u16 key, state::ReceivedFax** out, const state::Account** me_out = nullptr) {
  const state::Account* me = nullptr;
  const FolderHandle* folder = nullptr;
  if (const u16 s = folder_of(call, false, &me, &folder); s != kStatusOk) return s;
  u16 id = key;
  if (mode == mode_by_position) {
    if (key >= folder->ids.size()) return kStatusNotFound;
    id = folder->ids[key];
  }
  state::ReceivedFax* f = call.conn.core.received().find(id);
  if (!f) return kStatusNotFound;
  if (!sees_fax(*me, *f)) return kStatusAccessDenied;
  *out = f;
  if (me_out) *me_out = me;
  return kStatusOk;
}

// The data block is a plain row of 16-bit little-endian ids. An odd last byte is dropped, so 5
// bytes give 2 ids, and an empty block gives an empty list, with which the delete calls succeed
// without doing anything.
std::vector<u16> block_ids(const FbCall& call) {
  std::vector<u16> ids(call.in_data.size() / 2);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = get_u16le(call.in_data, 2 * i);
  return ids;
}

}  // namespace

u16 fb_open_send_folder(FbCall& call) { return open_folder(call, true); }
u16 fb_close_send_folder(FbCall& call) { return close_folder(call, true); }
u16 fb_open_receive_folder(FbCall& call) { return open_folder(call, false); }
u16 fb_close_receive_folder(FbCall& call) { return close_folder(call, false); }

u16 fb_read_envelope(FbCall& call) {
  using R = ev::EnvelopeRec;
  std::lock_guard lock(call.conn.core.mu);
  const state::Job* j = nullptr;
  if (const u16 s = job_of(call, &j); s != kStatusOk) return s;
  // The reply goes into the same record as the request. That works because job_of has already
  // taken handle, mode, key and filter out of it.
  auto r = call.record;
  link::put(r, R::owner, j->owner);
  link::put(r, R::job_id, j->id);
  link::put(r, R::destinations, u16(j->destinations.size()));
  link::put(r, R::files, u16(j->files.size()));
  link::put(r, R::flags, j->flags);
  return kStatusOk;
}

u16 fb_read_job(FbCall& call) {
  using R = ev::JobRec;
  std::lock_guard lock(call.conn.core.mu);
  const state::Job* j = nullptr;
  if (const u16 s = job_of(call, &j); s != kStatusOk) return s;
  auto r = call.record;
  link::put(r, R::owner, j->owner);
  link::put(r, R::job_id, j->id);
  // This is the time as the client asked for it, so 0 stands for "at once". The real due time is
  // kept with each destination and is read through fb_read_send_event.
  link::put(r, R::scheduled, j->scheduled);
  // The parameters go back as one block starting at the priority field, the same bytes that
  // fb_set_job took in.
  std::copy(j->params.begin(), j->params.end(), r.begin() + R::priority.at);
  link::put(r, R::destinations, u16(j->destinations.size()));
  link::put(r, R::files, u16(j->files.size()));
  link::put(r, R::queue_value, j->queue_value);
  link::put(r, R::flags, j->flags);
  return kStatusOk;
}

u16 fb_read_send_event(FbCall& call) {
  using R = ev::SendEventRec;
  std::lock_guard lock(call.conn.core.mu);
  const state::Account* me = nullptr;
  state::Job* j = nullptr;
  if (const u16 s = job_by_id(call, &me, &j); s != kStatusOk) return s;
  // Destinations are numbered from 0 in the order they were added; a job with 2 of them takes 0
  // and 1.
  const u16 index = link::get(call.record, R::destination);
  if (index >= j->destinations.size()) return kStatusNotFound;
  const state::Destination& d = j->destinations[index];
  auto r = call.record;
  std::copy(d.person.begin(), d.person.end(), r.begin() + R::kPerson);
  put_raw_text(r, R::dialled.at, R::dialled.width, d.dialled);
  link::put(r, R::scheduled, d.scheduled);
  link::put(r, R::finished, d.finished);
  link::put(r, R::status, d.status);
  link::put(r, R::pages, d.pages);
  link::put(r, R::connect_seconds, d.connect_seconds);
  link::put(r, R::redials, d.redials);
  return kStatusOk;
}

u16 fb_read_send_file(FbCall& call) {
  using R = ev::SendFileRec;
  std::lock_guard lock(call.conn.core.mu);
  const state::Account* me = nullptr;
  state::Job* j = nullptr;
  if (const u16 s = job_by_id(call, &me, &j); s != kStatusOk) return s;
  const u16 index = link::get(call.record, R::file);
  if (index >= j->files.size()) return kStatusNotFound;
  const state::JobFile& f = j->files[index];
  auto r = call.record;
  std::copy(f.fields.begin(), f.fields.end(), r.begin() + R::document_type.at);
  // The field is unsigned, so a negative page count is shown as 0; cast directly, -1 would read as
  // 65535.
  link::put(r, R::shown_number, u16(std::max(f.pages, 0)));
  return kStatusOk;
}

u16 fb_cancel_send_event(FbCall& call) {
  using R = ev::CancelRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  state::Job* j = nullptr;
  if (const u16 s = job_to_change(call, &j); s != kStatusOk) return s;
  const u16 scope = link::get(call.record, R::scope);
  const u16 index = link::get(call.record, R::destination);
  // The id is kept by value because the loop below looks the job up again after each cancel
  // instead of trusting j.
  const u16 job_id = j->id;
  bool cancelled = false;
  if (scope == ev::kCancelOneDestination) {
    if (index >= j->destinations.size()) return kStatusNotFound;
    // Status 0 marks a destination with no result yet; with any other value there is nothing left
    // to cancel.
    if (j->destinations[index].status != 0) return kStatusNotPending;
    cancelled = core.lines().cancel(job_id, index);
  } else if (scope == ev::kCancelWholeJob) {
    // The number is taken once, and the job is found anew on each turn, so a job that goes away in
    // the middle just ends the work. For a job that stays, cancel must not shorten the destination
    // list, as d runs up to the old size.
    const size_t n = j->destinations.size();
    for (size_t d = 0; d < n; ++d) {
      const state::Job* now = core.jobs().find(job_id);
      if (now && now->destinations[d].status == 0) cancelled |= core.lines().cancel(job_id, u16(d));
    }
  } else {
    return kStatusBadRequest;
  }
  core.kick_lines();
  // One cancelled destination is enough for success: of three with one already sent, cancelling
  // either of the others gives OK. When all have finished, the answer is "not pending".
  return cancelled ? kStatusOk : kStatusNotPending;
}

// New time (0: now) for every waiting destination of a job; those already sent or being sent
// keep theirs. Needs the cancel right, as a change of plan of a queued job.
u16 fb_reschedule_job(FbCall& call) {
  using R = atwork::RescheduleRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  state::Job* j = nullptr;
  if (const u16 s = job_to_change(call, &j); s != kStatusOk) return s;
  // Only the form for the whole job is taken; a request naming a single destination is refused.
  if (link::get(call.record, R::destinations) != atwork::kAllDestinations) return kStatusBadRequest;
  const u32 time = link::get(call.record, R::time);
  // Destinations need a real time, while the job keeps the value as sent. With time 0 at clock
  // 5000 the destinations get 5000 and the job gets 0, the same split as in fb_submit_job.
  const u32 due = time ? time : core.clock().now_seconds();
  bool changed = false;
  for (size_t d = 0; d < j->destinations.size(); ++d) {
    if (j->destinations[d].status != 0 || core.lines().busy_with(j->id, u16(d))) continue;
    j->destinations[d].scheduled = due;
    changed = true;
  }
  // Leaving here keeps the job's own time as it was and saves nothing, as no destination was
  // touched.
  if (!changed) return kStatusNotPending;
  j->scheduled = time;
  if (auto ok = core.jobs().save(*j); !ok) return kStatusIoError;
  core.lines().requeue(*j);
  core.kick_lines();
  return kStatusOk;
}

u16 fb_delete_jobs(FbCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = nullptr;
  const FolderHandle* folder = nullptr;
  if (const u16 s = folder_of(call, true, &me, &folder); s != kStatusOk) return s;
  const std::vector<u16> ids = block_ids(call);
  // All or nothing: one job the account may not delete refuses the whole list. Ids already gone
  // are what the caller wanted anyway.
  for (u16 id : ids)
    if (const state::Job* j = core.jobs().find(id); j && !sees_job(*me, *j)) return kStatusAccessDenied;
  u16 status = kStatusOk;
  // Runs only once the whole list has passed. An id listed twice is harmless: the second time the
  // job is no longer found and is skipped.
  for (u16 id : ids) {
    state::Job* j = core.jobs().find(id);
    if (!j) continue;
    // A copy, because remove ends the life of the stored job and its file list is still needed for
    // the index and the clean-up.
    const state::Job job = *j;
    core.lines().forget_job(id);
    if (auto ok = core.jobs().remove(id); !ok) {
      core.log(ok.error().text());
      // A failure is remembered but does not stop the rest, so an I/O error can come back although
      // other jobs in the list were deleted.
      status = kStatusIoError;
      continue;
    }
    core.file_index().remove_job(job);
    // By now the job is out of both the store and the file index, so it cannot itself count as a
    // user of these files. Files may be shared with other jobs, hence the test for each one.
    for (const auto& f : job.files) core.remove_queue_file_if_unused(f.server_name());
  }
  core.kick_lines();
  return status;
}

u16 fb_read_receive_event(FbCall& call) {
  using R = ev::ReceiveEventRec;
  std::lock_guard lock(call.conn.core.mu);
  auto r = call.record;
  const u16 mode = link::get(r, R::mode);
  // Checked here because fax_of would treat an unknown mode as a read by id.
  if (mode != ev::kReceiveByPosition && mode != ev::kReceiveById) return kStatusBadRequest;
  state::ReceivedFax* f = nullptr;
  if (const u16 s = fax_of(call, ev::kReceiveByPosition, mode, link::get(r, R::key), &f); s != kStatusOk) return s;
  // The owner field is the filter on the way in and the fax's owner on the way out, so it must be
  // read before the line that overwrites it. Unlike job_of, sight of the fax is tested first and
  // the filter afterwards.
  const u32 filter = link::get(r, R::owner);
  if (filter != 0 && f->owner != filter) return kStatusNotFound;
  link::put(r, R::owner, f->owner);
  link::put(r, R::device, f->device);
  link::put(r, R::received, f->received);
  link::put(r, R::connect_seconds, f->connect_seconds);
  link::put(r, R::pages, f->pages);
  link::put(r, R::status, f->status);
  put_raw_text(r, R::sender.at, R::sender.width, f->sender);
  put_raw_text(r, R::image_file.at, R::image_file.width,
               call.conn.same_machine ? same_machine_name(call.conn.core, f->image_file, R::image_file.width)
                                      : f->image_file);
  put_raw_text(r, R::routing.at, R::routing.width, f->routing);
  link::put(r, R::event_id, f->id);
  link::put(r, R::flags, f->flags);
  return kStatusOk;
}

u16 fb_set_receive_event(FbCall& call) {
  using R = ev::SetReceiveEventRec;
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  auto r = call.record;
  const u16 mode = link::get(r, R::mode);
  if (mode != ev::kSetById && mode != ev::kSetByPosition) return kStatusBadRequest;
  state::ReceivedFax* f = nullptr;
  const state::Account* me = nullptr;
  if (const u16 s = fax_of(call, ev::kSetByPosition, mode, link::get(r, R::key), &f, &me); s != kStatusOk) return s;
  const u32 owner = link::get(r, R::owner);
  // Sending the present owner back skips this block, so an account that sees the fax can change
  // its flags without the routing right.
  if (owner != f->owner) {
    // Routing needs "Route In-bound Faxes": an administrator routes any fax, a router those nobody
    // has yet and their own.
    const bool may_route =
        is_admin(*me) || ((me->rights & link::kRightRoute) && (f->owner == 0 || f->owner == me->id));
    if (!may_route) return kStatusAccessDenied;
    // Owner 0 is let through without a lookup: it puts the fax back among those not yet routed.
    if (owner != 0 && !core.account(owner)) return kStatusBadRequest;
  }
  // The change is made on a copy and saved first; the fax in memory is replaced only after that,
  // so a failed save leaves it as it was.
  state::ReceivedFax next = *f;
  next.owner = owner;
  next.flags = link::get(r, R::flags);
  if (auto ok = core.received().save(next); !ok) {
    core.log(ok.error().text());
    return kStatusIoError;
  }
  *f = next;
  return kStatusOk;
}

u16 fb_delete_receive_events(FbCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  const state::Account* me = nullptr;
  const FolderHandle* folder = nullptr;
  if (const u16 s = folder_of(call, false, &me, &folder); s != kStatusOk) return s;
  if (!has_right(*me, link::kRightDelete)) return kStatusAccessDenied;
  // As in fb_delete_jobs, the list is checked in full before anything is removed, so one fax the
  // account may not see refuses all of it, while ids already gone are passed over.
  const std::vector<u16> ids = block_ids(call);
  for (u16 id : ids)
    if (const state::ReceivedFax* f = core.received().find(id); f && !sees_fax(*me, *f)) return kStatusAccessDenied;
  u16 status = kStatusOk;
  for (u16 id : ids) {
    state::ReceivedFax* f = core.received().find(id);
    if (!f) continue;
    // Copied before remove, since the index entry and the image file name are needed after the
    // stored fax is gone.
    const state::ReceivedFax fax = *f;
    if (auto ok = core.received().remove(id); !ok) {
      core.log(ok.error().text());
      status = kStatusIoError;
      continue;
    }
    core.file_index().remove_fax(fax);
    core.remove_queue_file_if_unused(fax.image_file);
  }
  return status;
}

}  // namespace brivon::emulator::handlers
