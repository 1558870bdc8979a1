// A forwarder's greeting is the first thing a loopback connection sends: any bytes are refused
// or name one of the two pipes and a session of the allowed characters, and never pass without
// the token.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "protocol/forwarded.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kToken = "00112233445566778899aabbccddeeff0011223344556677";
  auto pipe = brivon::emulator::parse_forward_line(in, kToken);
  if (pipe) {
    if (in.find(kToken) == std::string_view::npos) std::abort();
    if (pipe->session.empty() || pipe->session.size() > brivon::emulator::kMaxForwardSession) std::abort();
    for (const char c : pipe->session)
      if (c == ' ' || c == '/' || c == '\\' || c == '\n' || c == '\0') std::abort();
  }
  if (brivon::emulator::parse_forward_line(in, "")) std::abort();
  return 0;
}
