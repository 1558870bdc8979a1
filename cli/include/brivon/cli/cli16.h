// brivon as the 16-bit builds run it: settings in section "Brivon Settings" of brivon.ini, and
// the server's pipes reached through the transport plug-in that "Transport" in section
// "Network" names (the pipes directly when none is named or it cannot be used).
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "brivon/cli/cli.h"

namespace brivon::cli {

// ini_path empty: platform::IniFile::default_path(). Members of context that are set stay as
// they are; the settings and the transport are filled from brivon.ini otherwise.
int run_16bit(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in,
              Context context = {}, std::string ini_path = {});

}  // namespace brivon::cli
