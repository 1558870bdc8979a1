// The fax monitor without its window: held and dropped files, hold mode, the busy flag, captured
// print jobs, the DDE job, and their release to the scheduler or the mail system. Every operation
// runs on the caller's (the window's) thread; what the user should be told collects as notices
// that the window takes after each event.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/dde/service.h"
#include "brivon/faxmonitor/monitor_settings.h"
#include "brivon/faxmonitor/strings.h"
#include "brivon/scheduling/schedule.h"

namespace brivon::faxmonitor {

struct HeldFile {
  std::string path;
  std::string title;      // the print job's document name; empty for a dropped file
  u16 type = 0;           // document type code
  bool captured = false;  // a spool file of the print monitor's (deleted after hand-over when the server is remote)
  bool operator==(const HeldFile&) const = default;
};

// Logs on and calls the scheduler (mode 1) on channels of its own, closed again before it returns.
class Scheduler {
 public:
  struct Request {
    std::vector<scheduling::FileEntry> files;
    std::vector<scheduling::Recipient> recipients;
    std::optional<scheduling::Options> options;
  };
  struct Report {
    bool scheduled = false;
    u16 job_id = 0;               // when scheduled
    std::vector<Notice> notices;  // the log on's failures
  };
  virtual ~Scheduler() = default;
  virtual Report send(const Request& request) = 0;
};

// The desktop's mail composer with the files attached.
class Mailer {
 public:
  virtual ~Mailer() = default;
  virtual bool send_documents(const std::vector<std::string>& paths) = 0;
};

// Prints a file through a print queue (the fax printer), so that it comes back as a captured job.
class PrintQueue {
 public:
  virtual ~PrintQueue() = default;
  virtual Status print(const FaxPrinter& printer, const std::string& path) = 0;
};

// The document type of a local file (kTypeUnsupported when the scheduler cannot send it).
using FileTyper = std::function<u16(const std::string& path)>;

class FaxMonitor {
 public:
  struct Parts {
    Scheduler* scheduler = nullptr;
    Mailer* mailer = nullptr;
    PrintQueue* printer = nullptr;
    FileTyper file_type;  // empty: scheduling::detect_document_type
    std::function<void(const std::string& path)> remove_file;  // empty: unlink
  };

  FaxMonitor(Parts parts, MonitorSettings settings);

  const MonitorSettings& settings() const { return settings_; }
  void set_settings(MonitorSettings settings) { settings_ = std::move(settings); }
  // Captured files are deleted once handed over only when the server is another computer.
  bool delete_after() const { return settings_.server_name != "."; }

  bool busy() const { return busy_; }
  bool hold() const { return hold_; }
  const std::vector<HeldFile>& held() const { return held_; }
  // "Brivon Fax Monitor", "Brivon Fax Monitor - Holding N Files" in hold mode, or "Waiting for
  // Application to Print" while a dropped file is printed through the fax printer.
  std::string window_title() const;

  // A print job the capture socket handed over (its spool file already checked).
  void on_capture(const std::string& spool_path, const std::string& document);
  // Files dropped on the window. Nothing happens while busy (the window refuses drops then). A
  // file the scheduler cannot send is printed through the fax printer, and the drop waits for the
  // captured job that replaces it (waiting_for_print()); the next capture is taken for it.
  void on_drop(const std::vector<std::string>& paths);
  bool waiting_for_print() const { return pending_drop_.has_value(); }
  // A command of the user (or a timeout) while waiting: the drop fails without a further message.
  void cancel_wait() { pending_drop_.reset(); }
  // No job came from the fax printer in time (the print queue could not convert the file): the
  // drop fails with message 12 for that file.
  void print_timed_out();
  // The job of the fax printer was deleted by the program that printed it (PORTCAP16 tells): a
  // drop waiting for it fails as on a timeout.
  void on_capture_cancelled() { print_timed_out(); }
  // The "&Hold Files" command (it ends a wait first).
  void toggle_hold();
  // The user restored the program from its icon: an empty Schedule Fax dialog, unless busy, files
  // are held or a drop waits.
  void open_schedule();
  // Hands every held file to the mail system or the scheduler, then empties the list.
  void release();

  dde::DdeService& dde() { return dde_; }
  // The job id of the last job the scheduler took (0: none yet).
  u16 last_job() const { return last_job_; }

  // What the user should be told since the last call.
  std::vector<Notice> take_notices();

 private:
  dde::DdeService::Sent send_dde_job(const dde::DdeJob& job, const HeldFile* captured);
  void schedule(Scheduler::Request request);
  void remove(const std::string& path);
  u16 type_of(const std::string& path) const;
  void note(int id, link::Icon icon, std::optional<std::string> argument = std::nullopt);
  // Goes on with a drop from its next path; holds or releases it once every file is in.
  void continue_drop();

  struct PendingDrop {
    std::vector<HeldFile> files;  // checked so far, the printed one last (replaced by its capture)
    std::vector<std::string> rest;
    bool printing = false;
  };
  std::optional<PendingDrop> pending_drop_;

  Parts parts_;
  MonitorSettings settings_;
  bool busy_ = false;
  bool hold_ = false;
  std::vector<HeldFile> held_;
  dde::DdeService dde_;
  std::vector<Notice> notices_;
  u16 last_job_ = 0;
};

// The scheduler's file entries of held files: a captured one with its title and flags 2 (delete
// when done), a dropped one without title and flags 0; type 0 (the scheduler detects it).
std::vector<scheduling::FileEntry> file_entries(const std::vector<HeldFile>& held);
// The DDE job as the scheduler's records: recipients without their keywords, the captured spool
// file first (title, flags 2, its type), then the attachments (no title, flags 0, their type); the
// options hold the cover page, the text font and the resolution.
Scheduler::Request dde_request(const dde::DdeJob& job, const HeldFile* captured, const FileTyper& type_of);

}  // namespace brivon::faxmonitor
