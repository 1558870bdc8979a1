// Pipe paths of the form "\\SERVER\pipe\NAME" and the Unix-domain sockets that stand for them:
// $BRIVON_PIPE_ROOT/<server in lower case>/<NAME>, "." meaning this machine's host name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"

namespace brivon::platform {

// Longest server name the link holds.
inline constexpr size_t kMaxServerName = 23;

inline constexpr std::string_view kSystemPipeName = "brivon";
inline constexpr std::string_view kFaxbiosPipeName = "faxbios.pip";

// "\\%s\pipe\brivon" and "\\%s\pipe\faxbios.pip" for a server name (no leading backslashes).
std::string system_pipe_path(std::string_view server);
std::string faxbios_pipe_path(std::string_view server);

// Refuses names with "/", "\", "..", NUL or control characters, empty names and names longer
// than kMaxServerName. "." is valid.
Status check_server_name(std::string_view server);

// The root folder: $BRIVON_PIPE_ROOT, else $XDG_RUNTIME_DIR/brivon/pipes, else /tmp/brivon-<uid>/pipes.
std::string pipe_root();

// This machine's host name in lower case (what "." stands for).
std::string local_host_name();

// Folder name a server's sockets live in: lower case, "." replaced by the host name.
Result<std::string> server_folder_name(std::string_view server);

// The servers that serve pipes under root: folders with a valid server name that hold a system
// pipe socket (a link planted in the root never counts), sorted by name.
std::vector<std::string> list_pipe_servers(const std::string& root);

// Maps a pipe path to its socket path under root. Checks the server name before any file-system call.
Result<std::string> socket_path_for_pipe(std::string_view pipe_path, std::string_view root);

}  // namespace brivon::platform
