#include "options.h"

#include <getopt.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace brivon::cli {

namespace {

constexpr int kUsageError = 2;

constexpr unsigned bit(Command c) { return 1u << unsigned(c); }
constexpr unsigned kAnyCommand = ~0u;

struct CommandDefinition {
  std::string_view word;
  Command command;
  size_t min_operands;
  size_t max_operands;
};

constexpr size_t kMany = ~size_t(0);
constexpr std::array<CommandDefinition, 11> kCommands{{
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
    {"help", Command::Help, 0, 1},
}};

const CommandDefinition* definition_named(std::string_view word) {
  for (const CommandDefinition& c : kCommands) {
    if (c.word == word) return &c;
  }
  return nullptr;
}

const CommandDefinition& definition_of(Command c) {
  for (const CommandDefinition& d : kCommands) {
    if (d.command == c) return d;
  }
  return kCommands[0];
}

struct OptionDefinition {
  const char* long_name;  // without the leading "--"
  char short_name;        // 0: none
  bool takes_value;
  unsigned commands;  // bit(Command) of the commands that take it
  void (*apply)(Options&, std::string_view value);
};

void set(std::optional<std::string>& target, std::string_view v) { target = std::string(v); }

const OptionDefinition kOptions[] = {
    {"help", 'h', false, kAnyCommand, [](Options& o, std::string_view) { o.help = true; }},
    {"version", 'V', false, kAnyCommand, [](Options& o, std::string_view) { o.version = true; }},
    {"server", 's', true, kAnyCommand, [](Options& o, std::string_view v) { set(o.server, v); }},
    {"user", 'u', true, kAnyCommand, [](Options& o, std::string_view v) { set(o.user, v); }},
    {"password-stdin", 0, false, kAnyCommand, [](Options& o, std::string_view) { o.password_stdin = true; }},
    {"json", 0, false, bit(Command::Status) | bit(Command::Dirs) | bit(Command::Persons),
     [](Options& o, std::string_view) { o.json = true; }},
    {"receive", 0, false, bit(Command::Status), [](Options& o, std::string_view) { o.receive = true; }},
    {"all", 0, false, bit(Command::Status), [](Options& o, std::string_view) { o.all = true; }},
    {"dial", 'd', true, bit(Command::Send), [](Options& o, std::string_view v) { o.numbers.emplace_back(v); }},
    {"name", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.name, v); }},
    {"company", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.company, v); }},
    {"subject", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.subject, v); }},
    {"billing", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.billing, v); }},
    {"at", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.at, v); }},
    {"on", 0, true, bit(Command::Send), [](Options& o, std::string_view v) { set(o.on, v); }},
    {"high-res", 0, false, bit(Command::Send), [](Options& o, std::string_view) { o.high_res = true; }},
    {"timeout", 0, true, bit(Command::Wait), [](Options& o, std::string_view v) { set(o.timeout, v); }},
};
constexpr size_t kOptionCount = std::size(kOptions);

// getopt_long's value of an option: its short letter, or a code above every letter.
constexpr int kLongOnly = 256;
int value_of(size_t index) { return kOptions[index].short_name != 0 ? kOptions[index].short_name : kLongOnly + int(index); }

const OptionDefinition* option_of_value(int value) {
  for (size_t i = 0; i < kOptionCount; ++i) {
    if (value_of(i) == value) return &kOptions[i];
  }
  return nullptr;
}

// "-" first: operands come back in order as option 1, whatever POSIXLY_CORRECT says, so that the
// command word is the first of them; ":" reports a missing value apart from an unknown option.
std::string short_options() {
  std::string s = "-:";
  for (const OptionDefinition& d : kOptions) {
    if (d.short_name == 0) continue;
    s += d.short_name;
    if (d.takes_value) s += ':';
  }
  return s;
}

std::array<option, kOptionCount + 1> long_options() {
  std::array<option, kOptionCount + 1> table{};
  for (size_t i = 0; i < kOptionCount; ++i)
    table[i] = option{kOptions[i].long_name, kOptions[i].takes_value ? required_argument : no_argument, nullptr, value_of(i)};
  return table;  // the last entry stays all zero
}

// How many long options a typed "--name" (or its abbreviation) could mean.
size_t long_matches(std::string_view typed) {
  size_t n = 0;
  for (const OptionDefinition& d : kOptions) n += std::string_view(d.long_name).starts_with(typed);
  return n;
}

std::string typed_name(const OptionDefinition& d, bool as_long) {
  return as_long ? "--" + std::string(d.long_name) : std::string{'-', d.short_name};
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

const char* command_word(Command c) { return c == Command::None ? "" : definition_of(c).word.data(); }

Command command_named(std::string_view word) {
  const CommandDefinition* d = definition_named(word);
  return d != nullptr ? d->command : Command::None;
}

Result<Options> parse_options(std::span<char* const> args) {
  static char program[] = "brivon";
  static char empty[] = "";
  std::vector<char*> argv{program};
  for (char* a : args) argv.push_back(a != nullptr ? a : empty);
  const int argc = int(argv.size());
  argv.push_back(nullptr);
  static const std::string kShort = short_options();
  static const auto kLong = long_options();

  Options o;
  const CommandDefinition* command = nullptr;
  struct Seen {
    const OptionDefinition* def;
    std::string typed;
  };
  std::vector<Seen> seen;
  // The first operand is the command word; the rest are the command's, in order.
  auto operand = [&](std::string_view a) -> std::optional<Error> {
    if (command != nullptr) {
      o.operands.emplace_back(a);
      return std::nullopt;
    }
    if (a.empty()) return usage("empty argument", a);
    command = definition_named(a);
    if (command == nullptr) return usage("unknown command", a);
    o.command = command->command;
    return std::nullopt;
  };

  optind = 0;  // 0, not 1: glibc then starts afresh, forgetting a bundle it was inside
  opterr = 0;  // the messages are ours
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, argv.data(), kShort.c_str(), kLong.data(), &index);
    if (c == -1) break;
    if (c == 1) {
      if (auto e = operand(optarg)) return *e;
      continue;
    }
    // Both kinds of error have consumed the argument they are about, but for a short option
    // inside a bundle; optopt names the option where one is known.
    const std::string_view arg = argv[size_t(optind) - 1];
    const bool long_arg = arg.starts_with("--");
    if (c == ':') {
      return usage("option needs a value", long_arg ? std::string(arg) : std::string{'-', char(optopt)});
    }
    if (c == '?') {
      const OptionDefinition* d = option_of_value(optopt);
      if (d != nullptr) return usage("option takes no value", arg);
      if (optopt != 0) return usage("unknown option", std::string{'-', char(optopt)});
      const std::string_view name = arg.substr(2, arg.find('=') - 2);
      return usage(long_matches(name) > 1 ? "ambiguous option" : "unknown option", arg);
    }
    const OptionDefinition* def = index >= 0 ? &kOptions[size_t(index)] : option_of_value(c);
    def->apply(o, optarg != nullptr ? std::string_view(optarg) : std::string_view());
    seen.push_back({def, typed_name(*def, index >= 0)});
  }
  for (int i = optind; i < argc; ++i) {
    if (auto e = operand(argv[size_t(i)])) return *e;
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
  if (o.command == Command::Help && !o.operands.empty() && command_named(o.operands[0]) == Command::None)
    return usage("unknown command", o.operands[0]);
  return o;
}

}  // namespace brivon::cli
