/*
 * Turns the records of an earlier job or a received fax into the file and recipient entries of a
 * schedule call, and makes a job plan where no dialog can be shown. For a resend, the whole job is
 * read over the link, then its files and destinations are mapped one by one. For a forward, the
 * received fax and the server's receive format together give one file entry. The mapping functions
 * send no requests themselves; the read functions do that and hand errors back as event errors.
 */
#include "brivon/scheduling/event_jobs.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "brivon/base/text.h"
#include "brivon/records/config.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/dialog_rules.h"
#include "brivon/scheduling/document_type.h"

namespace brivon::scheduling {

namespace {

constexpr size_t kMaxSubject = 39;  // FB_SET_JOB's subject field

// Takes off spaces and tabs at the end only; a string of nothing else comes back empty.
std::string trimmed_right(std::string_view s) {
  const size_t end = s.find_last_not_of(" \t");
  return std::string(end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1));
}

// The colon counts as a separator too, so "C:A.DCX" gives "A.DCX" just as "C:\FAX\A.DCX" does. A
// path without a separator is returned whole.
std::string_view file_name_part(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

// --- Re-schedule ---

FileEntry resend_file(const events::SendFile& f) {
  FileEntry e;
  e.path = f.server_name;
  e.title = f.title;
  e.type = f.document_type;
  if (f.scale == 2) e.flags |= kFileScale;
  if (f.delete_when_done != 0) e.flags |= kFileDeleteWhenDone;
  if (f.no_page_break != 0) e.flags |= kFileNoPageBreak;
  return e;
}

Recipient resend_recipient(const events::SendEvent& d, std::string_view subject) {
  Recipient r;
  r.fax_number = d.person.fax_number;
  // The space goes in even when one part is empty. destination_from() splits at the first space,
  // so a lone last name, sent as a space and the name, still lands in the last name.
  r.name = d.person.first_name + " " + d.person.last_name;
  r.company = d.person.company;
  r.subject = std::string(subject);
  r.billing = d.person.billing;
  return r;
}

// `only` narrows the destinations, not the files; without it every destination is taken.
ResendEntries resend_entries(const events::JobDetails& job, std::optional<u16> only) {
  ResendEntries out;
  out.job_id = job.job.job_id;
  for (const events::SendFile& f : job.files) {
    // The cover message text goes again through the cover page, not as a document.
    if (f.file == 0 && job.job.has_cover_text()) continue;
    out.files.push_back(resend_file(f));
    // One file with a resolution other than 0 makes the whole resend high resolution, since there
    // is one flag for all entries.
    out.high_resolution |= f.resolution != 0;
  }
  for (const events::SendEvent& d : job.destinations)
    if (!only || d.destination == *only) out.recipients.push_back(resend_recipient(d, job.job.subject));
  return out;
}

events::EventResult<ResendEntries> read_resend_entries(link::Link& link, u16 job_id, std::optional<u16> only) {
  auto job = events::read_whole_job(link, events::ReadBy::Id, job_id);
  if (!job) {
    // The open and the job read fail alike here; only a broken connection is told apart.
    return events::read_fault(job.error());
  }
  ResendEntries entries = resend_entries(*job, only);
  // An empty list is a fault only when one destination was asked for; a whole job is returned as
  // it is.
  if (only && entries.recipients.empty())
    return events::EventError{events::EventFault::Gone, 0, "scheduling: the job has no such destination"};
  return entries;
}

// --- Forward ---

std::optional<u32> receive_image_format(link::Link& link) {
  std::array<u8, link::sys_size(link::SYS_GET_CONFIG)> r{};
  if (link.sys_request(r, link::SYS_GET_CONFIG) != 0) return std::nullopt;
  // Only the low 16 bits count. No value means the server did not answer, which forward_file()
  // keeps apart from 0, its DCX case.
  return link::get(r, link::ConfigRec::receive_format) & 0xFFFF;
}

FileEntry forward_file(const events::ReceiveEvent& fax, std::optional<u32> receive_format) {
  FileEntry e;
  e.path = fax.image_file;
  const std::string sender = trimmed_right(fax.sender);
  const std::string name(file_name_part(fax.image_file));
  // Room for the format, both inserted strings and the NUL, so that the title is not cut.
  std::vector<char> title(std::strlen(kTextForwardedTitle) + sender.size() + name.size() + 1);
  std::snprintf(title.data(), title.size(), kTextForwardedTitle, sender.c_str(), name.c_str());
  e.title = std::string(title.data());
  e.flags = 0;
  if (receive_format) {
    e.type = *receive_format != 0 ? kTypeTiff : kTypeDcx;
  } else {
    // Taken as DCX, a TIFF image would be sent as the wrong kind: the name tells.
    const std::string lower = to_lower_ascii(name);
    e.type = lower.ends_with(".dcx") ? kTypeDcx : kTypeTiff;
  }
  return e;
}

events::EventResult<FileEntry> read_forward_entry(link::Link& link, u16 event_id) {
  auto fax = events::read_received_fax(link, event_id);
  if (!fax) return fax.error();
  // A receive format that cannot be read is no error here: forward_file() then goes by the name's
  // ending.
  return forward_file(*fax, receive_image_format(link));
}

// --- Without a screen ---

std::optional<JobPlan> UnattendedDialog::run(DialogContext& context) {
  // JobRun takes an empty plan as a cancelled dialog and discards the job.
  if (context.call == nullptr) return std::nullopt;
  const ScheduleCall& call = *context.call;
  JobPlan plan;
  // A record too short to reach the end of the user field leaves the sender empty instead of being
  // read past its end.
  if (context.user_record.size() >= link::UserRec::user.end())
    plan.parameters.sender = get_text(context.user_record, link::UserRec::user.at, link::UserRec::user.width);
  for (const Recipient& r : call.recipients) {
    if (plan.parameters.subject.empty()) plan.parameters.subject = utf8_prefix(r.subject, kMaxSubject);
    plan.destinations.push_back(destination_from(r));
  }
  // Without an options record the files go in high resolution; with one, its resolution decides.
  const bool high = !call.options || call.options->resolution != 0;
  const std::string font = call.options && call.options->font ? *call.options->font : std::string();
  for (const FileEntry& f : call.files)
    plan.files.push_back(new_dialog_file(f.path, f.title, f.type, false, f.flags, high, font).file);
  plan.parameters.scheduled_time = scheduled_time_;
  plan.parameters.priority = call.priority;
  return plan;
}

}  // namespace brivon::scheduling
