// brivon devices --watch: the fax lines as the device monitor shows them, refreshed until stopped
// or for --count refreshes.
#pragma once

#include <iosfwd>

#include "brivon/cli/cli.h"
#include "options.h"

namespace brivon::cli {

int watch_devices(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in);

}  // namespace brivon::cli
