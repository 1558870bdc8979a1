// The workstation's IPX/SPX driver, emulated: a station on an IpxHub. Its calls follow the
// driver's: sockets, event control blocks (Ecb) the caller posts and polls, and SPX connections
// with sequence numbers, acknowledgements, an allocation window and retransmission. Packets on a
// connection reach the caller's listen blocks in sequence order whatever order the network brings
// them in. Nothing happens between calls: relinquish() is where packets are read, blocks
// completed and timers run, as the caller gives the driver time while it waits.
//
// One thread uses a driver at a time. A posted Ecb must stay alive until it completes or is
// cancelled (closing its socket, aborting its connection or destroying the driver).
#pragma once

#include <chrono>
#include <memory>
#include <span>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/spx/packets.h"

namespace brivon::spx {

// Completion codes of an Ecb.
enum Completion : u8 {
  kCompleted = 0x00,
  kTerminatedByPeer = 0xEC,  // the other side ended the connection
  kConnectionFailed = 0xED,  // no acknowledgement after every retry
  kNoConnection = 0xEE,
  kCancelled = 0xFC,
  kOverflow = 0xFD,          // the packet did not fit the block's buffer; nothing was copied
  kSocketNotOpen = 0xFF,
};

struct Ecb {
  bool in_use = false;  // set while the driver holds the block
  u8 completion = kCompleted;
  // The whole packet, headers included: what to send, or where a received packet goes.
  std::span<u8> packet;
  size_t length = 0;     // send: bytes of packet to send; receive: bytes received
  u16 connection = 0;    // SPX: the connection the block belongs to
  u64 serial = 0;        // received blocks: order of completion
};

struct DriverOptions {
  // Largest IPX packet this station handles, headers included (at most 1,500).
  u16 max_packet = kMaxPacket;
  std::chrono::milliseconds retransmit{25};
  // Retransmissions without progress before a connection fails (10 seconds: a busy machine may
  // hold a peer back for a while).
  unsigned retries = 400;
};

class IpxDriver {
 public:
  // Attaches a station to the hub at hub_port; an error when no hub answers.
  static Result<std::unique_ptr<IpxDriver>> attach(u16 hub_port, DriverOptions options = {});
  ~IpxDriver();

  u16 max_packet_size() const;
  IpxAddress address(u16 socket) const;

  // False when the socket is open already at this station or the hub refuses it.
  bool open_socket(u16 socket);
  // Cancels the socket's blocks and ends its connections.
  void close_socket(u16 socket);

  // IPX: the caller fills the destination in the header; the driver fills source and length.
  void send_packet(u16 socket, Ecb& ecb);
  void listen_packet(u16 socket, Ecb& ecb);
  // The next hop towards an address; the emulated network is one segment.
  Node immediate_address(const IpxAddress& to) const { return to.node; }

  // SPX. A sequenced packet is sent with the connection-control and datastream bytes the caller
  // put at offsets 30 and 31 of the packet; the send completes when the other side acknowledges
  // it. Listen blocks are shared by every connection of the socket.
  void spx_listen(u16 socket, Ecb& ecb);
  void spx_listen_for_connection(u16 socket, Ecb& ecb);  // completes with ecb.connection set
  void spx_establish(u16 socket, const IpxAddress& remote, Ecb& ecb);  // ecb.connection set at once
  void spx_send(u16 connection, Ecb& ecb);
  void spx_abort(u16 connection);
  bool spx_alive(u16 connection) const;

  // What relinquish() does with one datagram that arrived on socket; fuzz targets feed packets
  // here without a network.
  void take_datagram(u16 socket, std::span<const u8> datagram);

  // Reads what arrived, completes blocks and runs the timers, waiting up to wait for traffic.
  void relinquish(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

  struct State;

 private:
  explicit IpxDriver(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace brivon::spx
