/*
 * Turns argv into an Options value, driven by two tables: one gives each command word its operand
 * counts, the other gives each option the commands that take it and the function that stores its
 * value. parse_options() has the arguments split into options and operands, applies the options,
 * finds the command word, and only then checks options and counts against that command. Options
 * can therefore stand before the command word. The tables are constant, and an option is known by
 * its position in its table, so the list handed to the parser must keep the same order.
 */
#include "options.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/command_line.h"

namespace brivon::cli {

namespace {

// Shares the code of the command-line parser's own usage errors, so a caller handles both kinds
// alike.
constexpr int kUsageError = kCommandLineUsage;

// One bit per command, at the position of its enumerator: Status is 4, so its bit is 16. Report is
// 30; with a 32-bit unsigned only one more enumerator fits, since a shift by 32 is undefined.
constexpr unsigned bit(Command c) { return 1u << unsigned(c); }
constexpr unsigned kAnyCommand = ~0u;

// Both operand bounds are inclusive and leave out the command word itself: "cancel" with 1 and 2
// takes one or two words after it.
struct CommandDefinition {
  std::string_view word;
  Command command;
  size_t min_operands;
  size_t max_operands;
};

// The largest size_t, so the test for too many operands cannot succeed for such a command.
constexpr size_t kMany = ~size_t(0);
// The size must match the number of rows. More rows do not compile, but a larger size would
// silently add blank entries with an empty word and Command::None. A new command needs a row here
// as well as its enumerator.
constexpr std::array<CommandDefinition, 30> kCommands{{
    {"servers", Command::Servers, 0, 0},
    {"whoami", Command::Whoami, 0, 0},
    {"passwd", Command::Passwd, 0, 0},
    {"status", Command::Status, 0, 0},
    {"dirs", Command::Dirs, 0, 0},
    {"persons", Command::Persons, 1, 1},
    {"send", Command::Send, 1, kMany},
    {"covers", Command::Covers, 0, 0},
    {"wait", Command::Wait, 1, 1},
    {"cancel", Command::Cancel, 1, 2},
    {"rm", Command::Rm, 1, kMany},
    {"route", Command::Route, 2, 2},
    {"forward", Command::Forward, 1, 1},
    {"resend", Command::Resend, 1, 2},
    {"reschedule", Command::Reschedule, 1, 2},
    {"info", Command::Info, 1, 2},
    {"person", Command::Person, 2, 3},
    {"group", Command::Group, 3, 3},
    {"dir", Command::Dir, 3, 3},
    {"help", Command::Help, 0, 1},
    {"fetch", Command::Fetch, 1, 1},
    {"view", Command::View, 1, 1},
    {"users", Command::Users, 0, 0},
    {"user", Command::User, 2, 2},
    {"devices", Command::Devices, 0, 0},
    {"device", Command::Device, 2, 2},
    {"service", Command::Service, 1, 1},
    {"config", Command::Config, 1, 3},
    {"csi-routes", Command::CsiRoutes, 0, 3},
    {"report", Command::Report, 0, 2},
}};

const CommandDefinition* definition_named(std::string_view word) {
  for (const CommandDefinition& c : kCommands) {
    if (c.word == word) return &c;
  }
  return nullptr;
}

// The first row is only a fallback that keeps the reference valid for a value with no row.
// Command::None has none, so command_word() deals with it before calling here.
const CommandDefinition& definition_of(Command c) {
  for (const CommandDefinition& d : kCommands) {
    if (d.command == c) return d;
  }
  return kCommands[0];
}

// Ties what the parser must know about an option to the commands it belongs to and the way its
// value is stored. apply is a plain function pointer, so the lambdas in the table cannot capture
// anything.
struct OptionDefinition {
  CommandLineOption option;
  unsigned commands;  // bit(Command) of the commands that take it
  void (*apply)(Options&, std::string_view value);
};

// A repeated option replaces its earlier value, unlike the list options, which append: two
// --subject leave the second, two -d keep both numbers.
void set(std::optional<std::string>& target, std::string_view v) { target = std::string(v); }

// The index of a row is the option's identity in GivenOption::option. Rows run in the order typed,
// which matters where they share a field: for report, --csv --pdf gives "csv+pdf" and --pdf --csv
// gives "pdf+csv", while a lone --csv gives "csv".
const OptionDefinition kOptions[] = {
    {{"help", 'h', false}, kAnyCommand, [](Options& o, std::string_view) { o.help = true; }},
    {{"version", 'V', false}, kAnyCommand, [](Options& o, std::string_view) { o.version = true; }},
    {{"server", 's', true}, kAnyCommand, [](Options& o, std::string_view v) { set(o.server, v); }},
    {{"user", 'u', true}, kAnyCommand, [](Options& o, std::string_view v) { set(o.user, v); }},
    {{"password-stdin", 0, false}, kAnyCommand, [](Options& o, std::string_view) { o.password_stdin = true; }},
    {{"smb-user", 0, true}, kAnyCommand, [](Options& o, std::string_view v) { set(o.smb_user, v); }},
    {{"json", 0, false},
     bit(Command::Status) | bit(Command::Dirs) | bit(Command::Persons) | bit(Command::Covers) | bit(Command::Info) |
         bit(Command::Users) | bit(Command::Devices),
     [](Options& o, std::string_view) { o.json = true; }},
    {{"receive", 0, false}, bit(Command::Status) | bit(Command::Info), [](Options& o, std::string_view) { o.receive = true; }},
    {{"all", 0, false}, bit(Command::Status), [](Options& o, std::string_view) { o.all = true; }},
    {{"dial", 'd', true}, bit(Command::Send) | bit(Command::Forward), [](Options& o, std::string_view v) { o.numbers.emplace_back(v); }},
    {{"name", 0, true}, bit(Command::Send) | bit(Command::Forward), [](Options& o, std::string_view v) { set(o.name, v); }},
    {{"company", 0, true}, bit(Command::Send) | bit(Command::Forward) | bit(Command::Person), [](Options& o, std::string_view v) { set(o.company, v); }},
    {{"subject", 0, true}, bit(Command::Send) | bit(Command::Forward), [](Options& o, std::string_view v) { set(o.subject, v); }},
    {{"billing", 0, true}, bit(Command::Send) | bit(Command::Forward) | bit(Command::Person), [](Options& o, std::string_view v) { set(o.billing, v); }},
    {{"at", 0, true}, bit(Command::Send) | bit(Command::Reschedule), [](Options& o, std::string_view v) { set(o.at, v); }},
    {{"on", 0, true}, bit(Command::Send) | bit(Command::Reschedule), [](Options& o, std::string_view v) { set(o.on, v); }},
    {{"high-res", 0, false}, bit(Command::Send), [](Options& o, std::string_view) { o.high_res = true; }},
    {{"to", 0, true}, bit(Command::Send) | bit(Command::Forward), [](Options& o, std::string_view v) { o.to.emplace_back(v); }},
    {{"dir", 0, true}, bit(Command::Send) | bit(Command::Forward), [](Options& o, std::string_view v) { set(o.dir, v); }},
    {{"priority", 0, true}, bit(Command::Send), [](Options& o, std::string_view v) { set(o.priority, v); }},
    {{"cover", 0, true}, bit(Command::Send), [](Options& o, std::string_view v) { set(o.cover, v); }},
    {{"message", 0, true}, bit(Command::Send), [](Options& o, std::string_view v) { set(o.message, v); }},
    {{"message-file", 0, true}, bit(Command::Send), [](Options& o, std::string_view v) { set(o.message_file, v); }},
    {{"output", 'o', true}, bit(Command::Fetch), [](Options& o, std::string_view v) { set(o.output, v); }},
    {{"format", 0, true}, bit(Command::Fetch), [](Options& o, std::string_view v) { set(o.format, v); }},
    {{"full-name", 0, true}, bit(Command::User), [](Options& o, std::string_view v) { set(o.full_name, v); }},
    {{"rights", 0, true}, bit(Command::User), [](Options& o, std::string_view v) { set(o.rights, v); }},
    {{"disable", 0, false}, bit(Command::User), [](Options& o, std::string_view) { o.disable = true; }},
    {{"enable", 0, false}, bit(Command::User), [](Options& o, std::string_view) { o.enable = true; }},
    {{"online", 0, false}, bit(Command::Device), [](Options& o, std::string_view) { o.online = true; }},
    {{"offline", 0, false}, bit(Command::Device), [](Options& o, std::string_view) { o.offline = true; }},
    {{"last", 0, true}, bit(Command::Person), [](Options& o, std::string_view v) { set(o.last, v); }},
    {{"first", 0, true}, bit(Command::Person), [](Options& o, std::string_view v) { set(o.first, v); }},
    {{"notes", 0, true}, bit(Command::Person), [](Options& o, std::string_view v) { set(o.notes, v); }},
    {{"fax", 0, true}, bit(Command::Person), [](Options& o, std::string_view v) { set(o.fax, v); }},
    {{"voice", 0, true}, bit(Command::Person), [](Options& o, std::string_view v) { set(o.voice, v); }},
    {{"polling-code", 0, true}, bit(Command::Person), [](Options& o, std::string_view v) { set(o.polling_code, v); }},
    {{"member", 0, true}, bit(Command::Group), [](Options& o, std::string_view v) { o.members.emplace_back(v); }},
    {{"layout", 0, true}, bit(Command::Dir), [](Options& o, std::string_view v) { set(o.layout, v); }},
    {{"vcard", 0, false}, bit(Command::Dir), [](Options& o, std::string_view) { o.format = "vcard"; }},
    {{"vcard3", 0, false}, bit(Command::Dir), [](Options& o, std::string_view) { o.format = "vcard3"; }},
    {{"csv", 0, false}, bit(Command::Dir) | bit(Command::Report), [](Options& o, std::string_view) { o.format = o.format == "pdf" ? "pdf+csv" : "csv"; }},
    {{"pdf", 0, false}, bit(Command::Report), [](Options& o, std::string_view) { o.format = o.format == "csv" ? "csv+pdf" : "pdf"; }},
    {{"fields", 0, true}, bit(Command::Dir), [](Options& o, std::string_view v) { set(o.fields, v); }},
    {{"shared", 0, false}, bit(Command::Dir), [](Options& o, std::string_view) { o.shared = true; }},
    {{"watch", 0, false}, bit(Command::Devices), [](Options& o, std::string_view) { o.watch = true; }},
    {{"active", 0, false}, bit(Command::Devices), [](Options& o, std::string_view) { o.active = true; }},
    {{"count", 0, true}, bit(Command::Devices), [](Options& o, std::string_view v) { set(o.count, v); }},
    {{"interval", 0, true}, bit(Command::Devices), [](Options& o, std::string_view v) { set(o.interval, v); }},
    {{"timeout", 0, true}, kAnyCommand, [](Options& o, std::string_view v) { set(o.timeout, v); }},
};

// Copies the options out in the order of kOptions, because parse_options() uses the parser's
// indexes on that table. Sorting or filtering here would run the wrong apply functions. The list
// is built on the first call and kept.
const std::vector<CommandLineOption>& command_line_options() {
  static const std::vector<CommandLineOption> table = [] {
    std::vector<CommandLineOption> t;
    for (const OptionDefinition& d : kOptions) t.push_back(d.option);
    return t;
  }();
  return table;
}

Error usage(const char* cause, std::string_view about) { return make_error(kUsageError, cause, std::string(about)); }

}  // namespace

// At most nine characters are taken, leading zeros included, so the largest value is 999999999 and
// the sum cannot overflow even a 32-bit unsigned long. Signs and spaces fail the digit test. With
// max 65535, "65535" is accepted and "65536" gives nullopt.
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

// data() can serve as a C string only because every word in the table is a whole string literal,
// with its terminating zero.
const char* command_word(Command c) { return c == Command::None ? "" : definition_of(c).word.data(); }

Command command_named(std::string_view word) {
  const CommandDefinition* d = definition_named(word);
  return d != nullptr ? d->command : Command::None;
}

// Errors come in a fixed order: the parser's own, then the command word, options that do not fit
// the command, and last the operands. The first one found is returned and the partly filled
// Options is dropped.
Result<Options> parse_options(std::span<char* const> args) {
  std::vector<std::string> texts;
  // A null pointer becomes an empty string, since building a std::string from null is undefined.
  for (const char* a : args) texts.emplace_back(a != nullptr ? a : "");
  auto line = parse_command_line(command_line_options(), texts);
  if (!line) return line.error();

  Options o;
  // The command is not known yet, so options it may not take are stored too; the mask check below
  // rejects them before the result is returned.
  for (const GivenOption& g : line->options) kOptions[g.option].apply(o, g.value);
  // The first operand is the command word; the rest are the command's, in order.
  const CommandDefinition* command = nullptr;
  for (const std::string& a : line->operands) {
    if (command != nullptr) {
      o.operands.push_back(a);
      continue;
    }
    // Only the command word is refused for being empty here. An empty operand after it is kept in
    // its place and left to the command.
    if (a.empty()) return usage("empty argument", a);
    command = definition_named(a);
    if (command == nullptr) return usage("unknown command", a);
    o.command = command->command;
  }
  // Help and version skip the option and operand checks, so "send --help" works without a file. A
  // wrong command word has already failed by now, even with --help. With no command word at all,
  // the result carries Command::None.
  if (o.help || o.version || command == nullptr) return o;

  // An option fits if its mask shares a bit with the command: --cover has only the bit of Send,
  // 128, and Status is 16, so "status --cover X" gives 0 and is refused.
  for (const GivenOption& g : line->options) {
    if ((kOptions[g.option].commands & bit(o.command)) == 0) {
      return usage("not an option of this command", g.typed + " (" + std::string(command->word) + ")");
    }
  }
  if (o.operands.size() < command->min_operands) return usage("missing operand", command->word);
  // The operand at index max_operands is the first one too many: "cancel" allows two, so with
  // three the message names operands[2].
  if (o.operands.size() > command->max_operands) {
    const std::string& extra = o.operands[command->max_operands];
    return usage(extra.empty() ? "empty argument" : "unexpected argument", extra);
  }
  // The counts allow help one operand, but it must itself be a command word, which the table's
  // bounds cannot express.
  if (o.command == Command::Help && !o.operands.empty() && command_named(o.operands[0]) == Command::None)
    return usage("unknown command", o.operands[0]);
  return o;
}

}  // namespace brivon::cli
