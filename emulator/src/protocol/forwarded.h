// Pipes carried by a forwarder (an SMB server in front of the emulator) over the loopback TCP
// listener. Each connection starts with one line:
//
//   BRIVON-FORWARD 1 <token> <pipe> <session>\n
//
// token: the secret the emulator wrote to its token file (a local program that cannot read it
// cannot claim a session); pipe: "brivon" or "faxbios.pip"; session: the forwarder's name for the
// client's SMB session (1 to 64 of A-Z a-z 0-9 . _ : -). The system and faxbios pipes of one
// session are paired; records never say whose they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/platform/channel.h"
#include "brivon/records/catalogue.h"

namespace brivon::emulator {

inline constexpr std::string_view kForwardMagic = "BRIVON-FORWARD";
inline constexpr size_t kMaxForwardLine = 200;
inline constexpr size_t kMaxForwardSession = 64;

struct ForwardedPipe {
  link::Channel channel = link::Channel::System;
  std::string session;
};

// Checks one line (without its newline) against the token.
Result<ForwardedPipe> parse_forward_line(std::string_view line, std::string_view token);

// Reads the line from a fresh connection and checks it.
Result<ForwardedPipe> read_forward_line(platform::Channel& channel, std::string_view token);

// A fresh random token (hex), written to path (mode 0600, replacing what was there).
Result<std::string> write_forward_token(const std::string& path);

}  // namespace brivon::emulator
