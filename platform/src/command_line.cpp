#include "brivon/base/command_line.h"

#include <getopt.h>

#include <optional>
#include <string_view>

namespace brivon {
namespace {

// getopt_long's value of an option: its short letter, or a code above every letter.
constexpr int kLongOnly = 256;
int value_of(std::span<const CommandLineOption> table, size_t i) {
  return table[i].short_name != 0 ? table[i].short_name : kLongOnly + int(i);
}

std::optional<size_t> option_of_value(std::span<const CommandLineOption> table, int value) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (value_of(table, i) == value) return i;
  }
  return std::nullopt;
}

std::string typed_name(const CommandLineOption& o, bool as_long) {
  return as_long ? "--" + std::string(o.long_name) : std::string{'-', o.short_name};
}

Error usage(const char* cause, std::string_view about) { return make_error(kCommandLineUsage, cause, std::string(about)); }

}  // namespace

Result<CommandLine> parse_command_line(std::span<const CommandLineOption> table, std::span<const std::string> args) {
  // "-" first: operands come back in order as option 1; ":" tells a missing value from an
  // unknown option.
  std::string short_options = "-:";
  std::vector<option> long_options;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].short_name != 0) {
      short_options += table[i].short_name;
      if (table[i].takes_value) short_options += ':';
    }
    long_options.push_back({table[i].long_name, table[i].takes_value ? required_argument : no_argument, nullptr,
                            value_of(table, i)});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});
  std::vector<std::string> storage(args.begin(), args.end());
  static char program[] = "program";
  std::vector<char*> argv{program};
  for (std::string& a : storage) argv.push_back(a.data());
  const int argc = int(argv.size());
  argv.push_back(nullptr);

  CommandLine line;
  optind = 0;  // 0, not 1: glibc then starts afresh, forgetting a bundle it was inside
  opterr = 0;  // the messages are the caller's
  for (;;) {
    int index = -1;
    const int c = getopt_long(argc, argv.data(), short_options.c_str(), long_options.data(), &index);
    if (c == -1) break;
    if (c == 1) {
      line.operands.emplace_back(optarg);
      continue;
    }
    // An error has consumed the argument it is about, but for a short option inside a bundle;
    // optopt names the option where one is known.
    const std::string_view arg = argv[size_t(optind) - 1];
    if (c == ':') return usage("option needs a value", arg.starts_with("--") ? std::string(arg) : std::string{'-', char(optopt)});
    if (c == '?') {
      if (option_of_value(table, optopt)) return usage("option takes no value", arg);
      if (optopt != 0) return usage("unknown option", std::string{'-', char(optopt)});
      const std::string_view name = arg.substr(2, arg.find('=') - 2);
      size_t matches = 0;
      for (const CommandLineOption& o : table) matches += std::string_view(o.long_name).starts_with(name);
      return usage(matches > 1 ? "ambiguous option" : "unknown option", arg);
    }
    const size_t i = index >= 0 ? size_t(index) : *option_of_value(table, c);
    line.options.push_back({i, optarg != nullptr ? optarg : "", typed_name(table[i], index >= 0)});
  }
  for (int i = optind; i < argc; ++i) line.operands.emplace_back(argv[size_t(i)]);
  return line;
}

}  // namespace brivon
