// The command line, by getopt_long: options anywhere (short ones bundled, long ones abbreviated
// while unambiguous, "--" ends them), one command word, then the command's operands.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"

namespace brivon::cli {

enum class Command {
  None, Servers, Whoami, Passwd, Status, Dirs, Persons, Send, Covers, Wait, Cancel, Rm, Route, Forward, Resend, Reschedule,
  Info, Person, Group, Dir, Help, Fetch, View, Users, User, Devices, Device, Service, Config, CsiRoutes, Report,
};

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> server;
  std::optional<std::string> user;
  bool password_stdin = false;
  std::optional<std::string> smb_user;  // DOMAIN\USER or USER, for a server reached over SMB
  Command command = Command::None;
  std::vector<std::string> operands;  // after the command word, in order

  // status, dirs, persons, covers
  bool json = false;
  // status
  bool receive = false;
  bool all = false;
  // send
  std::vector<std::string> numbers;  // -d, one per recipient
  std::optional<std::string> name;
  std::optional<std::string> company;
  std::optional<std::string> subject;
  std::optional<std::string> billing;
  std::optional<std::string> at;  // "HH:MM" or "now + N minutes|hours"
  std::optional<std::string> on;  // "MM/DD/YYYY" or "YYYY-MM-DD"
  bool high_res = false;
  std::vector<std::string> to;  // --to, persons or groups of the phone directory
  std::optional<std::string> dir;
  std::optional<std::string> priority;
  std::optional<std::string> cover;
  std::optional<std::string> message;
  std::optional<std::string> message_file;
  // fetch
  std::optional<std::string> output;  // -o
  // fetch: --format; dir: "vcard", "vcard3" or "csv" (from --vcard, --vcard3, --csv)
  std::optional<std::string> format;
  // user add, user set
  std::optional<std::string> full_name;
  std::optional<std::string> rights;
  bool disable = false;
  bool enable = false;
  // device set
  bool online = false;
  bool offline = false;
  // person (and --company, --billing above), group, dir export|import
  std::optional<std::string> last, first, notes, fax, voice, polling_code;
  std::vector<std::string> members;     // group --member
  std::optional<std::string> layout;    // dir: --layout NAME
  std::optional<std::string> fields;    // dir: --fields LIST, comma-separated field names
  bool shared = false;                  // dir import: a new directory is shared
  // devices --watch [--active] [--count N] [--interval SECONDS]
  bool watch = false, active = false;
  std::optional<std::string> count, interval;
  // every command: seconds to wait for each reply; wait: also the longest wait in all
  std::optional<std::string> timeout;
};

// A usage error's Error::message is the cause, its detail the argument it is about. Options are
// checked against the command they were given with, operands against its count (help: a command
// word). getopt_long's state is reset first, so calls may follow each other in one process; they
// must not run on two threads at once.
Result<Options> parse_options(std::span<char* const> args);

// The command word of a command (for messages).
const char* command_word(Command c);
// The command a word names, Command::None for no command.
Command command_named(std::string_view word);

// A decimal operand of digits only, at most max; nullopt otherwise.
std::optional<unsigned long> parse_decimal(std::string_view text, unsigned long max);

}  // namespace brivon::cli
