#include "options.h"

#include <array>
#include <string_view>

namespace brivon::cli {

namespace {

constexpr int kUsageError = 2;

constexpr unsigned bit(Command c) { return 1u << unsigned(c); }
constexpr unsigned kAnyCommand = ~0u;

struct CommandSpec {
  std::string_view word;
  Command command;
  size_t min_operands;
  size_t max_operands;
};

constexpr size_t kMany = ~size_t(0);
constexpr std::array<CommandSpec, 10> kCommands{{
    {"servers", Command::Servers, 0, 0},
    {"whoami", Command::Whoami, 0, 0},
    {"passwd", Command::Passwd, 0, 0},
    {"status", Command::Status, 0, 0},
    {"dirs", Command::Dirs, 0, 0},
    {"persons", Command::Persons, 1, 1},
    {"send", Command::Send, 1, kMany},
    {"wait", Command::Wait, 1, 1},
    {"cancel", Command::Cancel, 1, 2},
    {"rm", Command::Rm, 1, kMany},
}};

const CommandSpec* command_named(std::string_view word) {
  for (const CommandSpec& c : kCommands) {
    if (c.word == word) return &c;
  }
  return nullptr;
}

const CommandSpec& spec_of(Command c) {
  for (const CommandSpec& s : kCommands) {
    if (s.command == c) return s;
  }
  return kCommands[0];
}

struct OptionSpec {
  std::string_view long_name;
  char short_name;  // 0: none
  bool takes_value;
  unsigned commands;  // bit(Command) of the commands that take it
  void (*apply)(Options&, std::string_view value);
};

void set(std::optional<std::string>& target, std::string_view v) { target = std::string(v); }

const OptionSpec kOptions[] = {
    {"--help", 'h', false, kAnyCommand, [](Options& o, std::string_view) { o.help = true; }},
    {"--version", 'V', false, kAnyCommand, [](Options& o, std::string_view) { o.version = true; }},
    {"--server", 's', true, kAnyCommand, [](Options& o, std::string_view v) { set(o.server, v); }},
    {"--user", 'u', true, kAnyCommand, [](Options& o, std::string_view v) { set(o.user, v); }},
    {"--password-stdin", 0, false, kAnyCommand, [](Options& o, std::string_view) { o.password_stdin = true; }},
    {"--json", 0, false, bit(Command::Status) | bit(Command::Dirs) | bit(Command::Persons),
     [](Options& o, std::string_view) { o.json = true; }},
    {"--receive", 0, false, bit(Command::Status), [](Options& o, std::string_view) { o.receive = true; }},
    {"--all", 0, false, bit(Command::Status), [](Options& o, std::string_view) { o.all = true; }},
    {"--dial", 'd', true, bit(Command::Send), [](Options& o, std::string_view v) { o.numbers.emplace_back(v); }},
    {"--name", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.name, v); }},
    {"--company", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.company, v); }},
    {"--subject", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.subject, v); }},
    {"--billing", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.billing, v); }},
    {"--at", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.at, v); }},
    {"--on", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.on, v); }},
    {"--high-res", 0, false, bit(Command::Send), [](Options& o, std::string_view) { o.high_res = true; }},
    {"--timeout", 0, true, bit(Command::Wait), [](Options& o, std::string_view v) { set(o.timeout, v); }},
};

const OptionSpec* option_named(std::string_view name) {
  for (const OptionSpec& s : kOptions) {
    if (name == s.long_name) return &s;
    if (s.short_name != 0 && name.size() == 2 && name[0] == '-' && name[1] == s.short_name) return &s;
  }
  return nullptr;
}

Error usage(const char* cause, std::string_view about) { return make_error(kUsageError, cause, std::string(about)); }

}  // namespace

std::optional<unsigned long> parse_decimal(std::string_view text, unsigned long max) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned long v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + unsigned(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

const char* command_word(Command c) { return c == Command::None ? "" : spec_of(c).word.data(); }

Result<Options> parse_options(std::span<char* const> args) {
  Options o;
  const CommandSpec* command = nullptr;
  struct Seen {
    const OptionSpec* def;
    std::string typed;
  };
  std::vector<Seen> seen;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i] != nullptr ? std::string_view(args[i]) : std::string_view();
    if (options_done || a.size() < 2 || a[0] != '-') {
      if (command != nullptr) {
        o.operands.emplace_back(a);
        continue;
      }
      if (a.empty()) return usage("empty argument", a);
      command = command_named(a);
      if (command == nullptr) return usage("unknown command", a);
      o.command = command->command;
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }

    // --name VALUE, --name=VALUE, -x VALUE, -xVALUE.
    std::string_view name = a;
    std::optional<std::string_view> inline_value;
    if (a.starts_with("--")) {
      if (const size_t eq = a.find('='); eq != std::string_view::npos) {
        name = a.substr(0, eq);
        inline_value = a.substr(eq + 1);
      }
    } else if (a.size() > 2) {
      name = a.substr(0, 2);
      inline_value = a.substr(2);
    }
    const OptionSpec* def = option_named(name);
    if (def == nullptr) return usage("unknown option", a);
    if (!def->takes_value && inline_value) {
      return usage(a.starts_with("--") ? "option takes no value" : "unknown option", a);
    }
    std::string_view value;
    if (def->takes_value) {
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size() && args[i + 1] != nullptr) {
        value = args[++i];
      } else {
        return usage("option needs a value", name);
      }
    }
    def->apply(o, value);
    seen.push_back({def, std::string(name)});
  }
  if (o.help || o.version || command == nullptr) return o;

  for (const Seen& s : seen) {
    if ((s.def->commands & bit(o.command)) == 0) {
      return usage("not an option of this command", s.typed + " (" + std::string(command->word) + ")");
    }
  }
  if (o.operands.size() < command->min_operands) return usage("missing operand", command->word);
  if (o.operands.size() > command->max_operands) {
    const std::string& extra = o.operands[command->max_operands];
    return usage(extra.empty() ? "empty argument" : "unexpected argument", extra);
  }
  return o;
}

}  // namespace brivon::cli
