// brivon: the command-line client. main() only calls run(); tests call it in-process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brivon::platform {
class SettingsStore;
class Transport;
}

namespace brivon::cli {

// Exit status, as --help and brivon.1 document it.
enum class Exit : int {
  Ok = 0,
  Failure = 1,      // the server refused or broke off a request; anything else that went wrong
  Usage = 2,        // bad command line, or no way to read the password
  Unreachable = 69, // the server's pipes could not be opened or are not trusted (text 523), or
                    // the server did not answer in time
  Refused = 77,     // logon refused (563), account disabled (658), or the account lacks the right
};

// Where secrets are typed. The real one is standard input when it is a terminal, with echo off.
class Terminal {
 public:
  virtual ~Terminal() = default;
  virtual bool is_terminal() = 0;
  // Shows prompt, reads one line without echo. Nullopt at end of input or on error.
  virtual std::optional<std::string> read_secret(const std::string& prompt) = 0;
};

// Standard input (file descriptor 0) with termios; prompts go to the controlling terminal's
// standard error.
Terminal& standard_terminal();

// Where the commands' sessions leave the first request that found no reply in time; run() ends
// such a command with Exit::Unreachable naming the request.
struct TimedOutRequest {
  std::string server;
  std::string request;  // empty: none timed out
};

// What run() takes from its surroundings; every member has the real default.
struct Context {
  // Environment lookup (BRIVON_SERVER, BRIVON_USER).
  std::function<std::optional<std::string>(const char* name)> getenv;
  Terminal* terminal = nullptr;
  // The user's settings (read only: "Preferred Server", "Login"); null opens the settings file.
  const platform::SettingsStore* settings = nullptr;
  // Pipe root; empty means platform::pipe_root().
  std::string pipe_root;
  // brivon wait: a clock in milliseconds (any origin) and the pause between two polls of the send
  // folder. Unset: the steady clock and a real sleep. Tests advance the emulator's clock instead.
  std::function<std::uint64_t()> clock_ms;
  std::function<void(std::uint32_t milliseconds)> pause;
  // The accounts a server may run as; empty: this process's user and root. The "Server Account"
  // setting adds one.
  std::vector<uid_t> server_uids = {};
  // Set by run().
  TimedOutRequest* timed_out = nullptr;
  // Opens the server's pipes; null: the sockets under pipe_root. Tests watch the requests here.
  platform::Transport* transport = nullptr;
  // The administrator commands check the account's right before asking; tests of the server's
  // own refusal turn that off.
  bool check_rights = true;
};

// args: the arguments after the program name.
int run(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in);
int run(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in, const Context& context);

}  // namespace brivon::cli
