// ScheduleFax as a C++ call: one send job from session open to session close on the caller's
// channels. The C entry (qplan.h) and the command-line client both come through here.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/directory/directory.h"
#include "brivon/link/link.h"
#include "brivon/platform/channel.h"
#include "brivon/scheduling/job.h"
#include "brivon/scheduling/times.h"

namespace brivon::scheduling {

inline constexpr u32 kModeNew = 0;
inline constexpr u32 kModeMonitor = 1;  // bit 0: the job comes from a monitor program
inline constexpr u32 kModeForward = 2;
inline constexpr u32 kModeResend = 4;   // always with the dialog

// File entry flags.
inline constexpr u32 kFileDispositionOne = 0x1;
inline constexpr u32 kFileDeleteWhenDone = 0x2;
inline constexpr u32 kFileNoPageBreak = 0x4;
inline constexpr u32 kFileScale = 0x8;

// The caller's records (UTF-8 texts).
struct Recipient {
  std::string fax_number;
  std::string time;  // "H:M"
  std::string date;  // "M/D/Y"
  std::string name;  // first name, a space, last name
  std::string company;
  std::string subject;
  std::string billing;
};

struct FileEntry {
  std::string path;
  std::optional<std::string> title;
  u32 flags = 0;  // kFile* bits
  u16 type = 0;   // 0 = not yet known
};

struct Options {
  std::optional<std::string> cover_page;  // not read by the scheduler
  std::optional<std::string> font;        // for text documents
  u32 resolution = 0;                     // 0 low, non-zero high
};

// What a call takes from its surroundings. Empty functions take the defaults: the wall clock
// (link::local_epoch_now) and this machine's host name.
struct Environment {
  std::function<u32()> now;
  std::function<std::string()> computer_name;
  // While a PDF document is turned into fax pages: its path, pages done, pages in all.
  std::function<void(const std::string& path, unsigned done, unsigned pages)> conversion_progress;
};

struct ScheduleCall {
  void* owner_window = nullptr;   // parent of the dialog and the message boxes
  void* status_window = nullptr;  // where the dialog shows its directory progress
  platform::Channel* faxbios = nullptr;  // the caller's open channels; both required
  platform::Channel* system = nullptr;
  u32 user_id = 0;
  // Requests the uploads send ahead of their replies: the caller's link's window (1: none).
  size_t pipeline_depth = 1;
  std::vector<FileEntry> files;
  std::vector<Recipient> recipients;
  std::optional<Options> options;  // required without the dialog
  u32 mode = kModeNew;
  // Only callers of this interface give one (the C entry never does). Above Normal needs
  // "Schedule w/Priority" or an administrator.
  std::optional<Priority> priority;
  // Only callers of this interface give them: the cover page of a job built without the dialog,
  // and the message text that goes with it (cover_message.h).
  std::optional<std::string> cover_page;
  std::optional<std::string> cover_message;
  Environment env;
};

struct Scheduled {
  u16 job_id = 0;
  u32 scheduled_time = 0;  // local epoch seconds, 0 = immediately
};

// Error::code of schedule_fax(). Error::detail names the file or the server's status.
enum ScheduleError : int {
  kErrArguments = 1,      // no channel, or no options record where the job needs one
  kErrSession = 2,        // FB_OPEN_SESSION refused
  kErrCreateJob = 3,      // FB_CREATE_JOB refused
  kErrAddDestination = 4,
  kErrUpload = 5,
  kErrAddFile = 6,
  kErrSetJob = 7,
  kErrSubmit = 8,
  kErrPriority = 9,       // a priority above Normal without the right
  kErrNoDialog = 10,      // the job needs the dialog and none is installed
  kErrCancelled = 11,     // the user cancelled the dialog
  kErrBadRecord = 12,     // a name that does not fit its wire field, a time past the range
  kErrConvert = 13,       // a PDF document that cannot be turned into fax pages (encrypted, damaged)
};

// True when the call builds its job without the dialog: files and recipients given, mode not resend.
bool runs_without_dialog(const ScheduleCall& call);

// One job: a session of its own, FB_CREATE_JOB, the session information, the user record, the
// default phone directory; then the job is built (without dialog, or through the installed dialog),
// submitted, or discarded. PDF documents (kTypePdf) are rendered into G4 TIFF files at each file's
// resolution before anything is sent, and those go to the server as TIFF (type 3). Every failure after the job was created discards it, except a refused
// FB_SUBMIT_JOB (message 58). The directory and the session are closed before it returns.
Result<Scheduled> schedule_fax(const ScheduleCall& call);

// --- Building blocks of the job without dialog ---

// A destination from a recipient entry: company (31 characters), the name split at its first
// space into first and last name (19 each; without a space it is the first name), fax number (36),
// billing code (21).
directory::Person destination_from(const Recipient& recipient);

struct EntryTimes {
  std::optional<TimeOfDay> time;      // the first valid time text among the recipients
  std::optional<CalendarDate> date;   // the first valid date text
};
EntryTimes times_from(std::span<const Recipient> recipients);

// The job the entries describe: destinations, files (type as given, font for text files from the
// options, "cour12.fnt" when none, resolution from the options; the entries' flags are not used),
// the first recipient subject (39 characters), the sender, and the scheduled time from start with
// the first valid time and date.
Result<JobPlan> job_from_entries(std::span<const Recipient> recipients, std::span<const FileEntry> files,
                                 const Options& options, u32 start, std::string_view sender);

// Priorities above Normal need kRightSchedulePriority or an administrator.
bool priority_allowed(std::optional<Priority> priority, u32 rights);

// --- The dialog ---

// What the Schedule Fax dialog works with during one call.
struct DialogContext {
  void* owner_window = nullptr;
  void* status_window = nullptr;
  link::Link* link = nullptr;  // the library's own session on the caller's channels
  u16 job_id = 0;
  u32 mode = 0;
  std::span<const u8> user_record;  // SYS_GET_USER as read (the directory-changed mark included)
  std::span<const u8> server_info;  // FB_GET_SERVER_INFO reply
  directory::Directory* directory = nullptr;  // the default directory; null when it could not be opened
  bool directory_writable = false;
  bool may_raise_priority = false;  // High and Urgent may be offered
  const ScheduleCall* call = nullptr;  // the caller's recipients, files and options
};

// The dialog a GUI module provides. run() returns the job the user confirmed, or none on Cancel.
class ScheduleDialog {
 public:
  virtual ~ScheduleDialog() = default;
  virtual std::optional<JobPlan> run(DialogContext& context) = 0;
};

// The process-wide dialog (null: none; jobs that need it are discarded with a message).
void set_schedule_dialog(ScheduleDialog* dialog);
ScheduleDialog* schedule_dialog();

}  // namespace brivon::scheduling
