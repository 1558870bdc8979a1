#include "brivon/spx/hub.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "udp.h"

namespace brivon::spx {
namespace {

using Clock = std::chrono::steady_clock;
using detail::UdpSocket;

constexpr Network kNetwork{0x00, 0x00, 0xB1, 0x16};
// How long a packet held back for reordering waits for a follower.
constexpr auto kHoldLimit = std::chrono::milliseconds(15);

struct SocketKey {
  Node node;
  u16 socket;
  auto operator<=>(const SocketKey&) const = default;
};

}  // namespace

struct IpxHub::State {
  UdpSocket udp;
  mutable std::mutex mutex;
  NetworkFaults faults;
  std::mt19937 random;
  HubCounts counts;
  u32 next_node = 1;
  std::map<SocketKey, u16> sockets;   // -> UDP port of the station's socket
  std::map<SocketKey, SapEntry> services;  // by the advertised address
  struct Held {
    u16 port;
    std::vector<u8> packet;
    Clock::time_point since;
  };
  std::optional<Held> held;
  std::atomic<bool> stop{false};
  std::thread thread;

  bool chance(unsigned percent) { return percent != 0 && random() % 100 < percent; }

  // One packet towards a station, through the faults.
  void deliver(u16 port, std::vector<u8> packet) {
    if (chance(faults.drop_percent)) {
      ++counts.dropped;
      return;
    }
    if (!held && chance(faults.reorder_percent)) {
      ++counts.reordered;
      held = Held{port, std::move(packet), Clock::now()};
      return;
    }
    udp.send_to(port, packet);
    ++counts.delivered;
    release_held();
  }

  void release_held() {
    if (!held) return;
    udp.send_to(held->port, held->packet);
    ++counts.delivered;
    held.reset();
  }

  void answer(u16 port, std::initializer_list<u8> body) {
    std::vector<u8> reply(kHubMagic.begin(), kHubMagic.end());
    reply.insert(reply.end(), body);
    udp.send_to(port, reply);
  }

  static Node node_at(std::span<const u8> b, size_t at) {
    Node n;
    std::copy_n(b.begin() + at, 6, n.begin());
    return n;
  }

  void control(u16 from, std::span<const u8> d) {
    const u8 op = d[4];
    if (op == kHubAttach) {
      const u32 n = next_node++;
      answer(from, {u8(kHubAnswer | kHubAttach), kNetwork[0], kNetwork[1], kNetwork[2], kNetwork[3], 0x02, 0x00,
                    u8(n >> 24), u8(n >> 16), u8(n >> 8), u8(n)});
      return;
    }
    if (op == kHubDetach && d.size() >= 11) {
      const Node node = node_at(d, 5);
      std::erase_if(sockets, [&](const auto& s) { return s.first.node == node; });
      std::erase_if(services, [&](const auto& s) { return s.first.node == node; });
      return;
    }
    if (d.size() < 13) return;
    const SocketKey key{node_at(d, 5), get_u16be(d, 11)};
    if (op == kHubOpenSocket) {
      const bool taken = sockets.contains(key);
      if (!taken) sockets[key] = from;
      answer(from, {u8(kHubAnswer | kHubOpenSocket), u8(taken ? 1 : 0)});
    } else if (op == kHubCloseSocket) {
      const auto it = sockets.find(key);
      if (it != sockets.end() && it->second == from) sockets.erase(it);
      services.erase(key);
    }
  }

  void sap(const IpxHeader& h, std::span<const u8> packet) {
    if (auto query = parse_sap_query(packet); query && query->query_type == kSapNearestQuery) {
      ++counts.sap_queries;
      std::vector<SapEntry> found;
      for (const auto& [key, e] : services)
        if (e.server_type == query->server_type && found.size() < (kMaxPacket - kIpxHeaderSize) / kSapItemSize)
          found.push_back(e);
      if (found.empty()) return;
      std::vector<u8> reply(kIpxHeaderSize + found.size() * kSapItemSize);
      IpxHeader r;
      r.length = u16(reply.size());
      r.destination = h.source;
      r.source = {kNetwork, Node{}, kSapSocket};
      put_ipx_header(reply, r);
      for (size_t i = 0; i < found.size(); ++i) {
        found[i].response_type = kSapNearestResponse;
        put_sap_entry(reply, i, found[i]);
      }
      deliver(sockets.at({h.source.node, h.source.socket}), std::move(reply));
      return;
    }
    // Advertisements: a station names services at its own node only.
    auto entries = parse_sap_response(packet);
    if (!entries) return;
    for (SapEntry& e : *entries)
      if (e.response_type == kSapGeneralResponse && e.address.node == h.source.node)
        services[{e.address.node, e.address.socket}] = std::move(e);
  }

  void packet(u16 from, std::vector<u8> bytes) {
    ++counts.packets;
    auto h = parse_ipx_header(bytes);
    if (!h) {
      ++counts.rejected;
      return;
    }
    const auto owner = sockets.find({h->source.node, h->source.socket});
    if (owner == sockets.end() || owner->second != from || h->source.network != kNetwork) {
      ++counts.rejected;
      return;
    }
    bytes.resize(h->length);
    const bool here = h->destination.network == kNetwork || h->destination.network == Network{};
    if (!here) {
      ++counts.rejected;
      return;
    }
    if (h->destination.node == kBroadcastNode) {
      if (h->destination.socket == kSapSocket) sap(*h, bytes);
      for (const auto& [key, port] : sockets)
        if (key.socket == h->destination.socket && key.node != h->source.node) deliver(port, bytes);
      return;
    }
    const auto to = sockets.find({h->destination.node, h->destination.socket});
    if (to == sockets.end()) {
      ++counts.rejected;
      return;
    }
    deliver(to->second, std::move(bytes));
  }

  void run() {
    const int fd = udp.fd();
    while (!stop) {
      UdpSocket::wait_any(std::span(&fd, 1), std::chrono::milliseconds(5));
      std::lock_guard lock(mutex);
      u16 from = 0;
      while (auto d = udp.receive(&from)) {
        if (d->size() >= 5 && std::equal(kHubMagic.begin(), kHubMagic.end(), d->begin()))
          control(from, *d);
        else
          packet(from, std::move(*d));
      }
      if (held && Clock::now() - held->since > kHoldLimit) release_held();
    }
  }
};

Result<std::unique_ptr<IpxHub>> IpxHub::start(NetworkFaults faults) {
  auto s = std::make_unique<State>();
  if (!s->udp.valid()) return make_error(-1, "spx: hub cannot bind a loopback UDP port");
  s->faults = faults;
  s->random.seed(faults.seed);
  State* raw = s.get();
  s->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<IpxHub>(new IpxHub(std::move(s)));
}

IpxHub::IpxHub(std::unique_ptr<State> state) : state_(std::move(state)) {}

IpxHub::~IpxHub() {
  state_->stop = true;
  state_->thread.join();
}

u16 IpxHub::port() const { return state_->udp.port(); }
Network IpxHub::network() const { return kNetwork; }

HubCounts IpxHub::counts() const {
  std::lock_guard lock(state_->mutex);
  return state_->counts;
}

void IpxHub::set_faults(NetworkFaults faults) {
  std::lock_guard lock(state_->mutex);
  state_->faults = faults;
  state_->random.seed(faults.seed);
}

}  // namespace brivon::spx
