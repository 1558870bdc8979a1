// Clients on the server's own machine (a server name that is this host, as "." is) see the file
// area's files under their real paths, as a server's local clients see its drive: the image of a
// received fax is named by its host path, and such a path is accepted back for reading.
#pragma once

#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "core.h"
#include "state/file_area.h"

namespace brivon::emulator {

// Whether a server name the emulator answers reaches it from this machine under ".".
bool is_same_machine_name(std::string_view server_name);

// The file's host path when it exists and fits a field of width bytes (terminator included),
// else the server's name unchanged.
std::string same_machine_name(const Core& core, const std::string& server_name, size_t width);

// A name a client gave: for a client on this machine a host path inside the file area is taken
// as the file it names; everything else goes through state::parse_server_path().
Result<state::ServerPath> parse_client_path(const Core& core, const Connection& conn, std::string_view name);

}  // namespace brivon::emulator
