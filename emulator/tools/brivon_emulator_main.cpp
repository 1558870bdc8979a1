// brivon-emulator: runs the fax server emulator in the foreground until SIGTERM or SIGINT.
#include <signal.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/emulator/server.h"
#include "brivon/platform/pipe_path.h"

namespace {

constexpr std::string_view kUsage =
    "usage: brivon-emulator --data DIR [--root DIR] [--name NAME]... [--fault RULE]...\n"
    "                       [--devices N] [--speed N] [--fax-number NUMBER] [--station-id TEXT]\n"
    "                       [--seed-demo]\n"
    "\n"
    "Runs a fax server that answers the pipes \\\\NAME\\pipe\\brivon and \\\\NAME\\pipe\\faxbios.pip\n"
    "of every NAME (default \".\", this machine) until SIGTERM or SIGINT.\n"
    "\n"
    "  --data DIR    state and file area; a new folder needs BRIVON_ADMIN_PASSWORD, the\n"
    "                password of the account 'admin' made on first start\n"
    "  --root DIR    pipe root (default: $BRIVON_PIPE_ROOT, else the runtime folder)\n"
    "  --name NAME   a server name to answer under; may be given more than once\n"
    "  --fault RULE  MESSAGE:ACTION[,after=K]; MESSAGE is a name (SYS_LOGON) or sys.N / fb.N,\n"
    "                ACTION is status=N, drop or short; the first K matching requests pass\n"
    "  --devices N   simulated fax lines, 1 to 16 (default 2)\n"
    "  --speed N     the lines run N times faster than real faxes (default 8: a one-page fax\n"
    "                takes about two seconds)\n"
    "  --fax-number NUMBER\n"
    "                the server's own number (default 5550100): faxes sent to it arrive in its\n"
    "                receive folder; NUMBER#USER routes them to that account\n"
    "  --station-id TEXT\n"
    "                the CSI the lines send (default: the fax number)\n"
    "  --seed-demo   fill a new data folder with demonstration accounts, phone directories,\n"
    "                send jobs and received faxes; the accounts jsmith, mbrown and kdavis\n"
    "                (disabled) get the password in BRIVON_ADMIN_PASSWORD\n"
    "  --help        this text\n"
    "\n"
    "Exit status: 0 stopped cleanly, 1 could not start, 2 bad arguments.\n";

int usage_error(const std::string& what) {
  std::cerr << "brivon-emulator: " << what << "\n" << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brivon::emulator;
  EmulatorOptions options;
  options.pipe_root = brivon::platform::pipe_root();
  options.server_names.clear();
  bool seed = false;
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  auto number = [](const std::string& v, unsigned& out) {
    if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) return false;
    out = unsigned(std::stoul(v));
    return true;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--seed-demo") {
      seed = true;
      continue;
    }
    if (a != "--data" && a != "--root" && a != "--name" && a != "--fault" && a != "--devices" && a != "--speed" &&
        a != "--fax-number" && a != "--station-id")
      return usage_error("unknown argument " + std::string(a));
    if (i + 1 >= args.size()) return usage_error(std::string(a) + " needs a value");
    const std::string value(args[++i]);
    if (a == "--data") {
      options.data_dir = value;
    } else if (a == "--root") {
      options.pipe_root = value;
    } else if (a == "--name") {
      options.server_names.push_back(value);
    } else if (a == "--devices") {
      if (!number(value, options.devices)) return usage_error("--devices needs a number");
    } else if (a == "--speed") {
      if (!number(value, options.speed)) return usage_error("--speed needs a number");
    } else if (a == "--fax-number") {
      options.fax_number = value;
    } else if (a == "--station-id") {
      options.station_id = value;
    } else if (auto ok = options.faults.add(value); !ok) {
      return usage_error(ok.error().text());
    }
  }
  if (options.data_dir.empty()) return usage_error("--data is required");
  if (options.server_names.empty()) options.server_names.push_back(".");

  // The signals are taken by sigwait below; every thread started from here inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  EmulatorServer server(std::move(options));
  if (auto ok = server.start(); !ok) {
    std::cerr << "brivon-emulator: " << ok.error().text() << '\n';
    return 1;
  }
  if (seed) {
    if (auto ok = server.seed_demo(); !ok) {
      std::cerr << "brivon-emulator: " << ok.error().text() << '\n';
      server.stop();
      return 1;
    }
  }
  int sig = 0;
  sigwait(&stop_signals, &sig);
  server.stop();
  return 0;
}
