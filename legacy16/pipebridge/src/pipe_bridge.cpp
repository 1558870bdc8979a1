/*
 * Turns pipe calls into request packets on SPX connections, with all buffers cut from one memory
 * block. Opening finds the server by SAP, connects and records the connection in a slot; the other
 * calls look that slot up by handle. Sends share one buffer and wait for acknowledgement, while
 * replies arrive in receive blocks shared by all connections, so calls must not overlap. Whoever
 * takes a block from reply() must post it again after reading it, or the pool runs dry. The wait
 * loops call relinquish(), without which the driver makes no progress.
 */
#include "brivon/pipebridge/pipe_bridge.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/spx/pipe_bridge_peer.h"

namespace brivon::pipebridge {
namespace {

using namespace brivon::spx;
using Clock = std::chrono::steady_clock;

constexpr size_t kSapBuffers = 4;
constexpr size_t kSapBufferSize = 1470;
constexpr size_t kSpxBuffers = 4;
constexpr size_t kSpxBufferSize = kSpxHeaderSize + kMaxSpxData;
// The block: SAP receive buffers, SPX receive buffers, the shared send buffer.
constexpr size_t kSpxBuffersAt = kSapBuffers * kSapBufferSize;
// The SAP buffers take 4 x 1,470 = 5,880 bytes, which leaves 9,600 for five SPX-sized buffers:
// four to receive and this one to send.
constexpr size_t kSendAt = kSpxBuffersAt + kSpxBuffers * kSpxBufferSize;
static_assert(kSendAt + kSpxBufferSize <= kMemoryBlockSize);

// One open pipe. Its handle is the index in slots plus one.
struct Slot {
  bool in_use = false;
  pid_t task = 0;
  u16 connection = 0;
  IpxAddress server;
  Node immediate{};
};

// For example, 18 ticks are about 0.99 seconds and 180 about 9.9.
Clock::duration ticks(unsigned n) { return std::chrono::duration_cast<Clock::duration>(kTick * n); }

}  // namespace

Settings read_settings(const platform::IniFile& ini) {
  Settings s;
  auto number = [&](std::string_view key, unsigned fallback) {
    const auto v = ini.get(platform::kIniNetworkSection, key);
    const auto n = v ? platform::ini_decode_u32(*v) : std::nullopt;
    // Zero falls back too: with no retries nearest_server() would send no query, and with no
    // timeout it would not wait for an answer.
    return n && *n != 0 ? unsigned(*n) : fallback;
  };
  s.retries = number("Retries", s.retries);
  s.timeout_ticks = number("Timeout", s.timeout_ticks);
  return s;
}

// Cuts the path at its backslashes: "\\FAXSRV\pipe\X" gives "FAXSRV". An empty server name or
// nothing after "pipe\" is refused; what follows is not examined further.
std::optional<std::string> pipe_server_name(std::string_view path) {
  if (path.size() >= kMaxPipePath || !path.starts_with("\\\\")) return std::nullopt;
  path.remove_prefix(2);
  const size_t server_end = path.find('\\');
  if (server_end == std::string_view::npos || server_end == 0) return std::nullopt;
  const std::string_view rest = path.substr(server_end + 1);
  const size_t pipe_end = rest.find('\\');
  if (pipe_end == std::string_view::npos || pipe_end + 1 == rest.size()) return std::nullopt;
  if (!equals_ignore_case(rest.substr(0, pipe_end), "pipe")) return std::nullopt;
  return std::string(path.substr(0, server_end));
}

std::optional<u16> hub_port_from_environment() {
  const char* v = std::getenv(kHubEnvironment);
  if (!v) return std::nullopt;
  const std::string_view text(v);
  unsigned port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // The whole text must be digits, so "8080x" is refused. 65536 fits an unsigned and is caught by
  // the range test.
  if (ec != std::errc() || end != text.data() + text.size() || port == 0 || port > 0xFFFF) return std::nullopt;
  return u16(port);
}

struct PipeBridge::State {
  Settings settings;
  std::unique_ptr<IpxDriver> driver;
  // Sized once in load(), before any buffer is posted. The Ecb packets are views into it, so it
  // must not be resized afterwards.
  std::vector<u8> block;
  std::array<Ecb, kSapBuffers> sap;
  std::array<Ecb, kSpxBuffers> spx;
  Ecb send;
  // Set at the first connect. From then on each receive block is posted again one by one after
  // use.
  bool spx_posted = false;
  size_t max_block = kMaxSpxData;
  std::array<Slot, kMaxHandles> slots;

  std::span<u8> sap_buffer(size_t i) { return std::span(block).subspan(i * kSapBufferSize, kSapBufferSize); }
  std::span<u8> spx_buffer(size_t i) {
    return std::span(block).subspan(kSpxBuffersAt + i * kSpxBufferSize, kSpxBufferSize);
  }

  // Has no time limit of its own and relies on the driver to complete the block, with an error if
  // need be. Callers must check completion afterwards.
  void spin(const Ecb& e) {
    while (e.in_use) driver->relinquish(std::chrono::milliseconds(2));
  }

  // GetNearestServer: the address of the fax server named server.
  std::optional<IpxAddress> nearest_server(const std::string& server) {
    if (!driver->open_socket(kSapSocket)) return std::nullopt;
    for (size_t i = 0; i < kSapBuffers; ++i) {
      sap[i].packet = sap_buffer(i);
      driver->listen_packet(kSapSocket, sap[i]);
    }
    std::optional<IpxAddress> found;
    // By default five queries of about 0.99 seconds each, so an absent server costs nearly five
    // seconds.
    for (unsigned attempt = 0; attempt < settings.retries && !found; ++attempt) {
      const std::span<u8> q = std::span(block).subspan(kSendAt, kSapQuerySize);
      std::fill(q.begin(), q.end(), u8(0));
      IpxHeader h;
      h.length = u16(kSapQuerySize);
      h.destination = {Network{}, kBroadcastNode, kSapSocket};
      put_ipx_header(q, h);
      put_sap_query(q, {kSapNearestQuery, kFaxServerType});
      send.packet = q;
      send.length = q.size();
      driver->send_packet(kSapSocket, send);
      const auto until = Clock::now() + ticks(settings.timeout_ticks);
      while (!found && Clock::now() < until) {
        driver->relinquish(std::chrono::milliseconds(2));
        for (Ecb& e : sap) {
          // Still with the driver, so nothing has arrived in it. Blocks that did complete are
          // posted again unless they named the server.
          if (e.in_use) continue;
          if (e.completion == kCompleted) {
            if (auto entries = parse_sap_response(e.packet.first(e.length)))
              found = find_sap_server(*entries, kFaxServerType, server);
          }
          if (found) break;
          driver->listen_packet(kSapSocket, e);
        }
      }
    }
    // Also cancels the listens still posted, which frees their buffers for the next search.
    driver->close_socket(kSapSocket);
    return found;
  }

  std::optional<u16> connect(const IpxAddress& server) {
    // Receive blocks are posted before connecting, so that the server's first packet finds a
    // buffer.
    if (!spx_posted) {
      for (size_t i = 0; i < kSpxBuffers; ++i) {
        spx[i].packet = spx_buffer(i);
        driver->spx_listen(kPipeBridgeSocket, spx[i]);
      }
      spx_posted = true;
    }
    Ecb establish;
    driver->spx_establish(kPipeBridgeSocket, {server.network, server.node, kPipeBridgeSocket}, establish);
    // The Ecb is on the stack, so this must not return while the driver still holds it.
    spin(establish);
    if (establish.completion != kCompleted) return std::nullopt;
    return establish.connection;
  }

  // One sequenced packet with the request or data bytes, waited for until it is acknowledged.
  bool send_packet(u16 connection, std::span<const u8> data) {
    // The data must fit one SPX packet, since the shared send buffer has no room beyond that.
    const std::span<u8> p = std::span(block).subspan(kSendAt, kSpxHeaderSize + data.size());
    std::fill_n(p.begin(), kSpxHeaderSize, u8(0));
    std::copy(data.begin(), data.end(), p.begin() + kSpxHeaderSize);
    p[30] = kSpxEndOfMessage;
    send.packet = p;
    send.length = p.size();
    driver->spx_send(connection, send);
    spin(send);
    return send.completion == kCompleted;
  }

  // GetReply: the received block of the connection with the lowest sequence number; nullptr
  // after a failed block or 180 ticks without one. Blocks of other connections are stale and put
  // back.
  Ecb* reply(u16 connection) {
    const auto until = Clock::now() + ticks(kReplyWaitTicks);
    for (;;) {
      Ecb* best = nullptr;
      for (Ecb& e : spx) {
        if (e.in_use) continue;
        if (e.connection != connection) {
          driver->spx_listen(kPipeBridgeSocket, e);
          continue;
        }
        // A failed block goes back to the pool at once, and the caller sees null just as for a
        // timeout.
        if (e.completion != kCompleted) {
          driver->spx_listen(kPipeBridgeSocket, e);
          return nullptr;
        }
        // Several blocks may have completed since the last poll, and their place in the array says
        // nothing of their order.
        if (!best || sequence_before(get_u16be(e.packet, 36), get_u16be(best->packet, 36))) best = &e;
      }
      if (best) return best;
      // Tested after the scan, so a block that came in during the last wait is still taken.
      if (Clock::now() > until) return nullptr;
      driver->relinquish(std::chrono::milliseconds(2));
    }
  }

  Slot* slot(int handle) {
    // Handles 0 and 33 and those already closed all give null.
    if (handle < 1 || handle > kMaxHandles || !slots[handle - 1].in_use) return nullptr;
    return &slots[handle - 1];
  }
};

Result<std::unique_ptr<PipeBridge>> PipeBridge::load(u16 hub_port, Settings settings, spx::DriverOptions options) {
  auto s = std::make_unique<State>();
  auto driver = IpxDriver::attach(hub_port, options);
  if (!driver) return driver.error();
  s->driver = std::move(*driver);
  if (!s->driver->open_socket(kPipeBridgeSocket)) return make_error(-1, "pipebridge: cannot open SPX socket 0x86F3");
  s->block.assign(kMemoryBlockSize, 0);
  s->settings = settings;
  // The driver may handle smaller packets than the buffers could hold; the smaller limit applies.
  s->max_block = std::min<size_t>(s->driver->max_packet_size() - kSpxHeaderSize, kMaxSpxData);
  return std::unique_ptr<PipeBridge>(new PipeBridge(std::move(s)));
}

PipeBridge::PipeBridge(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The posted blocks and their buffers are destroyed before the driver, because State declares them
// after it. Closing the socket first makes the driver let go of them.
PipeBridge::~PipeBridge() { state_->driver->close_socket(kPipeBridgeSocket); }

int PipeBridge::open(const char* path, int) {
  State& s = *state_;
  if (!path) return -1;
  // A path of 80 characters or more is measured as 80, which pipe_server_name() refuses.
  const auto server = pipe_server_name(std::string_view(path, strnlen(path, kMaxPipePath)));
  if (!server) return -1;
  const auto address = s.nearest_server(*server);
  if (!address) return -1;
  const auto connection = s.connect(*address);
  if (!connection) return -1;
  const auto free = std::find_if(s.slots.begin(), s.slots.end(), [](const Slot& x) { return !x.in_use; });
  if (free == s.slots.end()) {
    // The connection was made before a slot was sought, so it has to be ended here.
    s.driver->spx_abort(*connection);
    return -1;
  }
  *free = {true, ::getpid(), *connection, *address, s.driver->immediate_address(*address)};

  std::array<u8, kBridgeOpenSize> request{};
  put_u16le(request, 0, kBridgeOpen);
  put_u16le(request, 2, u16(s.max_block));
  std::memcpy(request.data() + 4, path, std::strlen(path));  // shorter than 80: checked above
  Ecb* answer = s.send_packet(*connection, request) ? s.reply(*connection) : nullptr;
  bool opened = false;
  if (answer) {
    const size_t length = get_u16be(answer->packet, 2);
    // The answer needs at least two data bytes; a nonzero word means the pipe is open.
    opened = length >= kSpxHeaderSize + 2 && get_u16le(answer->packet, kSpxHeaderSize) != 0;
    // Posted again only after the answer has been read, since the driver may then overwrite it.
    s.driver->spx_listen(kPipeBridgeSocket, *answer);
  }
  if (!opened) {
    s.driver->spx_abort(*connection);
    *free = Slot{};
    return -1;
  }
  return int(free - s.slots.begin()) + 1;
}

// Returns the full count or -1, never a part, though after a failure the buffer may already hold
// some bytes. The count travels in 16 bits, hence the upper limit.
int PipeBridge::read(int handle, void* buffer, int count) {
  State& s = *state_;
  Slot* slot = s.slot(handle);
  if (!slot || !buffer || count < 0 || count > 0xFFFF) return -1;
  std::array<u8, 4> request{};
  put_u16le(request, 0, kBridgeRead);
  put_u16le(request, 2, u16(count));
  if (!s.send_packet(slot->connection, request)) return -1;
  u8* out = static_cast<u8*>(buffer);
  size_t received = 0;
  while (received < size_t(count)) {
    Ecb* e = s.reply(slot->connection);
    if (!e) return -1;
    // The length is checked before anything is copied: a packet must carry some of the bytes
    // still wanted and no more.
    const size_t length = get_u16be(e->packet, 2);
    // With 600 bytes wanted and 500 received, a packet with 100 data bytes fits and one with 101
    // does not. The length in the header may not exceed what arrived, or old buffer contents would
    // be copied.
    const bool fits = length > kSpxHeaderSize && length <= kMaxPacket && length <= e->length &&
                      length - kSpxHeaderSize <= size_t(count) - received;
    if (fits) {
      std::memcpy(out + received, e->packet.data() + kSpxHeaderSize, length - kSpxHeaderSize);
      received += length - kSpxHeaderSize;
    }
    s.driver->spx_listen(kPipeBridgeSocket, *e);
    if (!fits) return -1;
  }
  return int(received);
}

// Announces the count, then sends the data. The returned count means that every packet was
// acknowledged; no reply block is awaited.
int PipeBridge::write(int handle, const void* buffer, int count) {
  State& s = *state_;
  Slot* slot = s.slot(handle);
  if (!slot || !buffer || count < 0 || count > 0xFFFF) return -1;
  std::array<u8, 4> request{};
  put_u16le(request, 0, kBridgeWrite);
  put_u16le(request, 2, u16(count));
  if (!s.send_packet(slot->connection, request)) return -1;
  const std::span<const u8> data(static_cast<const u8*>(buffer), size_t(count));
  // With a max_block of 500, 1,200 bytes go as 500, 500 and 200. A count of 0 sends just the
  // request.
  for (size_t at = 0; at < data.size(); at += s.max_block)
    if (!s.send_packet(slot->connection, data.subspan(at, std::min(s.max_block, data.size() - at)))) return -1;
  return count;
}

// The result of the close request is ignored, because the connection is aborted and the slot freed
// either way. The handle may then be given out again.
int PipeBridge::close(int handle) {
  State& s = *state_;
  Slot* slot = s.slot(handle);
  if (!slot) return -1;
  std::array<u8, 2> request{};
  put_u16le(request, 0, kBridgeClose);
  (void)s.send_packet(slot->connection, request);
  s.driver->spx_abort(slot->connection);
  *slot = Slot{};
  return 0;
}

}  // namespace brivon::pipebridge
