/*
 * Schedules a fax: opens a session, has the server create a job, fills it with destinations, files
 * and parameters, and submits it. The contents come either from the caller's own entries or from
 * the registered dialog; both ways yield a JobPlan and then share the same priority check, build
 * and submit steps. JobRun holds what one such call needs, above all the job id that the later job
 * requests carry. A failure while the job is planned or built discards it on the server. The free
 * functions at the end turn entries into a plan and are also usable without a link.
 */
#include "brivon/scheduling/schedule.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/directory/store.h"
#include "brivon/imaging/pdf_input.h"
#include "brivon/link/local_time.h"
#include "brivon/records/link.h"
#include "brivon/platform/temp_file.h"
#include "brivon/scheduling/cover_message.h"
#include "brivon/scheduling/dialog_rules.h"
#include "brivon/scheduling/dialog_server.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/records.h"
#include "brivon/scheduling/strings.h"

namespace brivon::scheduling {
namespace {

using link::Buttons;
using link::Icon;

// Text limits of a destination made from a recipient entry, in characters.
constexpr size_t kMaxCompany = 31;
// Applies to the first and the last name separately.
constexpr size_t kMaxNamePart = 19;
constexpr size_t kMaxBilling = 21;
constexpr size_t kMaxSubject = 39;

// Atomic, so the dialog can be replaced while another thread schedules. A call loads the pointer
// once and keeps to what it got; the object is not owned.
std::atomic<ScheduleDialog*> g_dialog{nullptr};

// Upper case hex without a prefix: 26 gives "1A". A 32-bit status has at most 8 digits, so the
// buffer is always large enough.
std::string status_text(u32 status) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", status);
  return text;
}

Error refused(int code, const char* message, u32 status) {
  return make_error(code, message, "status 0x" + status_text(status));
}

// The last byte is kept out of the call and stays 0, so even a cut name is terminated. On failure
// the name is empty.
std::string host_name() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0) return {};
  return name.data();
}

// One call of schedule_fax() once its session is open.
class JobRun {
 public:
  // Keeps references only: link and call must outlive the object.
  JobRun(link::Link& link, const ScheduleCall& call) : link_(link), call_(call) {}

  // The order matters: the job id is needed by every later job request, and the directory is
  // opened with the server info, user name and rights read before it.
  Result<Scheduled> run() {
    auto create = encode_create_job(call_.user_id, (call_.mode & kModeMonitor) ? kOriginMonitor : u16(0));
    if (const u16 status = link_.fax_request(create, link::FB_CREATE_JOB); status != 0) {
      show_message(kStrSchedulerNotOpened, kStrError, Buttons::Ok, Icon::Error);
      return refused(kErrCreateJob, "scheduling: the server refused a new job", status);
    }
    job_id_ = link::get(create, CreateJobRec::job_id);

    // The reply is kept whatever its status; a refused one counts as empty.
    if (link_.fax_request(server_info_, link::FB_GET_SERVER_INFO) != 0) server_info_.fill(0);
    read_user(user_);
    // When the server refused the user record this is 0, and a priority above Normal is then
    // turned down.
    rights_ = link::get(user_, link::UserRec::rights);
    open_directory();

    // The result is held back so that the directory is closed after a failure too, while the
    // session is still open.
    Result<Scheduled> result = build_and_submit();
    if (directory_) directory_->close();
    return result;
  }

 private:
  // SYS_GET_USER for the caller; a refused request leaves the record empty but for the id.
  void read_user(std::array<u8, link::sys_size(link::SYS_GET_USER)>& record) {
    // The record is both request and reply. It is cleared again after a refusal so that nothing of
    // a partial reply is taken for user data.
    record.fill(0);
    link::put(record, link::UserRec::user_id, call_.user_id);
    if (link_.sys_request(record, link::SYS_GET_USER) != 0) {
      record.fill(0);
      link::put(record, link::UserRec::user_id, call_.user_id);
    }
  }

  // Tries for update first, then read-only. If both fail, the user is warned and the job goes on
  // without a directory.
  void open_directory() {
    directory::DirSession session;
    session.directory_path = directory::directory_path_from_server_info(server_info_);
    session.user_name = get_text(user_, link::UserRec::user.at, link::UserRec::user.width);
    session.rights = rights_;
    session.default_base = directory::default_base_from_user_record(user_);
    if (auto d = directory::DirOpenDefault(link_, session, directory::kOpenUpdate)) {
      directory_.emplace(std::move(*d));
      directory_writable_ = true;
    } else if (auto r = directory::DirOpenDefault(link_, session, directory::kOpenReadOnly)) {
      directory_.emplace(std::move(*r));
    } else {
      show_message(kStrDirectoryNotOpened, kStrWarning, Buttons::Ok, Icon::Warning);
    }
  }

  // Each way to a plan must leave it complete, with priority, cover page and files, because the
  // steps after the branch no longer ask where it came from, except to decide how a refused
  // destination is handled.
  Result<Scheduled> build_and_submit() {
    std::optional<JobPlan> plan;
    bool interactive = false;
    if (runs_without_dialog(call_)) {
      std::array<u8, link::sys_size(link::SYS_GET_USER)> user{};
      read_user(user);
      const std::string sender = get_text(user, link::UserRec::user.at, link::UserRec::user.width);
      // The wall clock now, with its seconds: a time text replaces only hour and minute.
      const u32 start = call_.env.now ? call_.env.now() : link::local_epoch_now();
      // The options can be dereferenced without a test: schedule_fax() has turned away a call that
      // runs without the dialog and has none.
      auto built = job_from_entries(call_.recipients, call_.files, *call_.options, start, sender);
      if (!built) return discard(built.error());
      plan = std::move(*built);
      // A forwarded fax or a resent job names files already on the server: never uploaded again.
      mark_queued_files(*plan, call_.mode,
                        get_text(server_info_, link::ServerInfoRec::data_path.at, link::ServerInfoRec::data_path.width));
      // job_from_entries() sees only the entries and the options, so what stands in the call
      // itself is added here, before the priority check and build() read it.
      plan->parameters.priority = call_.priority;
      plan->parameters.cover_page = call_.cover_page.value_or("");
      plan->cover_message = call_.cover_message;
    } else {
      ScheduleDialog* dialog = schedule_dialog();
      if (dialog == nullptr) {
        show_message(kStrDialogUnavailable, kStrError, Buttons::Ok, Icon::Warning);
        return discard(make_error(kErrNoDialog, "scheduling: the Schedule Fax dialog is not available"));
      }
      // The context lends pointers to this run's link, directory and call. They end with the call,
      // so a dialog must not keep them.
      DialogContext context;
      context.owner_window = call_.owner_window;
      context.status_window = call_.status_window;
      context.link = &link_;
      context.job_id = job_id_;
      context.mode = call_.mode;
      context.user_record = user_;
      context.server_info = server_info_;
      context.directory = directory_ ? &*directory_ : nullptr;
      context.directory_writable = directory_writable_;
      // Urgent stands for every priority above Normal, as priority_allowed() gives them all the
      // same answer.
      context.may_raise_priority = priority_allowed(Priority::Urgent, rights_);
      context.call = &call_;
      plan = dialog->run(context);
      // No plan means the user cancelled. The job exists on the server by then and has to be
      // discarded.
      if (!plan) return discard(make_error(kErrCancelled, "scheduling: cancelled"));
      auto confirmed = dialog_job(std::move(*plan));
      if (!confirmed) return discard(confirmed.error());
      plan = std::move(*confirmed);
      interactive = true;
    }

    // Tests the dialog's plan as well: may_raise_priority only informs the dialog and does not
    // bind it.
    if (!priority_allowed(plan->parameters.priority, rights_)) {
      show_message(kStrPriorityNotAllowed, kStrError, Buttons::Ok, Icon::Warning);
      return discard(make_error(kErrPriority, "scheduling: priority above Normal needs \"Schedule w/Priority\""));
    }
    if (auto built = build(*plan, interactive); !built) return discard(built.error());

    auto submit = encode_submit_job(call_.user_id, job_id_);
    if (const u16 status = link_.fax_request(submit, link::FB_SUBMIT_JOB); status != 0) {
      show_message(kStrSubmitFailed, 0, Buttons::Ok, Icon::Warning, status_text(status));
      return refused(kErrSubmit, "scheduling: the server refused to submit the job", status);
    }
    return Scheduled{job_id_, plan->parameters.scheduled_time};
  }

  // Destinations, files and parameters, in that order. Without the dialog nobody would see a
  // failure, so every refusal ends the job; the dialog reports each refused destination and goes on.
  Status build(const JobPlan& plan, bool interactive) {
    for (const directory::Person& person : plan.destinations) {
      auto rec = encode_add_destination(job_id_, person);
      const u16 status = link_.fax_request(rec, link::FB_ADD_DESTINATION);
      if (status == 0) continue;
      if (!interactive) return refused(kErrAddDestination, "scheduling: the server refused a destination", status);
      show_message(kStrDestinationFailed, 0, Buttons::Ok, Icon::Warning, status_text(status));
    }
    // Every PDF is converted before the first upload: one that cannot be ends the job with
    // nothing uploaded.
    std::vector<ConvertedFile> converted;
    // The list also keeps the temporary TIFF files until build() returns, by which time they have
    // been uploaded. Files already on the server are left as they are, PDF or not.
    for (const JobFile& file : plan.files) {
      if (file.on_server || file.type != kTypePdf) continue;
      auto c = convert_pdf(file);
      if (!c) return c.error();
      converted.push_back(std::move(*c));
    }
    // The cover message goes first; with it the cover page name gets its "@".
    JobParameters parameters = plan.parameters;
    // A message without a cover page name is not sent. The change to the name is made in this
    // copy, which encode_set_job() gets below, so the message has to be added before that.
    if (plan.cover_message && !parameters.cover_page.empty()) {
      if (auto ok = add_cover_message(link_, job_id_, *plan.cover_message, cover_message_resolution(plan), parameters); !ok)
        return ok;
    }
    // Advances only for files that pass the same test as in the loop above. With a PDF, a text and
    // a PDF, converted[0] belongs to the first file and converted[1] to the third; if the two
    // tests differed, files would be mixed up or the list overrun.
    size_t next_converted = 0;
    for (const JobFile& given : plan.files) {
      JobFile file = given;
      if (!file.on_server && file.type == kTypePdf) file = converted[next_converted++].as_tiff;
      std::string server_name = file.on_server ? file.path : std::string();
      // The upload sets server_name and may do so even when it fails, so whatever was begun is
      // removed. The error names given.path, because file.path may be a temporary file the user
      // has never seen.
      if (!file.on_server && !link_.put_server_file(file.path, server_name)) {
        remove_upload(server_name);
        return make_error(kErrUpload, "scheduling: the document could not be sent to the server", given.path);
      }
      // An upload that no job names would stay in the server's queue folder.
      const auto drop_upload = [&] {
        // A file that was on the server before this call is not ours to delete.
        if (!file.on_server) remove_upload(server_name);
      };
      auto rec = encode_add_file(job_id_, file, server_name);
      if (!rec) {
        drop_upload();
        return make_error(kErrBadRecord, rec.error().message, rec.error().detail);
      }
      if (const u16 status = link_.fax_request(*rec, link::FB_ADD_FILE); status != 0) {
        // Only this file's upload is dropped; the job already names the earlier ones.
        drop_upload();
        return refused(kErrAddFile, "scheduling: the server refused a document", status);
      }
    }
    const std::string computer = call_.env.computer_name ? call_.env.computer_name() : host_name();
    // Takes the local parameters, not those of the plan: only these carry the changed cover page
    // name.
    auto set = encode_set_job(job_id_, parameters, computer);
    if (!set) return make_error(kErrBadRecord, set.error().message, set.error().detail);
    if (const u16 status = link_.fax_request(*set, link::FB_SET_JOB); status != 0)
      return refused(kErrSetJob, "scheduling: the server refused the job's parameters", status);
    return {};
  }

  // A PDF document as fax pages in a private temporary TIFF file, at the file's resolution.
  struct ConvertedFile {
    // Must live as long as as_tiff is in use, whose path points to this file.
    platform::TempFile tiff;
    JobFile as_tiff;
  };
  Result<ConvertedFile> convert_pdf(const JobFile& file) {
    auto tiff = platform::TempFile::create("brivon-pdf-", ".tif");
    if (!tiff) return make_error(kErrConvert, "scheduling: no room for the document's fax pages", tiff.error().text());
    imaging::pdf::RasterOptions options;
    options.fine = file.high_resolution;
    // The callback refers to `file` and this object, which is enough because it is needed only
    // during the conversion below. Without a hook in the call no progress is reported.
    if (call_.env.conversion_progress)
      options.progress = [&](unsigned done, unsigned pages) { call_.env.conversion_progress(file.path, done, pages); };
    if (auto pages = imaging::pdf::rasterise_pdf(file.path, tiff->path(), options); !pages)
      return make_error(kErrConvert, pages.error().message, file.path);
    ConvertedFile c{std::move(*tiff), file};
    // The path comes from the moved file in c; the local tiff has been moved from and must not be
    // asked. Title, font, resolution and the rest stay as in the PDF's entry.
    c.as_tiff.path = c.tiff.path();
    c.as_tiff.type = kTypeTiff;
    c.as_tiff.scale = false;  // the pages are 1728 pixels wide already
    return c;
  }

  // The confirmed dialog's job as the server takes it; its cover message goes with the files
  // (build()).
  Result<JobPlan> dialog_job(JobPlan plan) {
    const std::string data_path =
        get_text(server_info_, link::ServerInfoRec::data_path.at, link::ServerInfoRec::data_path.width);
    return dialog_submission(std::move(plan), call_.mode, data_path);
  }

  // FB_DELETE_FILE of a file this call uploaded (or began to); a server that keeps it is not
  // asked again. An empty name: the server never created one.
  void remove_upload(const std::string& server_name) {
    if (server_name.empty()) return;
    std::array<u8, link::fb_size(link::FB_DELETE_FILE)> rec{};
    if (!put_text(rec, directory::DeleteFileRec::path.at, directory::DeleteFileRec::path.width, server_name)) return;
    (void)link_.fax_request(rec, link::FB_DELETE_FILE);
  }

  // Hands the error back unchanged, so that callers can return it in one step. The status of the
  // discard request is ignored: the first failure is the one to report.
  Error discard(Error why) {
    auto rec = encode_discard_job(job_id_);
    link_.fax_request(rec, link::FB_DISCARD_JOB);
    return why;
  }

  link::Link& link_;
  const ScheduleCall& call_;
  u16 job_id_ = 0;
  std::array<u8, link::fb_size(link::FB_GET_SERVER_INFO)> server_info_{};
  std::array<u8, link::sys_size(link::SYS_GET_USER)> user_{};
  u32 rights_ = 0;
  // Empty until open_directory() succeeds, and empty for the whole run if it does not; the dialog
  // then gets a null pointer.
  std::optional<directory::Directory> directory_;
  // True only after an open for update; a read-only directory leaves it false.
  bool directory_writable_ = false;
};

}  // namespace

// A resend goes to the dialog even with files and recipients given, and so does a call that lacks
// either. schedule_fax() and JobRun both rely on this one test, the first to demand options and
// the second to use them.
bool runs_without_dialog(const ScheduleCall& call) {
  return !call.files.empty() && !call.recipients.empty() && call.mode != kModeResend;
}

// Bad arguments are refused before a session is opened, without a message on the screen. From the
// open on, each path that got a session also closes it.
Result<Scheduled> schedule_fax(const ScheduleCall& call) {
  if (call.faxbios == nullptr || call.system == nullptr)
    return make_error(kErrArguments, "scheduling: both channels are needed");
  // Without the dialog the options record gives the files' font and resolution.
  if (runs_without_dialog(call) && !call.options)
    return make_error(kErrArguments, "scheduling: an options record is needed with files and recipients");

  // The link takes the system channel first, the other way round from the C entries. Both have the
  // same type, so the compiler would not notice a swap.
  link::Link link(call.system, call.faxbios, call.user_id);
  link.set_pipeline_depth(call.pipeline_depth);
  if (const u16 status = link.open_session(); status != 0) {
    show_message(kStrSchedulerNotOpened, kStrError, Buttons::Ok, Icon::Error);
    return refused(kErrSession, "scheduling: the server refused a session", status);
  }
  // The JobRun is a temporary: it is gone, with its directory, before the session closes.
  Result<Scheduled> result = JobRun(link, call).run();
  link.close_session();
  return result;
}

// The name is split at its first space: "One Two Three" gives the first name "One" and the last
// name "Two Three". Without a space it all goes into the first name. Texts too long for their
// limit are cut, not refused.
directory::Person destination_from(const Recipient& recipient) {
  directory::Person p;
  p.company = utf8_prefix(recipient.company, kMaxCompany);
  const size_t space = recipient.name.find(' ');
  if (space == std::string::npos) {
    p.first_name = utf8_prefix(recipient.name, kMaxNamePart);
  } else {
    p.first_name = utf8_prefix(std::string_view(recipient.name).substr(0, space), kMaxNamePart);
    p.last_name = utf8_prefix(std::string_view(recipient.name).substr(space + 1), kMaxNamePart);
  }
  p.fax_number = utf8_prefix(recipient.fax_number, kMaxDestinationFaxNumber);
  p.billing = utf8_prefix(recipient.billing, kMaxBilling);
  return p;
}

// Time and date are looked for separately, each in the first recipient whose text can be read. If
// the first has only a date and the second both, the job gets the first one's date and the second
// one's time.
EntryTimes times_from(std::span<const Recipient> recipients) {
  EntryTimes t;
  for (const Recipient& r : recipients) {
    if (!t.time) t.time = parse_time_text(r.time);
    if (!t.date) t.date = parse_date_text(r.date);
  }
  return t;
}

// `start` is the moment that the recipients' time and date texts modify; a result that cannot be
// formed fails the whole plan.
Result<JobPlan> job_from_entries(std::span<const Recipient> recipients, std::span<const FileEntry> files,
                                 const Options& options, u32 start, std::string_view sender) {
  JobPlan plan;
  plan.parameters.sender = std::string(sender);
  for (const Recipient& r : recipients) {
    // A job has one subject, so the first recipient with a non-empty one supplies it: of "", "A"
    // and "B" it is "A".
    if (plan.parameters.subject.empty()) plan.parameters.subject = utf8_prefix(r.subject, kMaxSubject);
    plan.destinations.push_back(destination_from(r));
  }
  for (const FileEntry& entry : files) {
    JobFile f;
    f.path = entry.path;
    f.title = entry.title.value_or(std::string());
    f.type = entry.type;
    // The chosen font applies to text files only. Other types, and text without a choice, get the
    // default below, so no file leaves here without a font name.
    if (entry.type == kTypeText && options.font && !options.font->empty()) f.font = *options.font;
    if (f.font.empty()) f.font = kDefaultTextFont;
    f.high_resolution = options.resolution != 0;
    plan.files.push_back(std::move(f));
  }
  const EntryTimes t = times_from(recipients);
  auto when = scheduled_time(start, t.time, t.date);
  if (!when) return make_error(kErrBadRecord, when.error().message);
  plan.parameters.scheduled_time = *when;
  return plan;
}

// No priority counts as allowed, like Normal and below. Above that, either of the two rights is
// enough. The comparison relies on the enum's values rising with urgency.
bool priority_allowed(std::optional<Priority> priority, u32 rights) {
  if (!priority || *priority <= Priority::Normal) return true;
  return (rights & (link::kRightSchedulePriority | link::kRightAdministrator)) != 0;
}

void set_schedule_dialog(ScheduleDialog* dialog) { g_dialog.store(dialog); }
ScheduleDialog* schedule_dialog() { return g_dialog.load(); }

}  // namespace brivon::scheduling
