// The Unix socket address of a path, for the server and the client.
#pragma once

#include <sys/un.h>

#include <cstring>
#include <optional>
#include <string>

namespace brivon::dde {

inline std::optional<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof a.sun_path) return std::nullopt;
  std::memcpy(a.sun_path, path.data(), path.size());
  return a;
}

}  // namespace brivon::dde
