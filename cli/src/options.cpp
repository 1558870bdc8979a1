#include "options.h"

#include <string_view>

namespace brivon::cli {

namespace {

constexpr int kUsageError = 2;

std::optional<Command> command_named(std::string_view word) {
  if (word == "servers") return Command::Servers;
  if (word == "whoami") return Command::Whoami;
  if (word == "passwd") return Command::Passwd;
  return std::nullopt;
}

Error usage(const char* cause, std::string_view about) { return make_error(kUsageError, cause, std::string(about)); }

}  // namespace

Result<Options> parse_options(std::span<char* const> args) {
  Options o;
  bool options_done = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i] != nullptr ? std::string_view(args[i]) : std::string_view();
    if (options_done || a.size() < 2 || a[0] != '-') {
      if (o.command != Command::None) return usage(a.empty() ? "empty argument" : "unexpected argument", a);
      const auto c = command_named(a);
      if (!c) return usage("unknown command", a);
      o.command = *c;
      continue;
    }
    if (a == "--") {
      options_done = true;
      continue;
    }

    // Options that take a value: --name VALUE, --name=VALUE, -x VALUE, -xVALUE.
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
    std::optional<std::string>* target = nullptr;
    if (name == "--server" || name == "-s") target = &o.server;
    if (name == "--user" || name == "-u") target = &o.user;
    if (target != nullptr) {
      if (inline_value) {
        *target = std::string(*inline_value);
      } else if (i + 1 < args.size() && args[i + 1] != nullptr) {
        *target = std::string(args[++i]);
      } else {
        return usage("option needs a value", name);
      }
      continue;
    }
    if (inline_value) {
      return usage(a.starts_with("--") ? "option takes no value" : "unknown option", a);
    }
    if (name == "--help" || name == "-h") {
      o.help = true;
    } else if (name == "--version" || name == "-V") {
      o.version = true;
    } else if (name == "--password-stdin") {
      o.password_stdin = true;
    } else {
      return usage("unknown option", a);
    }
  }
  return o;
}

}  // namespace brivon::cli
