// brivon-dde: talks to the fax monitor's DDE service from scripts, one conversation per run.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

namespace brivon::dde {

// Exit codes (--help lists them).
enum class ToolExit : int { Ok = 0, NotProcessed = 1, Usage = 2, NoMonitor = 69 };

// args without the program name.
int run_dde_tool(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace brivon::dde
