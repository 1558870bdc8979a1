// Socket helpers shared by the socket transport and the plug-in test loopback.
#pragma once

#include <sys/un.h>

#include <string>
#include <string_view>

#include "brivon/base/result.h"

namespace brivon::platform {

// A Unix socket address for path; an error when the path does not fit sun_path.
Result<sockaddr_un> socket_address(const std::string& path);

// Connects to the socket a pipe path maps to under root; the connected descriptor (close-on-exec).
Result<int> connect_pipe(std::string_view pipe_path, std::string_view root);

}  // namespace brivon::platform
