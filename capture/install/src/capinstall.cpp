/*
 * Parses the arguments into a Request, then carries it out as a run of steps that each print one
 * line and go on after a failure. Registry and library paths left out of the arguments come from
 * the caller's InstallSurroundings. Installing registers the monitor, links the backend, adds the
 * port and creates the queue; removing takes the monitor, the queue, the port and the link away in
 * that order. Port changes go to the running host first and into the registry file only when no
 * answer comes back. The exit code depends on the failure flag that the steps share.
 */
#include "capinstall.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "brivon/base/command_line.h"
#include "brivon/base/text.h"
#include "brivon/capture/spool_host.h"
#include "brivon/capture/spooler_registry.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/settings.h"

namespace brivon::capture {
namespace {

constexpr std::string_view kUsage =
    "usage: capinstall\n"
    "           to install Brivon print monitor, or:\n"
    "       capinstall remove\n"
    "           to remove Brivon print monitor.\n";

// The order must match kOptions, because parse() takes the option number of each result for one of
// these values.
enum Option : size_t { kQueue, kQueueName, kBackendDir, kRegistry, kLibrary };
constexpr CommandLineOption kOptions[] = {
    {"queue", 0, true}, {"queue-name", 0, true}, {"backend-dir", 0, true}, {"registry", 0, true}, {"library", 0, true},
};

struct Request {
  bool remove = false;
  std::string server;  // --queue: the fax server, without backslashes
  std::string queue = "brivon-fax";
  std::string backend_dir;
  std::string registry;
  std::string library;
};

// The name becomes an argument of its own after lpadmin's -p or -x, so a leading '-' is refused:
// it could be read as an option. "fax_2" passes; "-x", "fax 2" and a name of 128 characters do
// not.
bool queue_name_ok(std::string_view name) {
  return !name.empty() && name.size() <= 127 && name.front() != '-' &&
         name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-") == std::string::npos;
}

std::optional<Request> parse(std::span<const std::string> args) {
  auto line = parse_command_line(kOptions, args);
  if (!line) return std::nullopt;
  Request r;
  if (!line->operands.empty()) {
    // Further arguments after "remove" are ignored, as they always were.
    if (!equals_ignore_case(line->operands[0], "remove")) return std::nullopt;
    r.remove = true;
  }
  for (const GivenOption& g : line->options) {
    switch (g.option) {
      case kQueue: {
        // "\\faxsrv" and "faxsrv" both give "faxsrv": rfind() from position 0 matches at the start
        // only, and substr(2) drops the two backslashes. add_port() and delete_port() put them
        // back.
        std::string server = g.value.rfind("\\\\", 0) == 0 ? g.value.substr(2) : g.value;
        if (server == "." || !platform::check_server_name(server)) return std::nullopt;
        r.server = std::move(server);
        break;
      }
      case kQueueName:
        if (!queue_name_ok(g.value)) return std::nullopt;
        r.queue = g.value;
        break;
      case kBackendDir: r.backend_dir = g.value; break;
      case kRegistry: r.registry = g.value; break;
      case kLibrary: r.library = g.value; break;
      default: break;
    }
  }
  return r;
}

// Each step prints one line: "NAME SUCCESS" or "failure: NAME (code)".
struct Steps {
  std::ostream& out;
  bool failed = false;
  void report(const char* name, bool ok, long code) {
    if (ok) {
      out << name << " SUCCESS\n";
    } else {
      out << "failure: " << name << " (" << code << ")\n";
      // Never reset, so a later success cannot hide this failure from the exit code.
      failed = true;
    }
  }
};

// The port through the running host, or straight into the registry when no host runs (the host
// reads it when it starts).
void add_port(Steps& steps, const Request& r, const InstallSurroundings& s) {
  const std::string server = "\\\\" + r.server;
  auto answer = send_port_request(s.job_socket, kAddPort, server);
  // Any answer from the host is final, a refusal included, and its value is printed as the code.
  // Only a request without an answer falls through to the registry.
  if (answer) return steps.report("AddPort", *answer == kJobDone, long(*answer));
  platform::FileSettingsStore registry(r.registry);
  const bool ok = registry.status() && registry.set(kPortsKey, port_name_for(server), std::string());
  steps.report("AddPort", ok, ok ? 0 : long(kErrorRegistryIo));
}

void delete_port(Steps& steps, const Request& r, const InstallSurroundings& s) {
  const std::string port = port_name_for("\\\\" + r.server);
  auto answer = send_port_request(s.job_socket, kRemovePort, port);
  if (answer) return steps.report("DeletePort", *answer == kJobDone, long(*answer));
  // Stored names are compared without regard to case and removed under their stored spelling, so
  // "\\FAXSRV\Brivon" is also found when "faxsrv" was asked for.
  auto names = registry_value_names(r.registry, kPortsKey);
  platform::FileSettingsStore registry(r.registry);
  bool found = false;
  if (names && registry.status())
    for (const auto& n : *names)
      if (equals_ignore_case(n, port)) found = registry.remove(kPortsKey, n).ok();
  steps.report("DeletePort", found, found ? 0 : long(kErrorFileNotFound));
}

void link_backend(Steps& steps, const Request& r, const InstallSurroundings& s, bool remove) {
  const std::string target = r.backend_dir + "/brivon";
  if (remove) {
    // A link that is already gone counts as removed, so the step can be repeated.
    const bool ok = ::unlink(target.c_str()) == 0 || errno == ENOENT;
    return steps.report("RemoveBackend", ok, ok ? 0 : long(errno));
  }
  ::unlink(target.c_str());
  // symlink() fails on an existing name, hence the unlink before it. That result is not looked at,
  // because an entry that could not be removed makes this call fail and be reported.
  const bool ok = ::symlink(s.backend.c_str(), target.c_str()) == 0;
  steps.report("LinkBackend", ok, ok ? 0 : long(errno));
}

void run_lpadmin(Steps& steps, const InstallSurroundings& s, const std::vector<std::string>& argv) {
  // Without a runner the status is -1, the same as for a program that cannot start.
  const int status = s.run ? s.run(argv) : -1;
  steps.report("lpadmin", status == 0, status);
}

}  // namespace

int run_capinstall(std::span<const std::string> args, std::ostream& out, const InstallSurroundings& s) {
  utsname system{};
  ::uname(&system);
  out << "\n" << system.sysname << " Version " << system.release << "\n\n";
  auto request = parse(args);
  if (!request) {
    out << kUsage;
    return kInstallUsage;
  }
  Request& r = *request;
  if (r.registry.empty()) r.registry = s.registry_path;
  if (r.library.empty()) r.library = s.library;
  Steps steps{out};
  if (!r.remove) {
    auto added = add_monitor(r.registry, kMonitorName, r.library);
    steps.report("AddMonitor", added.ok(), added ? 0 : long(added.error().code));
    if (!r.backend_dir.empty()) link_backend(steps, r, s, false);
    if (!r.server.empty()) {
      add_port(steps, r, s);
      // After -p, -E enables the queue and lets it accept jobs; before it, lpadmin would read -E
      // as a request for encryption. The backend takes the server from the URI given with -v.
      run_lpadmin(steps, s,
                  {"lpadmin", "-p", r.queue, "-E", "-v", "brivon://" + r.server, "-P", s.ppd, "-D", "Brivon Fax",
                   "-o", "printer-error-policy=abort-job"});
    }
  } else {
    auto removed = delete_monitor(r.registry, kMonitorName);
    steps.report("DeleteMonitor", removed.ok(), removed ? 0 : long(removed.error().code));
    if (!r.server.empty()) {
      // The queue goes before its port, so no queue is left printing to a port that was just
      // removed.
      run_lpadmin(steps, s, {"lpadmin", "-x", r.queue});
      delete_port(steps, r, s);
    }
    if (!r.backend_dir.empty()) link_backend(steps, r, s, true);
  }
  return steps.failed ? kInstallFailed : kInstallDone;
}

}  // namespace brivon::capture
