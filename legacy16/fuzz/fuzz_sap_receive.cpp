// SAP answers as a workstation receives them: through the driver into 1,470-byte buffers, then
// read as 66-byte items and searched for the fax server.
#include <array>
#include <cstdint>

#include "brivon/spx/packets.h"
#include "fuzz_station.h"

using namespace brivon;
using namespace brivon::spx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  IpxDriver& driver = fuzzing::station();
  static const bool opened = driver.open_socket(kSapSocket);
  if (!opened) std::abort();
  static std::array<std::array<u8, 1470>, 4> buffers{};
  static std::array<Ecb, 4> listens;
  for (size_t i = 0; i < listens.size(); ++i) {
    if (listens[i].in_use) continue;
    listens[i].packet = buffers[i];
    driver.listen_packet(kSapSocket, listens[i]);
  }
  for (std::span<const u8> d : fuzzing::datagrams({data, size})) driver.take_datagram(kSapSocket, d);

  for (Ecb& e : listens) {
    fuzzing::check_received(e);
    if (e.in_use || e.completion != kCompleted) continue;
    auto entries = parse_sap_response(e.packet.first(e.length));
    if (!entries) std::abort();  // the driver took only whole packets
    if (entries->size() != (e.length - kIpxHeaderSize) / kSapItemSize) std::abort();
    for (const SapEntry& entry : *entries)
      if (entry.name.size() >= kSapNameSize) std::abort();
    if (!entries->empty()) {
      const SapEntry& first = entries->front();
      const auto found = find_sap_server(*entries, first.server_type, first.name);
      const bool answers = first.response_type == kSapGeneralResponse || first.response_type == kSapNearestResponse;
      if (answers && !found) std::abort();
    }
  }
  // The bytes as a packet of their own, without the driver.
  (void)parse_sap_query({data, size});
  (void)parse_sap_response({data, size});
  return 0;
}
