// The print monitor "Brivon Port" as C++: its ports, the spool file of each job, and the job's way
// on at its end (hand-over to the user's fax monitor, or scheduling it directly). portcap32's C
// exports (portcap.h) are thin shims over this; the host (brivon-spoold) drives them.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/capture/capture_socket.h"
#include "brivon/capture/spooler_registry.h"
#include "brivon/platform/channel.h"

namespace brivon::capture {

// A spool file path handed to the scheduler directly must be shorter than this.
inline constexpr size_t kMaxDirectSchedulePath = 80;

// A spooler call's failure: one of the codes above.
struct SpoolerError {
  u32 code = kErrorGenFailure;
};

// The fax number a job names: its fax-number option, else a title of the form "fax:NUMBER ..."
// (the rest is the document name). Empty when there is none.
struct JobRecipient {
  std::string fax_number;
  std::string document;  // the title without the "fax:NUMBER" part
};
JobRecipient recipient_of(std::string_view title, std::string_view fax_number_option);

// What the monitor takes from the spooler that hosts it.
struct MonitorHost {
  // The persistent port list lives in this settings file (the machine's registry stand-in).
  std::string registry_path;
  // Spool files: <spool_dir>/host (the host's own, 0700) and <spool_dir>/<uid> (each user's).
  std::string spool_dir;
  // The capture socket's server; null: no fax monitor can connect and every job is scheduled directly.
  CaptureServer* capture = nullptr;
  std::chrono::milliseconds hand_over_timeout = kHandOverTimeout;
  // This machine's name ("." stands for it when it is the port's server).
  std::string computer_name;
  // Opens the server pipes for direct scheduling.
  platform::Transport* transport = nullptr;
  // The server selection of AddPort: a server name ("\\NAME") or nothing chosen.
  std::function<std::optional<std::string>(void* owner)> choose_server;
  // The spooler's own port list (every monitor's), to tell whether a name is taken; nullopt when
  // the spooler cannot tell.
  std::function<std::optional<std::vector<std::string>>()> spooler_ports;
  // Removes the job from the spooler's queue (SetJob cancel) at its end.
  std::function<void(const std::string& printer, u32 job_id)> cancel_job;
  // PostScript to fax pages for direct scheduling: writes a G4 TIFF at tiff_path; unset keeps the
  // PostScript as it is (the server renders it).
  std::function<Status(const std::string& ps_path, const std::string& tiff_path)> render_postscript;
};

// The job's document information (StartDocPort), with what the host knows of its user.
struct DocumentInfo {
  std::string document_name;
  std::string user_name;  // the user the job runs for, as the server knows them
  uid_t user_uid = 0;     // that user's local account
  std::string fax_number;  // a recipient given with the job (may be empty)
};

// How a job ended (EndDocPort).
enum class JobOutcome { HandedOver, Scheduled, Failed };

class Monitor {
 public:
  // InitializeMonitor: reads the ports. Fails when the registry cannot be read or the spool folder
  // cannot be made.
  static Result<std::unique_ptr<Monitor>> initialize(MonitorHost host);
  ~Monitor();

  std::vector<std::string> ports() const;
  // EnumPorts level 1 in the caller's buffer: a u32 little-endian offset (from the buffer start) of
  // each name, the names packed at the end of the buffer, UTF-16LE with terminators. Sets needed; fails with
  // kErrorInsufficientBuffer when size is short, returns no entries for other levels.
  Result<u32, SpoolerError> enum_ports(u32 level, std::span<u8> buffer, u32& needed) const;

  // The port of that name, without regard to case; nullopt when there is none.
  std::optional<std::string> find_port(std::string_view name) const;
  // AddPort (the monitor name must be "Brivon Port", else kErrorInvalidParameter).
  Result<void, SpoolerError> add_port(void* owner, std::string_view monitor_name);
  // DeletePort: false when there is no such port.
  bool delete_port(std::string_view port);

  // One job on one port.
  class Job {
   public:
    ~Job();
    // WritePort: the bytes go to the spool file unchanged.
    Result<size_t, SpoolerError> write(std::span<const u8> bytes);
    // EndDocPort.
    JobOutcome end();
    const std::string& spool_path() const { return spool_path_; }

   private:
    friend class Monitor;
    Job(Monitor& m, std::string port, std::string printer, u32 job_id, DocumentInfo doc, int fd, std::string path);
    Monitor& monitor_;
    std::string port_;
    std::string printer_;
    u32 job_id_;
    DocumentInfo doc_;
    int fd_;
    std::string spool_path_;
    bool ended_ = false;
  };
  // StartDocPort: a new spool file (0600, in the host's spool folder) for the job.
  Result<std::unique_ptr<Job>, SpoolerError> start_job(std::string_view port, std::string printer, u32 job_id, DocumentInfo doc);

  // The two ways of EndDocPort, for tests.
  HandOver hand_over(const std::string& spool_path, const DocumentInfo& doc);
  bool schedule_directly(const std::string& spool_path, const DocumentInfo& doc, const std::string& port);

  const MonitorHost& host() const { return host_; }
  std::string host_spool_dir() const;

 private:
  explicit Monitor(MonitorHost host) : host_(std::move(host)) {}
  MonitorHost host_;
  mutable std::mutex mu_;  // the port list
  std::vector<std::string> ports_;
  std::mutex hand_over_mu_;  // one hand-over at a time
  std::mutex schedule_mu_;   // the scheduler is called from one thread at a time
};

}  // namespace brivon::capture
