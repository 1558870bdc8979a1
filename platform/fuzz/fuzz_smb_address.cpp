// smb:// addresses from the command line and the settings: any text is refused or gives a host
// that holds no separator and a port in range, and parsing what it names again gives the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brivon/platform/smb_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto server = brivon::platform::parse_smb_url(in);
  if (!server) return 0;
  if (server->host.empty() || server->host.find_first_of("/@\\?#; ") != std::string::npos) std::abort();
  std::string again = "smb://";
  again += server->host.find(':') != std::string::npos ? "[" + server->host + "]" : server->host;
  if (server->port != 0) again += ":" + std::to_string(server->port);
  auto back = brivon::platform::parse_smb_url(again);
  if (!back || back->host != server->host || back->port != server->port) std::abort();
  return 0;
}
