#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <numeric>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/pipebridge/pipe_bridge.h"
#include "brivon/platform/channel.h"
#include "brivon/spx/driver.h"
#include "brivon/spx/hub.h"
#include "brivon/spx/pipe_bridge_peer.h"

namespace brivon::pipebridge {
namespace {

using namespace std::chrono_literals;

u8 pattern(size_t at) { return u8((at * 7 + 3) % 251); }

// The server's pipes: "brivon" and "faxbios.pip" of any server. Reads give pattern() counted from
// the pipe's first byte; writes are kept.
class PatternPipes final : public platform::Transport {
 public:
  Result<std::unique_ptr<platform::Channel>> open(std::string_view path) override {
    // As the platform's pipes: "pipe" in any case.
    const std::string lower = to_lower_ascii(path);
    if (!lower.ends_with("\\pipe\\brivon") && !lower.ends_with("\\pipe\\faxbios.pip"))
      return make_error(platform::kErrConnect, "test: no such pipe");
    return std::unique_ptr<platform::Channel>(new Pipe(*this));
  }
  std::vector<u8> written() {
    std::lock_guard lock(mutex_);
    return written_;
  }

 private:
  struct Pipe final : platform::Channel {
    explicit Pipe(PatternPipes& p) : pipes(p) {}
    bool write_all(std::span<const u8> b) override {
      std::lock_guard lock(pipes.mutex_);
      pipes.written_.insert(pipes.written_.end(), b.begin(), b.end());
      return true;
    }
    bool read_all(std::span<u8> b) override {
      for (u8& x : b) x = pattern(read++);
      return true;
    }
    void close() override {}
    PatternPipes& pipes;
    size_t read = 0;
  };
  std::mutex mutex_;
  std::vector<u8> written_;
};

struct Network {
  explicit Network(spx::NetworkFaults faults = {}, std::string name = "FAXSRV") {
    auto h = spx::IpxHub::start(faults);
    if (!h) return;
    hub = std::move(*h);
    auto p = spx::SpxBridgePeer::start({.hub_port = hub->port(), .server_name = name, .pipes = &pipes});
    if (p) peer = std::move(*p);
  }
  std::unique_ptr<PipeBridge> bridge(Settings s = {}, spx::DriverOptions o = {}) {
    auto b = PipeBridge::load(hub->port(), s, o);
    EXPECT_TRUE(b) << b.error().text();
    return b ? std::move(*b) : nullptr;
  }
  PatternPipes pipes;
  std::unique_ptr<spx::IpxHub> hub;
  std::unique_ptr<spx::SpxBridgePeer> peer;
};

constexpr const char* kSystemPipe = "\\\\faxsrv\\pipe\\brivon";

TEST(PipeName, NamesTheServerOfAPipePath) {
  const std::string longest = "\\\\faxsrv\\pipe\\" + std::string(79 - 14, 'p');
  struct Row {
    std::string path;
    std::optional<std::string> server;
  } rows[] = {
      {kSystemPipe, "faxsrv"},
      {"\\\\FaxSrv\\PIPE\\faxbios.pip", "FaxSrv"},
      {longest, "faxsrv"},
      {longest + "p", std::nullopt},  // 80 characters
      {"\\faxsrv\\pipe\\brivon", std::nullopt},
      {"\\\\faxsrv\\pipe", std::nullopt},
      {"\\\\faxsrv\\pipe\\", std::nullopt},
      {"\\\\faxsrv\\pipes\\brivon", std::nullopt},
      {"\\\\\\pipe\\brivon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(pipe_server_name(r.path), r.server) << r.path;
}

TEST(PipeBridgeSettings, AbsentOrZeroMeanTheDefaults) {
  struct Row {
    const char* ini;
    unsigned retries, timeout;
  } rows[] = {
      {"", 5, 18},
      {"[Network]\nRetries=0\nTimeout=0\n", 5, 18},
      {"[network]\nretries=2\ntimeout=40\n", 2, 40},
      {"[Network]\nRetries=many\n", 5, 18},
      {"[Other]\nRetries=2\n", 5, 18},
  };
  for (const Row& r : rows) {
    const Settings s = read_settings(platform::IniFile::parse(r.ini));
    EXPECT_EQ(s.retries, r.retries) << r.ini;
    EXPECT_EQ(s.timeout_ticks, r.timeout) << r.ini;
  }
}

TEST(PipeBridge, BadPathsFailWithoutAnyTraffic) {
  Network net;
  ASSERT_TRUE(net.peer);
  auto bridge = net.bridge();
  const u64 before = net.hub->counts().packets;
  const std::string eighty = "\\\\faxsrv\\pipe\\" + std::string(80 - 14, 'p');
  for (const char* path : {"\\\\faxsrv\\brivon", "\\faxsrv\\pipe\\brivon", "\\\\faxsrv\\pipe", eighty.c_str()})
    EXPECT_EQ(bridge->open(path, 2), -1) << path;
  EXPECT_EQ(bridge->open(nullptr, 2), -1);
  EXPECT_EQ(net.hub->counts().packets, before);
}

class Transfers : public ::testing::TestWithParam<u16> {};

// A read of 4,100 bytes (a file chunk's transfer block) comes in several packets, however the
// network mixes them, and is put together in sequence order; a write of more than a packet
// reaches the pipe whole.
TEST_P(Transfers, ArriveWholeAndInOrderOverALossyReorderingNetwork) {
  Network net({.drop_percent = 10, .reorder_percent = 40, .seed = 3});
  ASSERT_TRUE(net.peer);
  auto bridge = net.bridge({}, {.max_packet = GetParam()});
  const int h = bridge->open(kSystemPipe, 2);
  ASSERT_GE(h, 1);

  for (size_t start : {size_t(0), size_t(4100)}) {
    std::vector<u8> got(4100);
    ASSERT_EQ(bridge->read(h, got.data(), int(got.size())), 4100);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], pattern(start + i)) << "byte " << start + i;
  }
  std::vector<u8> sent(5000);
  std::iota(sent.begin(), sent.end(), u8(1));
  ASSERT_EQ(bridge->write(h, sent.data(), int(sent.size())), 5000);
  // One more request, so that the write has been taken before it is looked at.
  std::vector<u8> one(1);
  ASSERT_EQ(bridge->read(h, one.data(), 1), 1);
  EXPECT_EQ(net.pipes.written(), sent);
  EXPECT_EQ(bridge->close(h), 0);
  EXPECT_GT(net.hub->counts().dropped + net.hub->counts().reordered, 0u);
}

INSTANTIATE_TEST_SUITE_P(LargestPacket, Transfers, ::testing::Values(u16(1500), u16(576)));

TEST(PipeBridge, The33rdOpenFails) {
  Network net;
  ASSERT_TRUE(net.peer);
  auto bridge = net.bridge();
  std::vector<int> handles;
  for (int i = 0; i < kMaxHandles; ++i) handles.push_back(bridge->open(kSystemPipe, 2));
  std::vector<int> expected(kMaxHandles);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(handles, expected);
  EXPECT_EQ(bridge->open(kSystemPipe, 2), -1);
  // A closed slot is used again.
  EXPECT_EQ(bridge->close(7), 0);
  EXPECT_EQ(bridge->open(kSystemPipe, 2), 7);
  EXPECT_EQ(bridge->close(0), -1);
  EXPECT_EQ(bridge->close(33), -1);
}

TEST(PipeBridge, OpensFailForOtherServersAndMissingPipes) {
  Network net({}, "OTHERSRV");
  ASSERT_TRUE(net.peer);
  // Retries 0 means 5: the query goes out five times, each awaited one tick here.
  auto bridge = net.bridge({.retries = read_settings(platform::IniFile::parse("[Network]\nRetries=0\n")).retries,
                            .timeout_ticks = 1});
  const u64 queries = net.hub->counts().sap_queries;
  EXPECT_EQ(bridge->open(kSystemPipe, 2), -1);
  EXPECT_EQ(net.hub->counts().sap_queries - queries, 5u);

  // The server is found ignoring case, but has no such pipe.
  EXPECT_EQ(bridge->open("\\\\othersrv\\pipe\\nosuch", 2), -1);
  EXPECT_EQ(net.peer->counts().refused, 1u);
  EXPECT_GE(bridge->open("\\\\OtherSrv\\Pipe\\faxbios.pip", 2), 1);
}

// A server that answers every open with success and every read with `extra` bytes more than
// were asked for.
class OverSendingServer {
 public:
  OverSendingServer(const spx::IpxHub& hub, size_t extra) : extra_(extra) {
    auto d = spx::IpxDriver::attach(hub.port());
    if (!d) return;
    driver_ = std::move(*d);
    if (!driver_->open_socket(spx::kPipeBridgeSocket) || !driver_->open_socket(spx::kSapSocket)) return;
    advertise();
    thread_ = std::thread([this] { run(); });
  }
  ~OverSendingServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void advertise() {
    std::array<u8, spx::kIpxHeaderSize + spx::kSapItemSize> p{};
    spx::IpxHeader h;
    h.length = u16(p.size());
    h.destination = {spx::Network{}, spx::kBroadcastNode, spx::kSapSocket};
    spx::put_ipx_header(p, h);
    spx::put_sap_entry(p, 0, {spx::kSapGeneralResponse, spx::kFaxServerType, "FAXSRV",
                              driver_->address(spx::kPipeBridgeSocket), 1});
    spx::Ecb e;
    e.packet = p;
    e.length = p.size();
    driver_->send_packet(spx::kSapSocket, e);
  }
  void answer(u16 connection, size_t bytes) {
    auto& o = out_.emplace_back(std::vector<u8>(spx::kSpxHeaderSize + bytes, 0x77), spx::Ecb{});
    put_u16le(o.first, spx::kSpxHeaderSize, 1);
    o.second.packet = o.first;
    o.second.length = o.first.size();
    driver_->spx_send(connection, o.second);
  }
  void run() {
    std::array<u8, spx::kSpxHeaderSize> cb{};
    spx::Ecb connect;
    connect.packet = cb;
    driver_->spx_listen_for_connection(spx::kPipeBridgeSocket, connect);
    std::array<std::array<u8, spx::kMaxPacket>, 4> bufs{};
    std::array<spx::Ecb, 4> listens;
    for (size_t i = 0; i < 4; ++i) {
      listens[i].packet = bufs[i];
      driver_->spx_listen(spx::kPipeBridgeSocket, listens[i]);
    }
    while (!stop_) {
      driver_->relinquish(2ms);
      for (spx::Ecb& e : listens) {
        if (e.in_use) continue;
        if (e.completion == spx::kCompleted && e.length >= spx::kSpxHeaderSize + 2) {
          const u16 op = get_u16le(e.packet, spx::kSpxHeaderSize);
          if (op == spx::kBridgeOpen) answer(e.connection, 2);
          if (op == spx::kBridgeRead) answer(e.connection, get_u16le(e.packet, spx::kSpxHeaderSize + 2) + extra_);
        }
        driver_->spx_listen(spx::kPipeBridgeSocket, e);
      }
    }
  }

  size_t extra_;
  std::unique_ptr<spx::IpxDriver> driver_;
  std::deque<std::pair<std::vector<u8>, spx::Ecb>> out_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(PipeBridge, AReadFailsWhenAPacketBringsMoreThanIsStillWanted) {
  auto hub = spx::IpxHub::start();
  ASSERT_TRUE(hub);
  OverSendingServer server(**hub, 1);
  auto bridge = PipeBridge::load((*hub)->port(), {});
  ASSERT_TRUE(bridge);
  const int h = (*bridge)->open(kSystemPipe, 2);
  ASSERT_GE(h, 1);
  std::vector<u8> buffer(10, 0);
  std::vector<u8> guard(8, 0xEE);
  buffer.insert(buffer.end(), guard.begin(), guard.end());
  EXPECT_EQ((*bridge)->read(h, buffer.data(), 10), -1);
  EXPECT_TRUE(std::equal(guard.begin(), guard.end(), buffer.begin() + 10)) << "nothing past the count is written";
}

}  // namespace
}  // namespace brivon::pipebridge
