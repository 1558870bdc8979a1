// brivon-spoold: the host of the print monitor, in the foreground until SIGTERM or SIGINT; or one
// port request to the running host.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "brivon/base/command_line.h"
#include "brivon/capture/spool_host.h"

namespace {

using namespace brivon::capture;

// Printed to stdout for --help and to stderr after a bad argument. The defaults and exit statuses
// named here are promises to callers, so change them together with main.
constexpr std::string_view kUsage =
    "usage: brivon-spoold [--socket PATH] [--capture-socket PATH] [--spool DIR] [--registry FILE]\n"
    "                     [--root DIR] [--computer-name NAME] [--trust-uid UID]...\n"
    "       brivon-spoold [--socket PATH] --add-port \\\\SERVER | --delete-port \\\\SERVER\\Brivon\n"
    "\n"
    "Loads the print monitor \"Brivon Port\" registered by capinstall and hands every print job\n"
    "the CUPS backend \"brivon\" brings to the fax monitor of the job's user, or schedules it on\n"
    "the fax server of its port.\n"
    "\n"
    "  --socket PATH          the job socket (default: $BRIVON_JOB_SOCKET, else /run/brivon-spoold/jobs)\n"
    "  --capture-socket PATH  where fax monitors connect (default: $BRIVON_CAPTURE_SOCKET, else\n"
    "                         /run/brivon-spoold/capture)\n"
    "  --spool DIR            spool files (default: $BRIVON_SPOOL_DIR, else /var/spool/brivon-spoold)\n"
    "  --registry FILE        the monitor and port registry (default:\n"
    "                         $BRIVON_SPOOLD_STATE/registry.conf, else /var/lib/brivon-spoold/registry.conf)\n"
    "  --root DIR             pipe root of the fax servers (default: $BRIVON_PIPE_ROOT, else the runtime folder)\n"
    "  --computer-name NAME   this machine's name (default: the host name)\n"
    "  --trust-uid UID        one more account that may hand in jobs (root, lp and the host's own may)\n"
    "  --add-port \\\\SERVER    add the port of a fax server to the running host\n"
    "  --delete-port PORT     remove a port (\\\\SERVER\\Brivon) from the running host\n"
    "  -h, --help             this text\n"
    "\n"
    "Exit status: 0 stopped cleanly or the request was done, 1 could not start or the request\n"
    "failed, 2 bad arguments.\n";

// The enumerators follow the order of kOptions, because main switches on g.option with these
// values. A new option goes at the same place in both lists, or each later option would be taken
// for its neighbour.
enum Option : size_t { kHelp, kSocket, kCapture, kSpool, kRegistry, kRoot, kComputer, kTrust, kAdd, kDelete };
// The second field is the one-letter form, 0 where there is none; the last says whether the option
// takes a value.
constexpr brivon::CommandLineOption kOptions[] = {
    {"help", 'h', false},  {"socket", 0, true},        {"capture-socket", 0, true}, {"spool", 0, true},
    {"registry", 0, true}, {"root", 0, true},          {"computer-name", 0, true},  {"trust-uid", 0, true},
    {"add-port", 0, true}, {"delete-port", 0, true},
};

// Returns 2, the status for bad arguments, so that main can pass it straight on.
int usage_error(const std::string& what) {
  std::cerr << "brivon-spoold: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto line = brivon::parse_command_line(kOptions, args);
  if (!line) return usage_error(line.error().detail + ": " + line.error().message);
  if (!line->operands.empty()) return usage_error(line->operands[0] + ": unexpected argument");
  // Options on the command line overwrite single fields; whatever is not given keeps the value
  // SpoolHostOptions starts with. A path given twice keeps the last value, while --trust-uid adds
  // up.
  SpoolHostOptions o;
  // Stays empty when the process is to be the host. Of several port options only the last is sent.
  std::optional<std::pair<brivon::u8, std::string>> request;
  for (const brivon::GivenOption& g : line->options) {
    switch (g.option) {
      case kHelp: std::cout << kUsage; return 0;
      case kSocket: o.job_socket = g.value; break;
      case kCapture: o.capture_socket = g.value; break;
      case kSpool: o.spool_dir = g.value; break;
      case kRegistry: o.registry_path = g.value; break;
      case kRoot: o.pipe_root = g.value; break;
      case kComputer: o.computer_name = g.value; break;
      case kTrust:
        // stoul alone would accept a sign or leading blanks and throw on text. Digits only, at
        // most nine, keep the value within 999999999, which fits a 32-bit uid; a ten-digit uid is
        // refused.
        if (g.value.empty() || g.value.find_first_not_of("0123456789") != std::string::npos || g.value.size() > 9)
          return usage_error("--trust-uid needs a uid");
        o.trusted_uids.push_back(uid_t(std::stoul(g.value)));
        break;
      case kAdd: request = {kAddPort, g.value}; break;
      case kDelete: request = {kRemovePort, g.value}; break;
      default: break;
    }
  }
  // A port request needs only the job socket, so it ends here before any signal is blocked or host
  // started.
  if (request) {
    auto answer = send_port_request(o.job_socket, request->first, request->second);
    if (!answer) {
      std::cerr << "brivon-spoold: " << answer.error().text() << '\n';
      return 1;
    }
    // The host answered but did not do it: the reply code is turned into text, unlike the failure
    // above, where no reply came.
    if (*answer != kJobDone) {
      std::cerr << "brivon-spoold: " << request->second << ": " << job_reply_text(*answer) << '\n';
      return 1;
    }
    return 0;
  }

  // The signals are taken by sigwait below; every thread started from here inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Blocked before the host starts. Otherwise a signal could take its default action and end the
  // process without the reset below.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  auto host = SpoolHost::start(o);
  if (!host) {
    std::cerr << host.error().text() << '\n';
    return 1;
  }
  std::cerr << "brivon-spoold: serving " << o.job_socket << '\n';
  int signal = 0;
  // A signal that came during start is still pending and makes this return at once.
  sigwait(&stop_signals, &signal);
  // Destroys the host before main returns, so its shutdown is over when the process reports 0.
  host->reset();
  return 0;
}
