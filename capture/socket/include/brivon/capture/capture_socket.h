// The capture socket: how the print monitor's host (brivon-spoold) hands captured print jobs to the
// fax monitor of the job's own user.
//
// A local seqpacket socket of the host. Each message is one whole record:
//   host -> client, once, on connecting: kHelloSize bytes, u32 little-endian CaptureHello
//   host -> client, per job:             the 516-byte capture record (brivon/records/capture.h)
//   client -> host, per record:          kAckSize bytes, u32 little-endian CaptureAck
// The host serves only the user its peer credentials name, and one fax monitor per user; a job is
// handed only to the fax monitor of the job's own user. The client acknowledges each record once it
// has checked it; the hand-over counts as done only then (a record written into a socket nobody
// reads any more is not a hand-over). A client that goes away simply closes its end.
//
// Spool files live in the host's spool folder: <spool>/<uid>/, mode 0700 and owned by that user,
// holds the user's handed-over files (0600, owned by the user). The client accepts only paths
// inside its own folder, and opens them without following links (open_spool_file()).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/capture.h"

namespace brivon::capture {

inline constexpr size_t kHelloSize = 4;
inline constexpr size_t kAckSize = 4;

enum CaptureHello : u32 {
  kHelloServed = 0,  // this client now receives its user's jobs
  kHelloBusy = 1,    // another fax monitor of this user is connected; the host closes at once
};

enum CaptureAck : u32 {
  kAckTaken = 0,    // the client took the job and its file
  kAckRefused = 1,  // the record or its file failed the client's checks; the host keeps the job
};

// How long a hand-over waits for the fax monitor's acknowledgement.
inline constexpr std::chrono::milliseconds kHandOverTimeout{20'000};

// Where the host listens and keeps its files: $BRIVON_CAPTURE_SOCKET, else
// /run/brivon-spoold/capture; $BRIVON_SPOOL_DIR, else /var/spool/brivon-spoold.
std::string default_capture_socket();
std::string default_spool_dir();
// The user's folder of handed-over files: <spool>/<uid>.
std::string user_spool_dir(std::string_view spool_dir, uid_t uid);

// --- Client (the fax monitor) ---

enum class CaptureFailure {
  NoHost,        // no socket, or nobody accepts on it (detail: the socket path)
  UntrustedHost, // the process serving the socket runs as an account not trusted
  Busy,          // another fax monitor of this user is connected
  Disconnected,  // the host closed the connection (or it broke)
  BadRecord,     // a record or its spool file failed the checks; it was refused, the connection stays
  ShutDown,      // shutdown() was called
};

struct CaptureError {
  CaptureFailure kind = CaptureFailure::Disconnected;
  std::string detail;
};

struct CaptureClientOptions {
  std::string socket_path = default_capture_socket();
  std::string spool_dir = default_spool_dir();
  // Accounts the host may run as: root and this process's user.
  std::vector<uid_t> trusted_host_uids = {0, ::getuid()};
  // Whose files this client takes: the folder <spool>/<user> and the files' owner.
  uid_t user = ::getuid();
};

class CaptureClient {
 public:
  // Connects and waits for the host's hello. NoHost while the host is not running (a fax monitor
  // tries again later), Busy when another fax monitor of this user is served.
  static Result<std::unique_ptr<CaptureClient>, CaptureError> connect(CaptureClientOptions options = {});

  ~CaptureClient();
  CaptureClient(const CaptureClient&) = delete;
  CaptureClient& operator=(const CaptureClient&) = delete;

  // Blocks until the next job. The record is decoded and its spool file checked (inside the user's
  // folder, a regular file of the user's, reached without links); then it is acknowledged, taken or
  // refused. A refused record gives BadRecord and the connection stays usable; Disconnected when
  // the host goes away; ShutDown after shutdown().
  Result<CapturedJob, CaptureError> receive();

  // Readable when a record (or the host's close) waits, for event loops; receive() then does not block.
  int native_handle() const { return fd_; }
  // Wakes a receive() blocked in another thread; later ones give ShutDown. Callable from any thread.
  void shutdown();

 private:
  CaptureClient(int fd, int wake_read, int wake_write, CaptureClientOptions options);
  int fd_;
  int wake_read_;
  int wake_write_;
  CaptureClientOptions options_;
};

// Opens a spool file for reading: path must lie inside folder (no "..", no empty components) and
// every component below folder is opened without following links; the file must be a regular file
// owned by owner. A descriptor (O_CLOEXEC) or an error naming the path.
Result<int> open_spool_file(std::string_view folder, std::string_view path, uid_t owner);

// --- Server (the print monitor's host) ---

enum class HandOver {
  Done,       // the user's fax monitor acknowledged the record
  NoMonitor,  // no fax monitor of that user is connected
  Refused,    // the fax monitor refused the record
  TimedOut,   // no acknowledgement within the timeout; that client is disconnected
  Broken,     // the fax monitor went away during the hand-over
};

struct CaptureServerOptions {
  std::string socket_path = default_capture_socket();
  // Tests only: the user a connection is taken to come from, given the uid its credentials report,
  // so one test process can play the fax monitors of several users.
  std::function<uid_t(uid_t reported)> peer_uid_for_tests;
};

class CaptureServer {
 public:
  // Listens (socket mode 0666: every local user may connect; the credentials decide what each
  // gets) and serves on a thread of its own. A live socket at the path is an error, a stale one is
  // replaced.
  static Result<std::unique_ptr<CaptureServer>> start(CaptureServerOptions options = {});
  // Stops the thread, disconnects every client and removes the socket file.
  ~CaptureServer();
  CaptureServer(const CaptureServer&) = delete;
  CaptureServer& operator=(const CaptureServer&) = delete;

  bool connected(uid_t user) const;
  // Hands one job to the fax monitor of user and waits at most timeout for its acknowledgement.
  // Hand-overs are serialised; one that timed out is withdrawn.
  HandOver hand_over(uid_t user, const CapturedJob& job, std::chrono::milliseconds timeout = kHandOverTimeout);

  const std::string& socket_path() const;

 private:
  struct Impl;
  explicit CaptureServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivon::capture
