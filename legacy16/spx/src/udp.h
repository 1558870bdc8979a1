// UDP sockets on the loopback address: the wires of the emulated IPX network. Nothing here sends
// anywhere but 127.0.0.1.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::spx::detail {

class UdpSocket {
 public:
  // Bound to 127.0.0.1:port (0: a free port); invalid() when that fails.
  explicit UdpSocket(u16 port = 0);
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&&) = delete;
  UdpSocket(const UdpSocket&) = delete;

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  u16 port() const { return port_; }

  bool send_to(u16 port, std::span<const u8> bytes) const;
  // One datagram, or nullopt when none is waiting; from_port tells the sender's port. Datagrams
  // from anywhere but the loopback address are dropped.
  std::optional<std::vector<u8>> receive(u16* from_port = nullptr) const;
  // Waits up to wait for a datagram on any of the sockets.
  static void wait_any(std::span<const int> fds, std::chrono::milliseconds wait);

 private:
  int fd_ = -1;
  u16 port_ = 0;
};

}  // namespace brivon::spx::detail
