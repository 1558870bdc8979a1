// brivon-spoold as a library: the long-lived host that loads the print monitors registered with
// it, serves the job socket (CUPS's backend hands jobs in, administration adds and removes ports)
// and drives each job through the monitor's StartDocPort, WritePort and EndDocPort.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/capture/job_socket.h"

namespace brivon::capture {

struct SpoolHostOptions {
  std::string job_socket = default_job_socket();
  std::string capture_socket;  // empty: the default of capture_socket.h
  std::string spool_dir;       // empty: the default of capture_socket.h
  std::string registry_path;   // empty: default_registry_path()
  std::string pipe_root;       // empty: the platform default
  std::string computer_name;   // empty: the host name
  // Who may use the job socket besides root, "lp" and the host's own account.
  std::vector<uid_t> trusted_uids;
};

class SpoolHost {
 public:
  // Loads the monitor "Brivon Port" from the registry (its "Driver" library) and initialises it,
  // then listens on the job socket. Fails when no monitor is registered or it does not load.
  static Result<std::unique_ptr<SpoolHost>> start(SpoolHostOptions options);
  // Stops serving, waits for running jobs and unloads the monitor.
  ~SpoolHost();
  SpoolHost(const SpoolHost&) = delete;
  SpoolHost& operator=(const SpoolHost&) = delete;

 private:
  struct Impl;
  explicit SpoolHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A job as the backend sends it: header, the bytes of file (or of standard input when fd is given),
// end; the host's reply. Errors are local failures (no host, a broken connection).
Result<u32> submit_job(const std::string& job_socket, const JobHeader& header, int fd);
// Administration: add the port of a server ("\\NAME"), remove a port; the host's reply.
Result<u32> send_port_request(const std::string& job_socket, u8 request, const std::string& name);

}  // namespace brivon::capture
