// GNU command lines, read by getopt_long: short options bundle (-Vh) and take a value attached or
// as the next argument, long options may be abbreviated while the abbreviation fits one option
// and take a value after "=" or as the next argument, "--" ends the options. Options and operands
// may be mixed; operands keep their order whatever POSIXLY_CORRECT says.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "brivon/base/result.h"

namespace brivon {

struct CommandLineOption {
  const char* long_name;  // without the leading "--"
  char short_name;        // 0: none
  bool takes_value;
};

struct GivenOption {
  size_t option;      // index into the table
  std::string value;  // empty for an option without a value
  std::string typed;  // "--name" or "-n", for messages (an abbreviation shows in full)
};

struct CommandLine {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;
};

inline constexpr int kCommandLineUsage = 2;

// args without the program name. An error's message is one of "unknown option", "ambiguous
// option", "option needs a value" and "option takes no value", its detail the argument as typed
// (for a short option, "-x" alone). getopt_long's state is reset first, so calls may follow each
// other in one process; they must not run on two threads at once.
Result<CommandLine> parse_command_line(std::span<const CommandLineOption> table, std::span<const std::string> args);

}  // namespace brivon
