// The fax server emulator: answers both pipes of every configured server name, keeps its state
// under a data folder and can inject faults. Other modules' tests start it in-process:
//
//   brivon::emulator::EmulatorOptions o;
//   o.pipe_root = tmp + "/pipes"; o.data_dir = tmp + "/data"; o.server_names = {"faxsrv"};
//   o.admin_password = "secret";
//   brivon::emulator::EmulatorServer server(o, brivon::emulator::PasswordHashing::FastForTests);
//   if (auto s = server.start(); !s) FAIL() << s.error().text();
//   server.add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw", .rights = 0x1});
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/emulator/fault_plan.h"
#include "brivon/emulator/status_codes.h"

namespace brivon::emulator {

// How stored passwords are hashed (libsodium crypto_pwhash_str, Argon2id).
enum class PasswordHashing {
  Interactive,   // crypto_pwhash_OPSLIMIT_INTERACTIVE / MEMLIMIT_INTERACTIVE: the production setting
  FastForTests,  // crypto_pwhash_OPSLIMIT_MIN / MEMLIMIT_MIN: only for tests; never chosen by the program
};

// The Argon2id cost of the hashes a server makes; a zero field takes the PasswordHashing choice.
struct PasswordCost {
  unsigned long long ops = 0;  // passes
  size_t memory = 0;           // bytes
};

struct EmulatorOptions {
  std::string pipe_root;                      // sockets live in pipe_root/<server>/
  std::string data_dir;                       // state file and file area; created when missing
  std::vector<std::string> server_names{"."};  // every name answers with the same state
  FaultPlan faults;
  // Password of the `admin` account created on first start (empty data folder). When unset, the
  // environment variable BRIVON_ADMIN_PASSWORD is used; start() refuses a fresh data folder
  // without one. Ignored once the state exists.
  std::optional<std::string> admin_password;
  // Receives one line per notable event (refused framing, faults, start/stop); never a secret.
  // Unset: lines go to stderr prefixed "brivon-emulator: ".
  std::function<void(std::string_view)> log;

  // Simulated fax lines (1 to 16) and how much faster than a real fax they run: a nominal second
  // of a line takes 1/speed seconds (the default sends a one-page fax in about two seconds).
  unsigned devices = 2;
  unsigned speed = 8;
  // The server's own fax number: a fax sent to it arrives in its receive folder. The lines send
  // station_id as their CSI (empty: the fax number).
  std::string fax_number = "5550100";
  std::string station_id;
  // Set: the server's clock starts at this local epoch second and moves only by advance_clock()
  // (tests); unset: the system clock and a thread that runs the lines.
  std::optional<unsigned> manual_clock;

  // Cost of the password hashes made from now on (stored hashes keep theirs), and how many hashes
  // or password checks run at once; each holds its memory cost while it runs, the rest wait.
  PasswordCost password_cost;
  unsigned concurrent_hashes = 2;  // 1 to 64

  // Set: also listens on 127.0.0.1:PORT (0: a free port) for a pipe forwarder such as an SMB
  // server in front of the emulator (protocol/forwarded.h). Each start writes a fresh token to
  // forwarder_token_file (empty: data_dir/forwarder.token, mode 0600) that the forwarder must send.
  std::optional<u16> forwarder_port;
  std::string forwarder_token_file;

  // Tests only: the process id a connection is taken to come from, given the one its socket
  // reports (0: unknown), so one test process can play several local programs. Unset: as reported.
  std::function<pid_t(pid_t reported)> peer_pid_for_tests;
  // Local accounts (uids) whose programs may act, without a logon, for any user they name with
  // SYS_FIND_USER: the print monitor's host, which runs jobs on its users' behalf. Any other
  // program may do so only for the account named like its own local user.
  std::vector<uid_t> trusted_spooler_uids;
};

// Options of an in-process server for tests and benchmarks: its sockets and state below the given
// folders, the given administrator password, and no log output.
EmulatorOptions quiet_options(std::string pipe_root, std::string data_dir, std::vector<std::string> server_names,
                              std::string admin_password);

// An account to add (seed helper for tests of other modules).
struct AccountSeed {
  std::string user{};       // logon name, at most 15 characters, unique ignoring case
  std::string full_name{};  // at most 47 characters
  std::string password{};   // at most 15 characters, not empty
  u32 rights = 0;         // bits of brivon::link::Right; kRightLogonDisabled is set by `disabled`
  bool disabled = false;
};

// A received fax to put into the receive folder (seed helper for tests of other modules).
struct ReceivedFaxSeed {
  std::vector<u8> image{};  // the image file's bytes
  u32 owner = 0;            // 0: not routed yet
  u16 pages = 1;
  u16 status = 1;           // 1: received without errors
  u16 flags = 0;
  u32 received = 0;         // local epoch seconds
  std::string sender{};
};

// The user id of the administrator account made on first start, and its rights.
inline constexpr u32 kAdminUserId = 1;
inline constexpr std::string_view kAdminUserName = "admin";

class EmulatorServer {
 public:
  explicit EmulatorServer(EmulatorOptions options, PasswordHashing hashing = PasswordHashing::Interactive);
  ~EmulatorServer();  // stops
  EmulatorServer(const EmulatorServer&) = delete;
  EmulatorServer& operator=(const EmulatorServer&) = delete;

  // Loads (or on first start creates) the state, locks the data folder and listens on
  // "\\NAME\pipe\brivon" and "\\NAME\pipe\faxbios.pip" for every name. A damaged state file, a
  // data folder in use by another emulator or a live socket are errors; nothing is left running.
  Status start();
  // Closes the listeners and every connection and joins all threads. Idempotent.
  void stop();
  bool running() const;

  // Adds an account and saves the state; returns its user id. Needs a started server.
  Result<u32> add_account(const AccountSeed& seed);

  // Replaces the fault plan of a running server (counters of `after=` start again).
  void set_faults(FaultPlan plan);

  // Manual clock only: moves the clock on and runs the fax lines through everything due up to
  // then, each step at its own time.
  void advance_clock(std::chrono::milliseconds by);
  // The server's clock, local epoch seconds.
  unsigned clock_seconds() const;

  // Waits until at most n connections are open (a client that closed its channels is gone only
  // when the server has finished with it); false when that did not happen within the timeout.
  bool wait_for_connections(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  // Stores the image under the next name the server gives images and adds the fax; its event id.
  Result<u16> add_received_fax(const ReceivedFaxSeed& seed);

  // Fills a fresh data folder (nothing but the administrator) with demonstration content:
  // accounts, phone directories, send jobs and received faxes. The accounts' passwords are the
  // administrator password given to start() (admin_password or BRIVON_ADMIN_PASSWORD).
  Status seed_demo();

  // The forwarder's loopback port (0: none), and the token file it reads, while running.
  u16 forwarder_port() const;
  std::string forwarder_token_file() const;

  // Folder under data_dir that holds the server's files (the file area).
  std::string file_area() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brivon::emulator
