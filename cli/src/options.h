// The command line: GNU-style options anywhere, one command word.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "brivon/base/result.h"

namespace brivon::cli {

enum class Command { None, Servers, Whoami, Passwd };

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> server;
  std::optional<std::string> user;
  bool password_stdin = false;
  Command command = Command::None;
};

// A usage error's Error::message is the cause, its detail the argument it is about.
Result<Options> parse_options(std::span<char* const> args);

}  // namespace brivon::cli
