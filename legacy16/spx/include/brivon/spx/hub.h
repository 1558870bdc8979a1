// The emulated IPX network: one hub on a UDP port of the loopback address that every station's
// driver sends its packets to. The hub routes packets by network, node and socket, delivers
// broadcasts to every station with that socket open, keeps the services stations advertise with
// SAP and answers nearest-service queries itself. It can drop and reorder the packets it delivers.
//
// Hub control datagrams (station to hub; never subject to faults) begin with "IPXC" and an
// operation byte: 1 attach (answer 0x81, network[4], node[6]), 2 open socket (node[6], socket;
// sent from the UDP port that will receive the socket's packets; answer 0x82, 0 = open, 1 = in
// use), 3 close socket (node[6], socket), 4 detach (node[6]). Everything else a station sends is
// an IPX packet, accepted only from the port its source socket was opened on.
#pragma once

#include <atomic>
#include <memory>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/spx/packets.h"

namespace brivon::spx {

inline constexpr std::array<u8, 4> kHubMagic{'I', 'P', 'X', 'C'};
enum HubOp : u8 { kHubAttach = 1, kHubOpenSocket = 2, kHubCloseSocket = 3, kHubDetach = 4 };
inline constexpr u8 kHubAnswer = 0x80;

// Packet faults of the network, in percent of the packets delivered, from a seeded sequence.
struct NetworkFaults {
  unsigned drop_percent = 0;
  unsigned reorder_percent = 0;  // a packet held back until the next one has gone
  u32 seed = 1;
};

struct HubCounts {
  u64 packets = 0;    // IPX packets stations sent
  u64 delivered = 0;
  u64 dropped = 0;    // by the faults
  u64 reordered = 0;
  u64 sap_queries = 0;
  u64 rejected = 0;   // damaged, from a port that does not own the source socket, or unroutable
};

class IpxHub {
 public:
  // Starts the hub on a free port of 127.0.0.1.
  static Result<std::unique_ptr<IpxHub>> start(NetworkFaults faults = {});
  ~IpxHub();

  u16 port() const;
  Network network() const;
  HubCounts counts() const;
  // Changes the faults from now on.
  void set_faults(NetworkFaults faults);

  struct State;

 private:
  explicit IpxHub(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace brivon::spx
