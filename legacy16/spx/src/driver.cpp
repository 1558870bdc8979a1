#include "brivon/spx/driver.h"

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

#include "brivon/spx/hub.h"
#include "udp.h"

namespace brivon::spx {
namespace {

using Clock = std::chrono::steady_clock;
using detail::UdpSocket;

// Packets received ahead of the one expected that a connection keeps.
constexpr u16 kMaxHeld = 32;
constexpr auto kHubAnswerWait = std::chrono::milliseconds(1000);

void complete(Ecb& ecb, u8 code) {
  ecb.completion = code;
  ecb.in_use = false;
}

struct Outgoing {
  Ecb* ecb;
  u16 sequence;
};

struct Connection {
  u16 id = 0;
  u16 remote_id = kSpxUnassigned;
  u16 socket = 0;
  IpxAddress remote;
  bool established = false;
  Ecb* establish = nullptr;
  // Sending.
  u16 next_sequence = 0;
  u16 remote_allocation = 0;
  std::deque<Outgoing> unacked, waiting;
  Clock::time_point last_send{};
  unsigned tries = 0;
  // Receiving.
  u16 expected = 0;
  std::map<u16, std::vector<u8>> held;
  u16 advertised = 0xFFFF;
};

struct Socket {
  explicit Socket(UdpSocket u) : udp(std::move(u)) {}
  UdpSocket udp;
  std::deque<Ecb*> ipx_listens, spx_listens, connect_listens;
};

// Waits for the hub's answer to a control datagram on udp.
std::optional<std::vector<u8>> hub_answer(const UdpSocket& udp, u16 hub, u8 op) {
  const auto until = Clock::now() + kHubAnswerWait;
  while (Clock::now() < until) {
    const int fd = udp.fd();
    UdpSocket::wait_any(std::span(&fd, 1), std::chrono::milliseconds(20));
    u16 from = 0;
    while (auto d = udp.receive(&from)) {
      if (from == hub && d->size() >= 5 && std::equal(kHubMagic.begin(), kHubMagic.end(), d->begin()) &&
          (*d)[4] == (kHubAnswer | op))
        return d;
    }
  }
  return std::nullopt;
}

std::vector<u8> control(u8 op, const Node& node, std::optional<u16> socket) {
  std::vector<u8> d(kHubMagic.begin(), kHubMagic.end());
  d.push_back(op);
  d.insert(d.end(), node.begin(), node.end());
  if (socket) {
    d.push_back(u8(*socket >> 8));
    d.push_back(u8(*socket));
  }
  return d;
}

}  // namespace

struct IpxDriver::State {
  UdpSocket hub_socket;
  u16 hub = 0;
  DriverOptions options;
  Network network{};
  Node node{};
  std::map<u16, Socket> sockets;
  std::map<u16, Connection> connections;
  u16 next_connection = 0x4000;
  u64 serial = 0;

  IpxAddress address(u16 socket) const { return {network, node, socket}; }

  bool send(u16 socket, std::span<const u8> packet) {
    const auto s = sockets.find(socket);
    return s != sockets.end() && s->second.udp.send_to(hub, packet);
  }

  u16 free_listens(u16 socket) const {
    const auto s = sockets.find(socket);
    return s == sockets.end() ? 0 : u16(std::min<size_t>(s->second.spx_listens.size(), kMaxHeld));
  }
  u16 allocation(const Connection& c) const { return u16(c.expected + free_listens(c.socket) - 1); }

  void send_spx(Connection& c, std::span<u8> packet, SpxHeader h) {
    IpxHeader ipx;
    ipx.length = u16(packet.size());
    ipx.packet_type = kPacketTypeSpx;
    ipx.destination = c.remote;
    ipx.source = address(c.socket);
    put_ipx_header(packet, ipx);
    h.source_connection = c.id;
    h.acknowledge = c.expected;
    h.allocation = allocation(c);
    c.advertised = h.allocation;
    put_spx_header(packet, h);
    send(c.socket, packet);
  }

  void send_system(Connection& c, u8 extra_control, u8 datastream = 0) {
    std::array<u8, kSpxHeaderSize> p{};
    send_spx(c, p, {u8(kSpxSystem | extra_control), datastream, 0, c.remote_id, c.next_sequence, 0, 0});
  }

  void send_data(Connection& c, const Outgoing& o) {
    Ecb& e = *o.ecb;
    std::span<u8> packet = e.packet.first(e.length);
    send_spx(c, packet, {u8(packet[30] | kSpxSendAck), packet[31], 0, c.remote_id, o.sequence, 0, 0});
    c.last_send = Clock::now();
  }

  void send_more(Connection& c) {
    while (c.established && !c.waiting.empty() && !sequence_before(c.remote_allocation, c.waiting.front().sequence)) {
      if (c.unacked.empty()) c.tries = 0;
      c.unacked.push_back(c.waiting.front());
      c.waiting.pop_front();
      send_data(c, c.unacked.back());
    }
  }

  void end_connection(std::map<u16, Connection>::iterator it, u8 code) {
    Connection& c = it->second;
    if (c.establish && c.establish->in_use) complete(*c.establish, code);
    for (auto* q : {&c.unacked, &c.waiting})
      for (Outgoing& o : *q) complete(*o.ecb, code);
    connections.erase(it);
  }

  void deliver_held(Connection& c) {
    const auto s = sockets.find(c.socket);
    if (s == sockets.end()) return;
    for (auto h = c.held.find(c.expected); h != c.held.end() && !s->second.spx_listens.empty();
         h = c.held.find(c.expected)) {
      Ecb& e = *s->second.spx_listens.front();
      s->second.spx_listens.pop_front();
      e.connection = c.id;
      e.serial = ++serial;
      if (h->second.size() > e.packet.size()) {
        e.length = 0;
        complete(e, kOverflow);
      } else {
        std::copy(h->second.begin(), h->second.end(), e.packet.begin());
        e.length = h->second.size();
        complete(e, kCompleted);
      }
      c.held.erase(h);
      ++c.expected;
    }
  }

  void take_ack(Connection& c, const SpxHeader& h) {
    bool progress = false;
    while (!c.unacked.empty() && sequence_before(c.unacked.front().sequence, h.acknowledge)) {
      complete(*c.unacked.front().ecb, kCompleted);
      c.unacked.pop_front();
      progress = true;
    }
    if (progress) c.tries = 0;
    if (!sequence_before(h.allocation, c.remote_allocation)) c.remote_allocation = h.allocation;
    send_more(c);
  }

  void connection_request(u16 socket, const SpxPacket& p) {
    for (auto& [id, c] : connections)
      if (c.remote == p.ipx.source && c.remote_id == p.spx.source_connection) {
        send_system(c, 0);  // its answer was lost
        return;
      }
    Socket& s = sockets.at(socket);
    if (s.connect_listens.empty()) return;
    Ecb& e = *s.connect_listens.front();
    s.connect_listens.pop_front();
    Connection& c = new_connection(socket, p.ipx.source);
    c.remote_id = p.spx.source_connection;
    c.established = true;
    c.remote_allocation = p.spx.allocation;
    e.connection = c.id;
    e.serial = ++serial;
    complete(e, kCompleted);
    send_system(c, 0);
  }

  Connection& new_connection(u16 socket, const IpxAddress& remote) {
    while (next_connection == 0 || next_connection == kSpxUnassigned || connections.contains(next_connection))
      ++next_connection;
    Connection& c = connections[next_connection];
    c.id = next_connection++;
    c.socket = socket;
    c.remote = remote;
    return c;
  }

  void spx_packet(u16 socket, std::span<const u8> bytes) {
    auto p = parse_spx_packet(bytes);
    if (!p) return;
    const SpxHeader& h = p->spx;
    if ((h.connection_control & kSpxSystem) && h.destination_connection == kSpxUnassigned) {
      connection_request(socket, *p);
      return;
    }
    const auto it = connections.find(h.destination_connection);
    if (it == connections.end() || it->second.socket != socket || !(it->second.remote == p->ipx.source)) return;
    Connection& c = it->second;
    if (c.established && c.remote_id != h.source_connection) return;
    if (!c.established) {
      // The accept, or data that shows the accept was lost.
      c.established = true;
      c.remote_id = h.source_connection;
      if (c.establish) complete(*c.establish, kCompleted);
      c.establish = nullptr;
    }
    if ((h.connection_control & kSpxSystem) && h.datastream_type == kSpxEndOfConnection) {
      const auto s = sockets.find(socket);
      if (s != sockets.end() && !s->second.spx_listens.empty()) {
        Ecb& e = *s->second.spx_listens.front();
        s->second.spx_listens.pop_front();
        e.connection = c.id;
        e.length = 0;
        e.serial = ++serial;
        complete(e, kTerminatedByPeer);
      }
      end_connection(it, kTerminatedByPeer);
      return;
    }
    take_ack(c, h);
    if (!(h.connection_control & kSpxSystem)) {
      const u16 ahead = u16(h.sequence - c.expected);
      if (ahead < kMaxHeld && !c.held.contains(h.sequence))
        c.held.emplace(h.sequence, std::vector<u8>(bytes.begin(), bytes.begin() + p->ipx.length));
      deliver_held(c);
      send_system(c, 0);
    } else if (h.connection_control & kSpxSendAck) {
      send_system(c, 0);
    }
  }

  void ipx_packet(Socket& s, std::span<const u8> bytes, size_t length) {
    if (s.ipx_listens.empty()) return;
    Ecb& e = *s.ipx_listens.front();
    s.ipx_listens.pop_front();
    e.serial = ++serial;
    if (length > e.packet.size()) {
      e.length = 0;
      complete(e, kOverflow);
      return;
    }
    std::copy_n(bytes.begin(), length, e.packet.begin());
    e.length = length;
    complete(e, kCompleted);
  }

  void arrived(u16 socket, std::span<const u8> bytes) {
    auto h = parse_ipx_header(bytes);
    if (!h || h->destination.socket != socket) return;
    if (h->length > options.max_packet) return;  // larger than this station's network takes
    Socket& s = sockets.at(socket);
    const bool spx = h->packet_type == kPacketTypeSpx &&
                     (!s.connect_listens.empty() || !s.spx_listens.empty() ||
                      std::any_of(connections.begin(), connections.end(),
                                  [&](const auto& c) { return c.second.socket == socket; }));
    if (spx)
      spx_packet(socket, bytes);
    else
      ipx_packet(s, bytes, h->length);
  }

  void timers() {
    const auto now = Clock::now();
    for (auto it = connections.begin(); it != connections.end();) {
      Connection& c = it->second;
      const bool due = now - c.last_send > options.retransmit;
      if (!due || (c.established && c.unacked.empty() && c.waiting.empty())) {
        ++it;
        continue;
      }
      if (++c.tries > options.retries) {
        const auto next = std::next(it);
        end_connection(it, kConnectionFailed);
        it = next;
        continue;
      }
      if (!c.established) {
        send_system(c, kSpxSendAck);
        c.last_send = now;
      } else if (!c.unacked.empty()) {
        for (const Outgoing& o : c.unacked) send_data(c, o);
      } else {
        // The window is shut: send the next packet anyway, so the answer tells the window again.
        c.unacked.push_back(c.waiting.front());
        c.waiting.pop_front();
        send_data(c, c.unacked.back());
      }
      ++it;
    }
  }
};

Result<std::unique_ptr<IpxDriver>> IpxDriver::attach(u16 hub_port, DriverOptions options) {
  auto s = std::make_unique<State>();
  if (!s->hub_socket.valid()) return make_error(-1, "spx: cannot open a loopback UDP socket");
  s->hub = hub_port;
  s->options = options;
  s->options.max_packet = std::clamp<u16>(options.max_packet, kSpxHeaderSize + 1, kMaxPacket);
  const std::vector<u8> hello{kHubMagic.begin(), kHubMagic.end()};
  std::vector<u8> attach = hello;
  attach.push_back(kHubAttach);
  if (!s->hub_socket.send_to(hub_port, attach)) return make_error(-1, "spx: cannot reach the hub");
  auto answer = hub_answer(s->hub_socket, hub_port, kHubAttach);
  if (!answer || answer->size() < 15) return make_error(-1, "spx: no IPX hub answers on that port");
  std::copy_n(answer->begin() + 5, 4, s->network.begin());
  std::copy_n(answer->begin() + 9, 6, s->node.begin());
  return std::unique_ptr<IpxDriver>(new IpxDriver(std::move(s)));
}

IpxDriver::IpxDriver(std::unique_ptr<State> state) : state_(std::move(state)) {}

IpxDriver::~IpxDriver() {
  while (!state_->sockets.empty()) close_socket(state_->sockets.begin()->first);
  state_->hub_socket.send_to(state_->hub, control(kHubDetach, state_->node, std::nullopt));
}

u16 IpxDriver::max_packet_size() const { return state_->options.max_packet; }
IpxAddress IpxDriver::address(u16 socket) const { return state_->address(socket); }

bool IpxDriver::open_socket(u16 socket) {
  State& s = *state_;
  if (s.sockets.contains(socket)) return false;
  UdpSocket udp;
  if (!udp.valid() || !udp.send_to(s.hub, control(kHubOpenSocket, s.node, socket))) return false;
  auto answer = hub_answer(udp, s.hub, kHubOpenSocket);
  if (!answer || answer->size() < 6 || (*answer)[5] != 0) return false;
  s.sockets.emplace(socket, Socket(std::move(udp)));
  return true;
}

void IpxDriver::close_socket(u16 socket) {
  State& s = *state_;
  const auto it = s.sockets.find(socket);
  if (it == s.sockets.end()) return;
  for (auto c = s.connections.begin(); c != s.connections.end();) {
    const auto next = std::next(c);
    if (c->second.socket == socket) spx_abort(c->first);
    c = next;
  }
  for (auto* q : {&it->second.ipx_listens, &it->second.spx_listens, &it->second.connect_listens})
    for (Ecb* e : *q) complete(*e, kCancelled);
  it->second.udp.send_to(s.hub, control(kHubCloseSocket, s.node, socket));
  s.sockets.erase(it);
}

void IpxDriver::send_packet(u16 socket, Ecb& ecb) {
  State& s = *state_;
  if (!s.sockets.contains(socket)) return complete(ecb, kSocketNotOpen);
  if (ecb.length < kIpxHeaderSize || ecb.length > s.options.max_packet || ecb.length > ecb.packet.size())
    return complete(ecb, kOverflow);
  const std::span<u8> p = ecb.packet.first(ecb.length);
  IpxHeader h;
  h.length = u16(ecb.length);
  h.packet_type = p[5];
  std::copy_n(p.begin() + 6, 4, h.destination.network.begin());
  std::copy_n(p.begin() + 10, 6, h.destination.node.begin());
  h.destination.socket = get_u16be(p, 16);
  h.source = s.address(socket);
  put_ipx_header(p, h);
  complete(ecb, s.send(socket, p) ? kCompleted : kSocketNotOpen);
}

void IpxDriver::listen_packet(u16 socket, Ecb& ecb) {
  const auto it = state_->sockets.find(socket);
  if (it == state_->sockets.end()) return complete(ecb, kSocketNotOpen);
  ecb.in_use = true;
  it->second.ipx_listens.push_back(&ecb);
}

void IpxDriver::spx_listen(u16 socket, Ecb& ecb) {
  State& s = *state_;
  const auto it = s.sockets.find(socket);
  if (it == s.sockets.end()) return complete(ecb, kSocketNotOpen);
  ecb.in_use = true;
  it->second.spx_listens.push_back(&ecb);
  for (auto& [id, c] : s.connections) {
    if (c.socket != socket || !c.established) continue;
    s.deliver_held(c);
    if (s.allocation(c) != c.advertised) s.send_system(c, 0);
  }
}

void IpxDriver::spx_listen_for_connection(u16 socket, Ecb& ecb) {
  const auto it = state_->sockets.find(socket);
  if (it == state_->sockets.end()) return complete(ecb, kSocketNotOpen);
  ecb.in_use = true;
  it->second.connect_listens.push_back(&ecb);
}

void IpxDriver::spx_establish(u16 socket, const IpxAddress& remote, Ecb& ecb) {
  State& s = *state_;
  if (!s.sockets.contains(socket)) return complete(ecb, kSocketNotOpen);
  Connection& c = s.new_connection(socket, remote);
  ecb.in_use = true;
  ecb.connection = c.id;
  c.establish = &ecb;
  s.send_system(c, kSpxSendAck);
  c.last_send = Clock::now();
}

void IpxDriver::spx_send(u16 connection, Ecb& ecb) {
  State& s = *state_;
  const auto it = s.connections.find(connection);
  if (it == s.connections.end()) return complete(ecb, kNoConnection);
  if (ecb.length < kSpxHeaderSize || ecb.length > s.options.max_packet || ecb.length > ecb.packet.size())
    return complete(ecb, kOverflow);
  ecb.in_use = true;
  ecb.connection = connection;
  it->second.waiting.push_back({&ecb, it->second.next_sequence++});
  s.send_more(it->second);
}

void IpxDriver::spx_abort(u16 connection) {
  State& s = *state_;
  const auto it = s.connections.find(connection);
  if (it == s.connections.end()) return;
  if (it->second.established) {
    // Twice: the network may lose one, and the other side has no other way to learn of it.
    for (int i = 0; i < 2; ++i) s.send_system(it->second, 0, kSpxEndOfConnection);
  }
  s.end_connection(it, kCancelled);
}

bool IpxDriver::spx_alive(u16 connection) const { return state_->connections.contains(connection); }

void IpxDriver::take_datagram(u16 socket, std::span<const u8> datagram) {
  if (state_->sockets.contains(socket)) state_->arrived(socket, datagram);
}

void IpxDriver::relinquish(std::chrono::milliseconds wait) {
  State& s = *state_;
  std::vector<int> fds;
  for (const auto& [n, sock] : s.sockets) fds.push_back(sock.udp.fd());
  if (wait.count() > 0) UdpSocket::wait_any(fds, wait);
  for (auto& [n, sock] : s.sockets) {
    while (auto d = sock.udp.receive()) s.arrived(n, *d);
  }
  s.timers();
}

}  // namespace brivon::spx
