/*
 * Carries files from captures and drops to the scheduler or the mail composer. A capture answers a
 * waiting drop first, then goes with a pending DDE job, and otherwise joins held_ if its type is
 * supported; a drop joins held_ once all its files are ready. Outside hold mode the list is then
 * released at once. busy_ is set around these hand-overs, so that new drops and unrelated captures
 * arriving meanwhile are refused. Nothing is locked, so the state relies on all calls coming from
 * one thread.
 */
#include "brivon/faxmonitor/fax_monitor.h"

#include <unistd.h>

#include "brivon/scheduling/document_type.h"

namespace brivon::faxmonitor {

namespace {

// The scheduler takes at most 255 characters of a path or title.
constexpr size_t kMaxHeldText = 255;

std::string cut(const std::string& s) { return s.substr(0, kMaxHeldText); }

}  // namespace

std::vector<scheduling::FileEntry> file_entries(const std::vector<HeldFile>& held) {
  std::vector<scheduling::FileEntry> entries;
  for (const HeldFile& f : held) {
    std::optional<std::string> title;
    if (!f.title.empty()) title = f.title;
    entries.push_back({f.path, std::move(title), f.captured ? scheduling::kFileDeleteWhenDone : 0, 0});
  }
  return entries;
}

Scheduler::Request dde_request(const dde::DdeJob& job, const HeldFile* captured, const FileTyper& type_of) {
  Scheduler::Request r;
  // The recipient is filled by position, so the order here must match the fields of
  // scheduling::Recipient.
  for (const dde::RecipientRecord& d : job.recipients)
    r.recipients.push_back({d.fax_number, d.time, d.date, d.name, d.company, d.subject, d.billing});
  if (captured != nullptr) {
    scheduling::FileEntry e{captured->path, std::nullopt, scheduling::kFileDeleteWhenDone, captured->type};
    if (!captured->title.empty()) e.title = captured->title;
    r.files.push_back(std::move(e));
  }
  for (const std::string& a : job.attachments) r.files.push_back({a, std::nullopt, 0, type_of(a)});
  scheduling::Options o;
  o.cover_page = job.cover_page;
  if (!job.text_font.empty()) o.font = job.text_font;
  o.resolution = job.resolution;
  r.options = std::move(o);
  return r;
}

// Both callbacks given to dde_ hold this, so the object has to stay where it was built: in a copy
// or a moved object they would still call the old one. The parts are plain pointers and are not
// deleted here.
FaxMonitor::FaxMonitor(Parts parts, MonitorSettings settings)
    : parts_(std::move(parts)),
      settings_(std::move(settings)),
      dde_([this](const std::string& path) { return type_of(path) != scheduling::kTypeUnsupported; },
           [this](const dde::DdeJob& job) { return send_dde_job(job, nullptr); }) {}

std::string FaxMonitor::window_title() const {
  if (pending_drop_) return std::string(string_text(kStrWaitingForPrint));
  if (!hold_) return std::string(kProgramTitle);
  std::string holding(string_text(kStrHolding));
  // The text must contain %lu; without it find gives npos and replace throws. With 3 held files
  // "Holding %lu Files" becomes "Holding 3 Files".
  holding.replace(holding.find("%lu"), 3, std::to_string(held_.size()));
  return std::string(kProgramTitle) + " - " + holding;
}

u16 FaxMonitor::type_of(const std::string& path) const {
  if (parts_.file_type) return parts_.file_type(path);
  return scheduling::detect_document_type(path).type;
}

void FaxMonitor::remove(const std::string& path) {
  if (parts_.remove_file) parts_.remove_file(path);
  else ::unlink(path.c_str());
}

void FaxMonitor::note(int id, link::Icon icon, std::optional<std::string> argument) {
  notices_.push_back({id, std::move(argument), icon});
}

std::vector<Notice> FaxMonitor::take_notices() { return std::exchange(notices_, {}); }

void FaxMonitor::print_timed_out() {
  if (!pending_drop_ || !pending_drop_->printing) return;
  note(kStrNotIdentified, link::Icon::Warning, pending_drop_->files.back().path);
  pending_drop_.reset();
}

void FaxMonitor::open_schedule() {
  if (busy_ || !held_.empty() || pending_drop_) return;
  busy_ = true;
  schedule({});
  busy_ = false;
}

void FaxMonitor::on_capture(const std::string& spool_path, const std::string& document) {
  if (pending_drop_ && pending_drop_->printing) {
    // The job of the dropped file printed through the fax printer.
    HeldFile& printed = pending_drop_->files.back();
    const u16 type = type_of(spool_path);
    if (type == scheduling::kTypeUnsupported) {
      // The user knows the file by the path that was dropped, so the notice names that one and not
      // the spool file. The files checked before it are given up with the drop.
      note(kStrNotIdentified, link::Icon::Warning, printed.path);
      remove(spool_path);
      pending_drop_.reset();
      return;
    }
    printed = {cut(spool_path), cut(document), type, true};
    pending_drop_->printing = false;
    continue_drop();
    return;
  }
  if (busy_) {
    remove(spool_path);
    note(kStrBusy, link::Icon::Warning);
    return;
  }
  busy_ = true;
  HeldFile file{cut(spool_path), cut(document), type_of(spool_path), true};
  if (dde_.job().pending()) {
    const dde::DdeJob job = dde_.take_job();
    send_dde_job(job, &file);
    if (delete_after()) remove(file.path);
  } else if (file.type == scheduling::kTypeUnsupported) {
    note(kStrSpoolNotIdentified, link::Icon::Error);
    // Nobody else will ever take this spool file.
    remove(file.path);
  } else {
    held_.push_back(std::move(file));
    if (!hold_) release();
  }
  busy_ = false;
}

void FaxMonitor::on_drop(const std::vector<std::string>& paths) {
  if (busy_ || pending_drop_) return;
  pending_drop_ = PendingDrop{{}, paths, false};
  continue_drop();
}

// Each path leaves rest before it is handled, so a resumed drop goes on with the next one. For a,
// b, c with only b unsupported, a and b enter files and the loop returns with c in rest;
// on_capture overwrites b with the spool file, and the second pass adds c, so held_ receives a,
// the spool file and c.
void FaxMonitor::continue_drop() {
  PendingDrop& drop = *pending_drop_;
  while (!drop.rest.empty()) {
    const std::string path = cut(drop.rest.front());
    drop.rest.erase(drop.rest.begin());
    const u16 type = type_of(path);
    if (type != scheduling::kTypeUnsupported) {
      drop.files.push_back({path, {}, type, false});
      continue;
    }
    // A kind the scheduler cannot send goes through the fax printer: the print queue converts it
    // and its captured job takes the file's place.
    if (!settings_.printer) {
      note(kStrNoPrinter, link::Icon::Error);
      pending_drop_.reset();
      return;
    }
    if (parts_.printer == nullptr || !parts_.printer->print(*settings_.printer, path)) {
      note(kStrNotIdentified, link::Icon::Warning, path);
      pending_drop_.reset();
      return;
    }
    drop.files.push_back({path, {}, type, false});
    drop.printing = true;
    return;
  }
  // The files are moved out first, as drop refers into pending_drop_ and dangles after the reset.
  // Only a complete drop gets this far, so one that fails adds nothing to held_.
  std::vector<HeldFile> dropped = std::move(drop.files);
  pending_drop_.reset();
  held_.insert(held_.end(), dropped.begin(), dropped.end());
  if (!hold_ && !held_.empty()) {
    busy_ = true;
    release();
    busy_ = false;
  }
}

void FaxMonitor::toggle_hold() {
  // Ending the wait also discards the files of that drop already checked; a capture that still
  // comes from the printer is then treated like one that no drop waits for.
  cancel_wait();
  hold_ = !hold_;
  if (!hold_ && !held_.empty() && !busy_) {
    busy_ = true;
    release();
    busy_ = false;
  }
}

void FaxMonitor::release() {
  if (held_.empty()) return;
  std::vector<HeldFile> files = std::exchange(held_, {});
  if (settings_.mail_transport) {
    std::vector<std::string> paths;
    for (const HeldFile& f : files) paths.push_back(f.path);
    // A failed hand-over to the mail system is not reported.
    if (parts_.mailer != nullptr) (void)parts_.mailer->send_documents(paths);
  } else {
    schedule({file_entries(files), {}, std::nullopt});
  }
  // Dropped files are the user's own and stay; only spool files are removed.
  if (delete_after())
    for (const HeldFile& f : files)
      if (f.captured) remove(f.path);
}

void FaxMonitor::schedule(Scheduler::Request request) {
  if (parts_.scheduler == nullptr) return;
  Scheduler::Report report = parts_.scheduler->send(request);
  // An attempt that schedules nothing leaves the previous job id in place.
  if (report.scheduled) last_job_ = report.job_id;
  notices_.insert(notices_.end(), report.notices.begin(), report.notices.end());
}

dde::DdeService::Sent FaxMonitor::send_dde_job(const dde::DdeJob& job, const HeldFile* captured) {
  // SendNow waits while another fax operation runs; a captured job comes here already busy.
  if (busy_ && captured == nullptr) return dde::DdeService::Sent::Busy;
  // The former value is put back instead of false: when on_capture calls, busy_ must stay true
  // until that method has also dealt with its spool file.
  const bool was_busy = std::exchange(busy_, true);
  Scheduler::Report report;
  if (parts_.scheduler != nullptr) report = parts_.scheduler->send(dde_request(job, captured, [this](const std::string& p) { return type_of(p); }));
  notices_.insert(notices_.end(), report.notices.begin(), report.notices.end());
  if (report.scheduled) last_job_ = report.job_id;
  busy_ = was_busy;
  return report.scheduled ? dde::DdeService::Sent::Sent : dde::DdeService::Sent::Failed;
}

}  // namespace brivon::faxmonitor
