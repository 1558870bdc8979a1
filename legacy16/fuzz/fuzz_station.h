// One station on a hub of its own for the fuzz targets, made once per process, and the input
// split into datagrams (each a big-endian u16 length and that many bytes).
#pragma once

#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "brivon/spx/driver.h"
#include "brivon/spx/hub.h"

namespace brivon::spx::fuzzing {

inline IpxDriver& station() {
  static std::unique_ptr<IpxHub> hub = [] {
    auto h = IpxHub::start();
    if (!h) std::abort();
    return std::move(*h);
  }();
  static std::unique_ptr<IpxDriver> driver = [] {
    auto d = IpxDriver::attach(hub->port());
    if (!d) std::abort();
    return std::move(*d);
  }();
  return *driver;
}

inline std::vector<std::span<const u8>> datagrams(std::span<const u8> input) {
  std::vector<std::span<const u8>> out;
  while (input.size() >= 2) {
    const size_t n = std::min<size_t>(get_u16be(input, 0), input.size() - 2);
    out.push_back(input.subspan(2, n));
    input = input.subspan(2 + n);
  }
  return out;
}

// A completed receive block holds one whole packet that fits it, as its own header states.
inline void check_received(const Ecb& e) {
  if (e.in_use) return;
  if (e.length > e.packet.size()) std::abort();
  if (e.completion == kCompleted && e.length > 0) {
    auto h = parse_ipx_header(e.packet.first(e.length));
    if (!h || h->length != e.length) std::abort();
  }
}

}  // namespace brivon::spx::fuzzing
