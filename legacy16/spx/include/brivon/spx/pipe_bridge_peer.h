// The server side of the SPX pipe transport, for tests and trials: a station on the emulated
// network that advertises the fax server with SAP (type 0x05EC under the server's name), accepts
// SPX connections on socket 0x86F3 and carries each connection's open, read, write and close
// requests to the server's pipes through a platform transport. The emulator itself stays as it is.
#pragma once

#include <memory>
#include <string>

#include "brivon/base/result.h"
#include "brivon/spx/packets.h"

namespace brivon::platform {
class Transport;
}

namespace brivon::spx {

inline constexpr u16 kFaxServerType = 0x05EC;
inline constexpr u16 kPipeBridgeSocket = 0x86F3;

// Requests on a connection (little-endian u16 fields in the data part).
enum BridgeRequest : u16 { kBridgeOpen = 1, kBridgeRead = 2, kBridgeWrite = 3, kBridgeClose = 4 };
inline constexpr size_t kBridgePathSize = 80;
inline constexpr size_t kBridgeOpenSize = 4 + kBridgePathSize;

struct BridgePeerOptions {
  u16 hub_port = 0;
  std::string server_name;           // advertised; at most 47 characters
  platform::Transport* pipes = nullptr;  // opens the server's pipes; must outlive the peer
  u16 max_packet = kMaxPacket;
};

struct BridgePeerCounts {
  unsigned connections = 0;
  unsigned pipes_opened = 0;
  unsigned refused = 0;  // open requests that named no pipe the server has, and damaged requests
};

class SpxBridgePeer {
 public:
  // Attached, advertising and serving on its own thread when it returns.
  static Result<std::unique_ptr<SpxBridgePeer>> start(BridgePeerOptions options);
  ~SpxBridgePeer();

  BridgePeerCounts counts() const;

  struct State;

 private:
  explicit SpxBridgePeer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace brivon::spx
