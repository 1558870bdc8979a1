// brivon-emulator: runs the fax server emulator in the foreground until SIGTERM or SIGINT.
#include <signal.h>

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/command_line.h"
#include "brivon/emulator/server.h"
#include "brivon/platform/pipe_path.h"

#ifndef BRIVON_VERSION
// Turns the command line into EmulatorOptions, runs one EmulatorServer with them and stays in the
// foreground until a stop signal arrives. Arguments are parsed in full first, then scanned for
// help, then for version, and only then applied, so a bad value ends the program before a server
// exists. The stop signals are blocked before the server is built, and main later collects one
// with sigwait and stops the server. Bad arguments exit with 2, a failed start or seeding with 1.
#define BRIVON_VERSION "0"
#endif

namespace {

// Printed to standard output for --help and to standard error after a bad argument. The defaults
// and ranges are written out by hand, so a change to one must be repeated here.
constexpr std::string_view kUsage =
    "usage: brivon-emulator --data DIR [--root DIR] [--name NAME]... [--fault RULE]...\n"
    "                       [--devices N] [--speed N] [--fax-number NUMBER] [--station-id TEXT]\n"
    "                       [--hash-memory MIB] [--hash-passes N] [--hashes-at-once N] [--seed-demo]\n"
    "                       [--trust-spooler UID]... [--forwarder-port PORT [--forwarder-token FILE]]\n"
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
    "  --hash-memory MIB, --hash-passes N\n"
    "                Argon2id cost of the password hashes made from now on (default 64 MiB,\n"
    "                2 passes); stored hashes keep the cost they were made with\n"
    "  --hashes-at-once N\n"
    "                password hashes and checks that run together, 1 to 64 (default 2);\n"
    "                further logons wait their turn\n"
    "  --trust-spooler UID\n"
    "                a local account (the print monitor's host) whose programs may act for any\n"
    "                user they name with SYS_FIND_USER, without a logon; may be given more than once\n"
    "  --seed-demo   fill a new data folder with demonstration accounts, phone directories,\n"
    "                send jobs and received faxes; the accounts jsmith, mbrown and kdavis\n"
    "                (disabled) get the password in BRIVON_ADMIN_PASSWORD\n"
    "  --forwarder-port PORT\n"
    "                also take pipes from a forwarder (an SMB server in front of this one) on\n"
    "                127.0.0.1:PORT (0: a free port, logged); only loopback is ever listened on\n"
    "  --forwarder-token FILE\n"
    "                where each start writes the secret the forwarder must send (mode 0600;\n"
    "                default DATA/forwarder.token)\n"
    "  -h, --help    this text             -V, --version  the version\n"
    "\n"
    "Long options may be abbreviated while unambiguous (--seed); \"--\" ends the options.\n"
    "\n"
    "Exit status: 0 stopped cleanly, 1 could not start, 2 bad arguments.\n";

// Returns the exit status so that main can report and leave in one statement.
int usage_error(const std::string& what) {
  std::cerr << "brivon-emulator: " << what << "\n" << kUsage;
  return 2;
}

// The values are positions in kOptions, so both lists must keep the same order: kName is 5, and
// entry 5 there is "name". An entry inserted in one list alone would shift the meaning of those
// after it.
enum Option : size_t {
  kHelp, kVersion, kSeedDemo, kData, kRoot, kName, kFault, kDevices, kSpeed, kFaxNumber, kStationId,
  kHashMemory, kHashPasses, kHashesAtOnce, kTrustSpooler, kForwarderPort, kForwarderToken,
};
// Each entry gives the long name, the short letter or 0 for none, and whether a value follows.
constexpr brivon::CommandLineOption kOptions[] = {
    {"help", 'h', false}, {"version", 'V', false}, {"seed-demo", 0, false}, {"data", 0, true},
    {"root", 0, true},    {"name", 0, true},       {"fault", 0, true},      {"devices", 0, true},
    {"speed", 0, true},   {"fax-number", 0, true}, {"station-id", 0, true},
    {"hash-memory", 0, true}, {"hash-passes", 0, true}, {"hashes-at-once", 0, true},
    {"trust-spooler", 0, true}, {"forwarder-port", 0, true}, {"forwarder-token", 0, true},
};

// Accepts one to six decimal digits and nothing else, so signs and spaces are refused. The length
// limit keeps the value at 999999 or less, which means stoul cannot overflow or throw. On failure
// out keeps its old value.
bool number(const std::string& v, unsigned& out) {
  if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos) return false;
  out = unsigned(std::stoul(v));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace brivon::emulator;
  EmulatorOptions options;
  options.pipe_root = brivon::platform::pipe_root();
  // Cleared so that the list holds just the names given with --name; "." is added after parsing if
  // there were none.
  options.server_names.clear();
  bool seed = false;
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto line = brivon::parse_command_line(kOptions, args);
  if (!line) return usage_error(std::string(line.error().detail) + ": " + line.error().message);
  // A separate pass lets help win over its neighbours: "--speed x --help" prints the usage and
  // exits with 0 although x is no number. An error from the parser itself still comes first.
  for (const brivon::GivenOption& g : line->options) {
    if (g.option == kHelp) {
      std::cout << kUsage;
      return 0;
    }
  }
  // Runs after the help pass, so help is preferred when both are given, in either order.
  for (const brivon::GivenOption& g : line->options) {
    if (g.option == kVersion) {
      std::cout << "brivon-emulator " << BRIVON_VERSION << '\n';
      return 0;
    }
  }
  if (!line->operands.empty()) return usage_error(line->operands[0] + ": unexpected argument");
  // Options apply in the order given, so the last of a repeated single value stands: "--speed 2
  // --speed 4" gives 4. Names, fault rules and spooler uids accumulate instead.
  for (const brivon::GivenOption& g : line->options) {
    const std::string& value = g.value;
    switch (g.option) {
      case kSeedDemo: seed = true; break;
      case kData: options.data_dir = value; break;
      case kRoot: options.pipe_root = value; break;
      case kName: options.server_names.push_back(value); break;
      case kDevices:
        if (!number(value, options.devices)) return usage_error("--devices needs a number");
        break;
      case kSpeed:
        if (!number(value, options.speed)) return usage_error("--speed needs a number");
        break;
      case kFaxNumber: options.fax_number = value; break;
      case kStationId: options.station_id = value; break;
      case kHashMemory: {
        unsigned mib = 0;
        if (!number(value, mib) || mib == 0 || mib > 4096) return usage_error("--hash-memory needs 1 to 4096 (MiB)");
        // Converts MiB to bytes, so 64 becomes 67108864. The cast comes before the shift because
        // the upper limit, 4096, gives 2 to the power 32, one more than a 32-bit unsigned can
        // hold.
        options.password_cost.memory = size_t(mib) << 20;
        break;
      }
      case kHashPasses: {
        // Parsed into a local first, so that zero is refused before it reaches the options.
        unsigned passes = 0;
        if (!number(value, passes) || passes == 0) return usage_error("--hash-passes needs a number");
        options.password_cost.ops = passes;
        break;
      }
      case kHashesAtOnce:
        if (!number(value, options.concurrent_hashes)) return usage_error("--hashes-at-once needs a number");
        break;
      case kTrustSpooler: {
        unsigned uid = 0;
        if (!number(value, uid)) return usage_error("--trust-spooler needs a uid");
        options.trusted_spooler_uids.push_back(uid_t(uid));
        break;
      }
      case kForwarderPort: {
        unsigned port = 0;
        if (!number(value, port) || port > 65535) return usage_error("--forwarder-port needs 0 to 65535");
        // The range check above makes this narrowing lossless; 0 is allowed and asks for a free
        // port.
        options.forwarder_port = brivon::u16(port);
        break;
      }
      case kForwarderToken: options.forwarder_token_file = value; break;
      case kFault:
        // The rule is parsed here, so a malformed one is reported as a bad argument, with the
        // parser's own text.
        if (auto ok = options.faults.add(value); !ok) return usage_error(ok.error().text());
        break;
      // Help and version end up here in principle, but the passes above have already returned for
      // them.
      default: break;
    }
  }
  if (options.data_dir.empty()) return usage_error("--data is required");
  if (options.server_names.empty()) options.server_names.push_back(".");

  // The signals are taken by sigwait below; every thread started from here inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  // Without the block, SIGTERM would end the process by its default action and server.stop() would
  // never run. A signal that arrives during start or seeding stays pending until sigwait takes it.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  EmulatorServer server(std::move(options));
  if (auto ok = server.start(); !ok) {
    std::cerr << "brivon-emulator: " << ok.error().text() << '\n';
    return 1;
  }
  // Seeding needs the started server, so a failure here has to stop it before returning.
  if (seed) {
    if (auto ok = server.seed_demo(); !ok) {
      std::cerr << "brivon-emulator: " << ok.error().text() << '\n';
      server.stop();
      return 1;
    }
  }
  int sig = 0;
  // Which of the two signals came does not matter, since both lead to the same orderly stop.
  sigwait(&stop_signals, &sig);
  server.stop();
  return 0;
}
