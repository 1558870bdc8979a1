// SPX packets as a listening station receives them: connection requests, data, acknowledgements
// and ends of connection in any order, into the driver's listen blocks.
#include <array>
#include <cstdint>

#include "brivon/spx/packets.h"
#include "fuzz_station.h"

using namespace brivon;
using namespace brivon::spx;

// Socket shared by all calls in this target: the connection listen, the data listens and the
// datagrams handed in must name the same one to meet.
constexpr u16 kSocket = 0x86F3;

// Station and blocks live on between inputs, so an input's outcome can depend on those run before
// it. Any broken rule ends the process through abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IpxDriver& driver = fuzzing::station();
  static const bool opened = driver.open_socket(kSocket);
  if (!opened) std::abort();
  // Static because a block still in use when an input ends is left with the driver, and its buffer
  // must outlast this call.
  static std::array<std::array<u8, kMaxPacket>, 4> buffers{};
  static std::array<Ecb, 4> listens;
  static std::array<u8, kSpxHeaderSize> connect_buffer{};
  static Ecb connect;
  if (!connect.in_use) {
    connect.packet = connect_buffer;
    driver.spx_listen_for_connection(kSocket, connect);
  }
  for (size_t i = 0; i < listens.size(); ++i) {
    if (listens[i].in_use) continue;
    listens[i].packet = buffers[i];
    driver.spx_listen(kSocket, listens[i]);
  }
  for (std::span<const u8> d : fuzzing::datagrams({data, size})) {
    driver.take_datagram(kSocket, d);
    for (Ecb& e : listens) {
      fuzzing::check_received(e);
      // Checked before the block is posted again below, while its length and connection still
      // describe the packet just received.
      if (!e.in_use && e.completion == kCompleted) {
        auto p = parse_spx_packet(e.packet.first(e.length));
        if (!p) std::abort();
        if (!driver.spx_alive(e.connection)) std::abort();
      }
      if (!e.in_use) driver.spx_listen(kSocket, e);
    }
  }
  (void)parse_spx_packet({data, size});
  return 0;
}
