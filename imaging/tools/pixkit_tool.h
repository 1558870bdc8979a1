// pixkit, the command-line face of the image library: info, convert, render.
#pragma once

#include <ostream>
#include <span>
#include <string>

namespace brivon::imaging::tool {

enum class Exit : int { kOk = 0, kFailure = 1, kUsage = 2, kBadFile = 3 };

// args without the program name.
int run(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace brivon::imaging::tool
