// Names of servers reached over SMB: "smb://HOST[:PORT]" addresses and the client settings'
// "Servers" table that maps a server name to one. No I/O beyond the settings store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/platform/settings.h"

namespace brivon::platform {

struct SmbServer {
  std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
  u16 port = 0;      // 0: the SMB port, 445
};

inline constexpr std::string_view kSmbScheme = "smb://";

bool is_smb_url(std::string_view text);
// "smb://HOST[:PORT]" (IPv6 as "smb://[ADDR]:PORT"); refuses user parts, paths, queries, an
// empty host, characters a host name cannot hold and ports outside 1 to 65535.
Result<SmbServer> parse_smb_url(std::string_view url);

// The client settings' table of remote servers: under this key, each value's name is a server
// name and its text "smb://HOST[:PORT]".
inline constexpr std::string_view kServersKey = "Software\\Keldan\\Brivon\\Settings\\Servers";
// The remote server a name stands for: itself when it is an smb:// address, its "Servers" entry
// when it has one; empty for a local server. An entry that does not parse is an error.
Result<std::optional<SmbServer>> remote_server(const SettingsStore& settings, std::string_view name);
// The plain server name the link holds for a name that remote_server() resolves: the host of an
// smb:// address, else the name itself.
std::string link_server_name(std::string_view name);

}  // namespace brivon::platform
