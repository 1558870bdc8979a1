#include "brivon/platform/smb_address.h"

#include "brivon/base/text.h"
#include "brivon/platform/channel.h"

namespace brivon::platform {
namespace {

bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

Error bad_url(std::string_view url, const char* why) { return make_error(kErrBadServerName, why, std::string(url)); }

}  // namespace

bool is_smb_url(std::string_view text) {
  return text.size() >= kSmbScheme.size() && to_lower_ascii(text.substr(0, kSmbScheme.size())) == kSmbScheme;
}

Result<SmbServer> parse_smb_url(std::string_view url) {
  if (!is_smb_url(url)) return bad_url(url, "platform: not an smb:// address");
  std::string_view rest = url.substr(kSmbScheme.size());
  // One closing slash is allowed; a second one is caught by the next test.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find_first_of("/@?#;\\") != std::string_view::npos)
    return bad_url(url, "platform: an smb:// address names a host and a port only");
  SmbServer server;
  std::string_view port;
  if (rest.starts_with("[")) {
    // Brackets keep the colons of an IPv6 address apart from the port colon: [::1]:1445 gives host
    // ::1 and port 1445.
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return bad_url(url, "platform: unclosed [ in an smb:// address");
    server.host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return bad_url(url, "platform: junk after ] in an smb:// address");
    if (server.host.empty() || server.host.find_first_not_of("0123456789abcdefABCDEF:.") != std::string::npos)
      return bad_url(url, "platform: not an IPv6 address");
    port = rest.empty() ? rest : rest.substr(1);
    if (rest.size() == 1) return bad_url(url, "platform: empty port in an smb:// address");
  } else {
    // An IPv6 address without brackets fails here: fe80::1 splits into host fe80 and port :1,
    // which is not a number.
    const size_t colon = rest.find(':');
    server.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      port = rest.substr(colon + 1);
      if (port.empty()) return bad_url(url, "platform: empty port in an smb:// address");
    }
    if (server.host.empty()) return bad_url(url, "platform: no host in an smb:// address");
    for (const char c : server.host)
      if (!host_char(c)) return bad_url(url, "platform: a host name holds letters, digits, '.', '-' and '_'");
  }
  if (!port.empty()) {
    unsigned value = 0;
    for (const char c : port) {
      // Testing value before each digit keeps it from overflowing: it is at most 65535 here, so at
      // most 655359 after the step. The test after the loop catches 65536 and 0.
      if (c < '0' || c > '9' || value > 65535) return bad_url(url, "platform: the port is a number, 1 to 65535");
      value = value * 10 + unsigned(c - '0');
    }
    if (value < 1 || value > 65535) return bad_url(url, "platform: the port is a number, 1 to 65535");
    server.port = u16(value);
  }
  return server;
}

// Three outcomes: an error for a malformed address, an empty optional for a name with no entry or
// a blank one, or the server. A bad entry is reported, not treated as missing.
Result<std::optional<SmbServer>> remote_server(const SettingsStore& settings, std::string_view name) {
  if (is_smb_url(name)) {
    auto server = parse_smb_url(name);
    if (!server) return server.error();
    return std::optional<SmbServer>(*server);
  }
  auto entry = settings.get_text(kServersKey, name);
  if (!entry || trim_blanks(*entry).empty()) return std::optional<SmbServer>();
  auto server = parse_smb_url(trim_blanks(*entry));
  if (!server) return server.error();
  return std::optional<SmbServer>(*server);
}

// An address that does not parse comes back unchanged, as a plain name does.
std::string link_server_name(std::string_view name) {
  if (!is_smb_url(name)) return std::string(name);
  auto server = parse_smb_url(name);
  return server ? server->host : std::string(name);
}

}  // namespace brivon::platform
