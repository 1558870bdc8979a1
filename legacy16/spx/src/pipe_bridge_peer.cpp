#include "brivon/spx/pipe_bridge_peer.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "brivon/platform/channel.h"
#include "brivon/spx/driver.h"

namespace brivon::spx {
namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kListens = 8;
constexpr auto kAdvertiseEvery = std::chrono::milliseconds(500);

struct Outgoing {
  std::vector<u8> bytes;
  Ecb ecb;
};

struct Link {
  std::unique_ptr<platform::Channel> pipe;
  size_t block = kMaxSpxData;  // largest data part towards the client
  size_t write_left = 0;
  std::deque<std::unique_ptr<Outgoing>> sending;
};

}  // namespace

struct SpxBridgePeer::State {
  BridgePeerOptions options;
  std::unique_ptr<IpxDriver> driver;
  std::array<std::array<u8, kMaxPacket>, kListens> buffers{};
  std::array<Ecb, kListens> listens;
  std::array<u8, kSpxHeaderSize> connect_buffer{};
  Ecb connect;
  std::map<u16, Link> links;
  mutable std::mutex mutex;
  BridgePeerCounts counts;
  std::atomic<bool> stop{false};
  std::thread thread;
  Clock::time_point advertised{};

  void advertise() {
    std::array<u8, kIpxHeaderSize + kSapItemSize> p{};
    IpxHeader h;
    h.length = u16(p.size());
    h.destination = {Network{}, kBroadcastNode, kSapSocket};
    put_ipx_header(p, h);
    SapEntry e;
    e.response_type = kSapGeneralResponse;
    e.server_type = kFaxServerType;
    e.name = options.server_name;
    e.address = driver->address(kPipeBridgeSocket);
    put_sap_entry(p, 0, e);
    Ecb ecb;
    ecb.packet = p;
    ecb.length = p.size();
    driver->send_packet(kSapSocket, ecb);
    advertised = Clock::now();
  }

  void send(u16 connection, Link& link, std::span<const u8> data) {
    auto o = std::make_unique<Outgoing>();
    o->bytes.assign(kSpxHeaderSize, 0);
    o->bytes.insert(o->bytes.end(), data.begin(), data.end());
    o->bytes[30] = kSpxEndOfMessage;
    o->ecb.packet = o->bytes;
    o->ecb.length = o->bytes.size();
    driver->spx_send(connection, o->ecb);
    link.sending.push_back(std::move(o));
  }

  void refuse(u16 connection) {
    std::lock_guard lock(mutex);
    ++counts.refused;
    (void)connection;
  }

  void open(u16 connection, Link& link, std::span<const u8> d) {
    if (d.size() != kBridgeOpenSize) return end(connection, true);
    const auto path_field = d.subspan(4, kBridgePathSize);
    const auto nul = std::find(path_field.begin(), path_field.end(), u8(0));
    bool opened = false;
    if (nul != path_field.end() && !link.pipe) {
      auto pipe = options.pipes->open(std::string(path_field.begin(), nul));
      if (pipe) {
        link.pipe = std::move(*pipe);
        opened = true;
      }
    }
    const u16 client_block = get_u16le(d, 2);
    link.block = std::clamp<size_t>(client_block, 1, driver->max_packet_size() - kSpxHeaderSize);
    {
      std::lock_guard lock(mutex);
      ++(opened ? counts.pipes_opened : counts.refused);
    }
    std::array<u8, 2> answer{};
    put_u16le(answer, 0, opened ? 1 : 0);
    send(connection, link, answer);
  }

  void read(u16 connection, Link& link, size_t wanted) {
    std::vector<u8> bytes(wanted);
    if (!link.pipe || !link.pipe->read_all(bytes)) return end(connection, true);
    for (size_t at = 0; at < wanted; at += link.block)
      send(connection, link, std::span(bytes).subspan(at, std::min(link.block, wanted - at)));
  }

  void request(u16 connection, Link& link, std::span<const u8> d) {
    if (link.write_left > 0) {
      if (d.size() > link.write_left || !link.pipe || !link.pipe->write_all(d)) return end(connection, true);
      link.write_left -= d.size();
      return;
    }
    if (d.size() < 2) return end(connection, true);
    switch (get_u16le(d, 0)) {
      case kBridgeOpen: return open(connection, link, d);
      case kBridgeRead:
        if (d.size() != 4) return end(connection, true);
        return read(connection, link, get_u16le(d, 2));
      case kBridgeWrite:
        if (d.size() != 4) return end(connection, true);
        link.write_left = get_u16le(d, 2);
        return;
      case kBridgeClose: return end(connection, false);
      default: return end(connection, true);
    }
  }

  // The client closes, or breaks the rules of the requests: the pipe and the connection go.
  void end(u16 connection, bool damaged) {
    if (damaged) refuse(connection);
    driver->spx_abort(connection);
    links.erase(connection);
  }

  void received(Ecb& e) {
    const u16 c = e.connection;
    const bool ok = e.completion == kCompleted;
    std::vector<u8> packet(e.packet.begin(), e.packet.begin() + (ok ? e.length : 0));
    driver->spx_listen(kPipeBridgeSocket, e);
    const auto it = links.find(c);
    if (it == links.end()) return;
    if (!ok) return end(c, false);
    auto p = parse_spx_packet(packet);
    if (!p) return end(c, true);
    request(c, it->second, p->data);
  }

  void run() {
    while (!stop) {
      driver->relinquish(std::chrono::milliseconds(5));
      if (!connect.in_use) {
        if (connect.completion == kCompleted) {
          links[connect.connection];
          std::lock_guard lock(mutex);
          ++counts.connections;
        }
        driver->spx_listen_for_connection(kPipeBridgeSocket, connect);
      }
      std::vector<Ecb*> done;
      for (Ecb& e : listens)
        if (!e.in_use) done.push_back(&e);
      std::sort(done.begin(), done.end(), [](const Ecb* a, const Ecb* b) { return a->serial < b->serial; });
      for (Ecb* e : done) received(*e);
      for (auto it = links.begin(); it != links.end();) {
        auto& q = it->second.sending;
        while (!q.empty() && !q.front()->ecb.in_use) q.pop_front();
        it = driver->spx_alive(it->first) ? std::next(it) : links.erase(it);
      }
      if (Clock::now() - advertised > kAdvertiseEvery) advertise();
    }
  }
};

Result<std::unique_ptr<SpxBridgePeer>> SpxBridgePeer::start(BridgePeerOptions options) {
  if (!options.pipes) return make_error(-1, "spx: the bridge needs a transport to the server's pipes");
  auto s = std::make_unique<State>();
  s->options = std::move(options);
  auto driver = IpxDriver::attach(s->options.hub_port, {.max_packet = s->options.max_packet});
  if (!driver) return driver.error();
  s->driver = std::move(*driver);
  if (!s->driver->open_socket(kPipeBridgeSocket) || !s->driver->open_socket(kSapSocket))
    return make_error(-1, "spx: the bridge cannot open its sockets");
  for (size_t i = 0; i < kListens; ++i) {
    s->listens[i].packet = s->buffers[i];
    s->driver->spx_listen(kPipeBridgeSocket, s->listens[i]);
  }
  s->connect.packet = s->connect_buffer;
  s->driver->spx_listen_for_connection(kPipeBridgeSocket, s->connect);
  s->advertise();
  State* raw = s.get();
  s->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<SpxBridgePeer>(new SpxBridgePeer(std::move(s)));
}

SpxBridgePeer::SpxBridgePeer(std::unique_ptr<State> state) : state_(std::move(state)) {}

SpxBridgePeer::~SpxBridgePeer() {
  state_->stop = true;
  state_->thread.join();
}

BridgePeerCounts SpxBridgePeer::counts() const {
  std::lock_guard lock(state_->mutex);
  return state_->counts;
}

}  // namespace brivon::spx
