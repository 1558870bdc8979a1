/*
 * Turns the send folder on the fax server into the rows of the queue list and carries the buttons'
 * actions back to it. Listing walks the jobs by position and keeps at most one row per job;
 * expanding and collapsing then insert or erase destination lines in the same vector, so a row
 * index holds only until the next change. Actions name the job by the id stored in its row, not by
 * the position noted at listing. The link needs its user id set first, as open_queue_link does,
 * because opening the folder and rescheduling both use it.
 */
#include "brivon/mailpeek/mail_queue.h"

#include <array>
#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/directory/person.h"
#include "brivon/events/folders.h"
#include "brivon/link/local_time.h"
#include "brivon/records/atwork.h"
#include "brivon/records/events.h"
#include "brivon/records/link.h"

namespace brivon::mailpeek {

namespace ev = brivon::events;
using link::get;
using link::put;

namespace {

// Indexed by status code, so the order is fixed: 0 gives "Pending", 2 "Canceled" and 11 "Unknown".
constexpr std::string_view kStatusTexts[] = {"Pending",    "Done",     "Canceled",     "Line Error",
                                             "Local Error", "Fax Error", "Incompatible", "Not G3",
                                             "File Error", "Line Busy", "No Access",    "Unknown"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

std::string_view status_text(u16 status) { return kStatusTexts[status > 11 ? 11 : status]; }

// The fields after the first must keep the order of kStrHeading, since the queue window splits
// this text at the tabs to fill its columns.
std::string line_text(const QueueRow& row) {
  const link::LocalDate d = link::from_local_epoch(row.time);
  // Hour 23 becomes 11 with 'p', 12 stays 12 with 'p', and 9 stays 9 with 'a'.
  const int hour = d.hour > 12 ? d.hour - 12 : d.hour;
  // Holds only the short leading fields; recipient and subject are appended as strings, so their
  // length is not bound by this buffer.
  char head[64];
  std::snprintf(head, sizeof head, "~%d\t%02d-%s\t%02d:%02d%c\t", row.bitmap, d.day,
                std::string(kMonths[d.month - 1]).c_str(), hour, d.minute, d.hour < 12 ? 'a' : 'p');
  return head + std::string(status_text(row.status)) + "\t" + row.recipient + "\t" + row.subject;
}

namespace {

// The send folder of the user, open for one action and closed again whatever happens.
std::optional<ev::SendFolder> open_folder(link::Link& link) {
  auto f = ev::SendFolder::open(link, link.user_id());
  if (!f) return std::nullopt;
  return std::move(*f);
}

}  // namespace

// Starts from a copy of the job's row, so bitmap, flags, subject and counts carry over and only
// the destination's own fields are replaced. A caller that wants another kind of row must reset
// flags and bitmap itself, as expand does.
std::optional<QueueRow> MailQueue::read_destination(ev::SendFolder& folder, const QueueRow& job, u16 destination) {
  auto e = folder.read_send_event(job.job_id, destination);
  if (!e) return std::nullopt;
  QueueRow row = job;
  row.destination = destination;
  row.status = e->status;
  row.time = e->scheduled;
  row.recipient = directory::person_display_name(e->person, directory::NameOrder::FirstLast);
  return row;
}

bool MailQueue::list() {
  auto folder = open_folder(link_);
  if (!folder) return false;
  // Cleared only once the folder is open, which is what leaves the old rows in place on failure.
  rows_.clear();
  for (u16 pos = 0; pos < folder->count(); ++pos) {
    auto j = folder->read_job(ev::ReadBy::Position, pos);
    if (!j || ev::event_type(j->flags) != atwork::kEventTypeAtWork) continue;
    QueueRow job;
    job.position = pos;
    job.job_id = j->job_id;
    job.destinations = j->destinations;
    job.subject = j->subject;
    if (job.destinations > 1) {
      job.bitmap = kBitmapCollapsed;
      job.flags = kRowEnvelope;
    }
    // Destinations that cannot be read or are not to be shown are passed over. A job left with
    // none, or with a count of 0, gets no row.
    for (u16 d = 0; d < job.destinations; ++d) {
      auto row = read_destination(*folder, job, d);
      if (!row || !shown(row->status)) continue;
      rows_.push_back(*row);
      break;  // listed collapsed: the first destination shown stands for the job
    }
  }
  return true;
}

bool MailQueue::expand(size_t index) {
  // Masking both flags accepts only a collapsed envelope: 1 passes, while 5 (already expanded), 0
  // (single) and 2 (destination line) are refused.
  if (index >= rows_.size() || (rows_[index].flags & (kRowEnvelope | kRowExpanded)) != kRowEnvelope) return false;
  auto folder = open_folder(link_);
  if (!folder) return false;
  std::vector<QueueRow> lines;
  // Starts after the destination the envelope row itself shows. With 4 destinations and
  // destination 1 on the row, 2 and 3 are read.
  for (u16 d = rows_[index].destination + 1; d < rows_[index].destinations; ++d) {
    auto row = read_destination(*folder, rows_[index], d);
    if (!row || !shown(row->status)) continue;
    row->flags = kRowDestination;
    row->bitmap = kBitmapDestination;
    lines.push_back(*row);
  }
  if (!lines.empty()) lines.back().bitmap = kBitmapLastDestination;
  // The row is marked before the insert and even when no line was found, so collapse works on it
  // either way.
  rows_[index].flags |= kRowExpanded;
  rows_[index].bitmap = kBitmapExpanded;
  rows_.insert(rows_.begin() + long(index) + 1, lines.begin(), lines.end());
  return true;
}

// With an envelope at row 2 and its lines at 3 and 4 this gives 5. A row with no destination lines
// below it gives index + 1, so remove then erases just that row.
size_t MailQueue::envelope_end(size_t index) const {
  size_t end = index + 1;
  while (end < rows_.size() && (rows_[end].flags & kRowDestination)) ++end;
  return end;
}

bool MailQueue::collapse(size_t index) {
  if (index >= rows_.size() || !(rows_[index].flags & kRowExpanded)) return false;
  rows_.erase(rows_.begin() + long(index) + 1, rows_.begin() + long(envelope_end(index)));
  rows_[index].flags &= u8(~kRowExpanded);
  rows_[index].bitmap = kBitmapCollapsed;
  return true;
}

bool MailQueue::cancellable(size_t index) {
  if (index >= rows_.size()) return false;
  auto folder = open_folder(link_);
  if (!folder) return false;
  // The status in the row may be out of date, so it is read afresh. A destination that can no
  // longer be read counts as not cancellable.
  auto now = read_destination(*folder, rows_[index], rows_[index].destination);
  return now && now->status == ev::kStatusPending;
}

bool MailQueue::cancel(size_t index) {
  if (index >= rows_.size()) return false;
  auto folder = open_folder(link_);
  if (!folder || !folder->cancel(rows_[index].job_id, rows_[index].destination)) return false;
  // Only the local row is changed, and only after the server accepted; the folder is not listed
  // again.
  rows_[index].status = ev::kStatusCanceled;
  return true;
}

bool MailQueue::remove(size_t index) {
  if (!deletable(index)) return false;
  {
    auto folder = open_folder(link_);
    const u16 id = rows_[index].job_id;
    if (!folder || !folder->delete_jobs(std::span(&id, 1))) return false;
  }
  rows_.erase(rows_.begin() + long(index), rows_.begin() + long(envelope_end(index)));
  return true;
}

// Sends one request for the whole job, whichever of its rows was chosen. The rows keep their old
// times, so the caller lists again on success.
bool MailQueue::reschedule(size_t index, u32 time) {
  if (index >= rows_.size()) return false;
  auto folder = open_folder(link_);
  if (!folder) return false;
  std::array<u8, link::fb_size(link::FB_RESCHEDULE_JOB)> r{};
  put(r, link::kFbActingUser, link_.user_id());
  // The request carries the handle of the open folder, so folder has to live until the request
  // below has been sent.
  put(r, atwork::RescheduleRec::handle, folder->handle());
  put(r, atwork::RescheduleRec::job_id, rows_[index].job_id);
  put(r, atwork::RescheduleRec::destinations, atwork::kAllDestinations);
  put(r, atwork::RescheduleRec::time, time);
  put(r, atwork::RescheduleRec::marker, 1);
  return link_.fax_request(r, link::FB_RESCHEDULE_JOB) == 0;
}

}  // namespace brivon::mailpeek

namespace brivon::mailpeek {

Result<std::unique_ptr<link::Link>, StartFailure> open_queue_link(platform::Transport& transport, std::string_view server,
                                                                 std::string_view user) {
  auto l = std::make_unique<link::Link>(transport);
  if (!l->set_server_name(server.empty() ? "." : server)) return StartFailure::Unreachable;
  if (auto c = l->connect(); !c)
    return c.error().kind == link::LinkFailure::NoSession ? StartFailure::NoSession : StartFailure::Unreachable;
  std::array<u8, link::sys_size(link::SYS_FIND_USER)> find{};
  // The name must be shorter than the field, leaving at least one of the zero bytes of find behind
  // it: 15 characters fit in 16 bytes, 16 do not.
  const bool fits = !user.empty() && user.size() < link::FindUserRec::user.width;
  if (fits) put_raw_text(find, link::FindUserRec::user.at, link::FindUserRec::user.width, user);
  // A name that does not fit is never sent. The link is already connected here, so both refusals
  // disconnect it first.
  if (!fits || l->sys_request(find, link::SYS_FIND_USER) != 0) {
    l->disconnect();
    return StartFailure::NotAuthenticated;
  }
  // The reply arrives in the request's own record, from which the user id is taken.
  l->set_user_id(get(find, link::FindUserRec::user_id));
  return l;
}

}  // namespace brivon::mailpeek
