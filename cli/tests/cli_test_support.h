// brivon run in-process: a scripted terminal, the outcome of one run, and the runner.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "brivon/cli/cli.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/settings.h"

namespace brivon::cli::testing {

class FakeTerminal : public Terminal {
 public:
  bool tty = false;
  std::deque<std::string> typed;
  std::vector<std::string> prompts;
  bool is_terminal() override { return tty; }
  std::optional<std::string> read_secret(const std::string& prompt) override {
    prompts.push_back(prompt);
    if (typed.empty()) return std::nullopt;
    std::string t = typed.front();
    typed.pop_front();
    return t;
  }
};

struct Outcome {
  int exit = -1;
  std::string out, err;
};

// What one run of brivon sees: the environment, the terminal, the settings, the pipe root and
// the clock and pause of brivon wait.
struct Surroundings {
  std::map<std::string, std::string> env;
  Terminal* terminal = nullptr;
  const platform::SettingsStore* settings = nullptr;
  std::string pipe_root;
  std::function<std::uint64_t()> clock_ms;
  std::function<void(std::uint32_t)> pause;
  std::vector<uid_t> server_uids = {};
  platform::Transport* transport = nullptr;
  bool check_rights = true;
};

// brivon wait over a server clock that moves only when told: every pause moves it on by the
// pause's length, and the command's clock counts the pauses. `advance` moves the server's clock.
struct ManualWait {
  std::function<void(std::chrono::milliseconds)> advance;
  std::uint64_t waited_ms = 0;

  void attach(Surroundings& s) {
    s.clock_ms = [this] { return waited_ms; };
    s.pause = [this](std::uint32_t ms) {
      waited_ms += ms;
      advance(std::chrono::milliseconds(ms));
    };
  }
};

inline Outcome run_brivon(std::vector<std::string> argv, const std::string& input, const Surroundings& s) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  std::istringstream in(input);
  std::ostringstream out, err;
  Context c;
  c.getenv = [env = s.env](const char* name) -> std::optional<std::string> {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  c.terminal = s.terminal;
  c.settings = s.settings;
  c.pipe_root = s.pipe_root;
  c.clock_ms = s.clock_ms;
  c.pause = s.pause;
  c.server_uids = s.server_uids;
  c.transport = s.transport;
  c.check_rights = s.check_rights;
  Outcome o;
  o.exit = run(args, out, err, in, c);
  o.out = out.str();
  o.err = err.str();
  return o;
}

}  // namespace brivon::cli::testing
