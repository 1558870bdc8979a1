/*
 * Tests stations and the hub between them end to end: SPX delivery, overflow and endings, SAP
 * answers, and attaching with no hub. Tests start a hub, attach stations to its port, post Ecb
 * blocks and then poll in run_until, which gives the drivers their turns. A posted block points at
 * a buffer the test owns, so both must stay in place while in_use is set; after it clears,
 * completion tells how the operation ended.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <vector>

#include "brivon/spx/driver.h"
#include "brivon/spx/hub.h"

namespace brivon::spx {
namespace {

using namespace std::chrono_literals;
constexpr u16 kSocket = 0x86F3;

std::unique_ptr<IpxHub> start_hub(NetworkFaults faults = {}) {
  auto hub = IpxHub::start(faults);
  EXPECT_TRUE(hub) << hub.error().text();
  return hub ? std::move(*hub) : nullptr;
}

std::unique_ptr<IpxDriver> station(const IpxHub& hub, DriverOptions o = {}) {
  auto d = IpxDriver::attach(hub.port(), o);
  EXPECT_TRUE(d) << d.error().text();
  return d ? std::move(*d) : nullptr;
}

// Tests done before the first turn and again after each round of turns, so callers may put work in
// it, such as posting further blocks. It is not called again once it has returned true. False
// means the limit passed first, which lets a lost completion fail a test instead of hanging it.
template <typename Done>
bool run_until(std::initializer_list<IpxDriver*> drivers, Done done, std::chrono::seconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    for (IpxDriver* d : drivers) d->relinquish(1ms);
  }
  return true;
}

// Two stations with an SPX connection from a to b.
struct Connected {
  std::unique_ptr<IpxDriver> a, b;
  // Zero stands for no connection: the constructor cannot return an error, so it leaves both at 0
  // when a step fails and ok() tells the caller.
  u16 a_id = 0, b_id = 0;
  std::array<u8, kSpxHeaderSize> connect_buffer{};

  Connected(const IpxHub& hub, DriverOptions o = {}) : a(station(hub, o)), b(station(hub, o)) {
    if (!a || !b || !a->open_socket(kSocket) || !b->open_socket(kSocket)) return;
    Ecb listen, establish;
    listen.packet = connect_buffer;
    // The listen is posted first, so b has a block waiting when the request from a arrives.
    b->spx_listen_for_connection(kSocket, listen);
    a->spx_establish(kSocket, b->address(kSocket), establish);
    if (!run_until({a.get(), b.get()}, [&] { return !establish.in_use && !listen.in_use; })) return;
    if (establish.completion == kCompleted && listen.completion == kCompleted) {
      a_id = establish.connection;
      b_id = listen.connection;
    }
  }
  bool ok() const { return a_id != 0 && b_id != 0; }
};

// Packet i carries its number and (i * 37) % 1400 + 1 bytes that repeat it.
std::vector<u8> numbered(u16 i) {
  // The sum is header, 2 number bytes and 1 to 1400 filler bytes. For i = 38, 38 * 37 = 1406
  // leaves 6, so 7 filler bytes of value 38 follow the number.
  std::vector<u8> p(kSpxHeaderSize + 2 + (i * 37) % 1400 + 1, u8(i));
  // Byte 30 is the connection control field, the first one after the 30-byte IPX header.
  p[30] = kSpxEndOfMessage;
  put_u16be(p, kSpxHeaderSize, i);
  return p;
}

TEST(SpxConnection, PacketsArriveOnceAndInOrderOverALossyReorderingNetwork) {
  auto hub = start_hub({.drop_percent = 15, .reorder_percent = 30, .seed = 7});
  Connected c(*hub);
  ASSERT_TRUE(c.ok());

  constexpr u16 kCount = 150;
  // The driver works on the stored bytes and block after spx_send returns. A deque keeps its other
  // elements in place when one is added at the back or taken from the front, so those stay valid.
  std::deque<std::pair<std::vector<u8>, Ecb>> sending;
  std::array<std::array<u8, kMaxPacket>, 4> buffers{};
  std::array<Ecb, 4> listens;
  for (size_t i = 0; i < listens.size(); ++i) {
    listens[i].packet = buffers[i];
    c.b->spx_listen(kSocket, listens[i]);
  }
  u16 next_send = 0, next_wanted = 0;
  bool wrong = false;
  const bool finished = run_until({c.a.get(), c.b.get()}, [&] {
    while (!sending.empty() && !sending.front().second.in_use) {
      wrong |= sending.front().second.completion != kCompleted;
      sending.pop_front();
    }
    while (next_send < kCount && sending.size() < 6) {
      auto& [bytes, ecb] = sending.emplace_back(numbered(next_send++), Ecb{});
      ecb.packet = bytes;
      ecb.length = bytes.size();
      c.a->spx_send(c.a_id, ecb);
    }
    std::vector<Ecb*> done;
    for (Ecb& e : listens)
      if (!e.in_use) done.push_back(&e);
    // Several listens can finish in one round, and reposting mixes up their array order, so serial
    // decides which packet is compared first.
    std::sort(done.begin(), done.end(), [](auto* x, auto* y) { return x->serial < y->serial; });
    for (Ecb* e : done) {
      const std::vector<u8> want = numbered(next_wanted++);
      wrong |= e->completion != kCompleted || e->connection != c.b_id ||
               !std::equal(want.begin() + kSpxHeaderSize, want.end(), e->packet.begin() + kSpxHeaderSize) ||
               e->length != want.size();
      // Posted again only after the comparison, as the next packet may overwrite the buffer.
      c.b->spx_listen(kSocket, *e);
    }
    return wrong || (next_wanted == kCount && sending.empty());
  });
  EXPECT_TRUE(finished);
  EXPECT_FALSE(wrong) << "packet " << next_wanted - 1 << " came out of order, damaged or failed";
  const HubCounts counts = hub->counts();
  // Without these the test could pass on a network that never lost or swapped anything.
  EXPECT_GT(counts.dropped, 0u);
  EXPECT_GT(counts.reordered, 0u);
}

TEST(SpxConnection, APacketLargerThanTheListenBufferIsNotCopied) {
  auto hub = start_hub();
  Connected c(*hub);
  ASSERT_TRUE(c.ok());
  std::array<u8, 100> small{};
  // The packet is 42 + 200 = 242 bytes for a 100-byte buffer. Filling with 0xAA against data of
  // 0x55 makes even a partial copy visible.
  small.fill(0xAA);
  Ecb listen;
  listen.packet = small;
  c.b->spx_listen(kSocket, listen);
  std::vector<u8> big(kSpxHeaderSize + 200, 0x55);
  Ecb send;
  send.packet = big;
  send.length = big.size();
  c.a->spx_send(c.a_id, send);
  ASSERT_TRUE(run_until({c.a.get(), c.b.get()}, [&] { return !listen.in_use; }));
  EXPECT_EQ(listen.completion, kOverflow);
  EXPECT_EQ(listen.length, 0u);
  EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](u8 x) { return x == 0xAA; }));
}

TEST(SpxConnection, EndsOnEitherSide) {
  auto hub = start_hub();
  Connected c(*hub, {.retransmit = 5ms, .retries = 10});
  ASSERT_TRUE(c.ok());
  // The peer learns of an abort through a listen block.
  std::array<u8, kMaxPacket> buffer{};
  Ecb listen;
  listen.packet = buffer;
  c.b->spx_listen(kSocket, listen);
  c.a->spx_abort(c.a_id);
  ASSERT_TRUE(run_until({c.a.get(), c.b.get()}, [&] { return !listen.in_use; }));
  EXPECT_EQ(listen.completion, kTerminatedByPeer);
  EXPECT_FALSE(c.b->spx_alive(c.b_id));

  // A connection to a station that never answers fails after its retries.
  auto lone = station(*hub, {.retransmit = 5ms, .retries = 10});
  ASSERT_TRUE(lone->open_socket(kSocket));
  Ecb establish;
  lone->spx_establish(kSocket, {hub->network(), Node{9, 9, 9, 9, 9, 9}, kSocket}, establish);
  ASSERT_TRUE(run_until({lone.get()}, [&] { return !establish.in_use; }));
  EXPECT_EQ(establish.completion, kConnectionFailed);
}

TEST(IpxHub, AnswersNearestQueriesWithTheAdvertisedServicesOfThatType) {
  auto hub = start_hub();
  auto server = station(*hub), client = station(*hub);
  ASSERT_TRUE(server->open_socket(kSapSocket));
  ASSERT_TRUE(client->open_socket(kSapSocket));
  EXPECT_FALSE(client->open_socket(kSapSocket)) << "a socket opens once per station";

  std::array<u8, kIpxHeaderSize + 2 * kSapItemSize> ad{};
  IpxHeader h;
  h.length = u16(ad.size());
  h.destination = {Network{}, kBroadcastNode, kSapSocket};
  put_ipx_header(ad, h);
  put_sap_entry(ad, 0, {kSapGeneralResponse, 0x05EC, "FAXSRV", server->address(kSocket), 1});
  // A station cannot advertise a service at another node.
  put_sap_entry(ad, 1, {kSapGeneralResponse, 0x05EC, "FORGED", {hub->network(), Node{7, 7, 7, 7, 7, 7}, kSocket}, 1});
  Ecb send;
  send.packet = ad;
  send.length = ad.size();
  server->send_packet(kSapSocket, send);
  // No turn of the driver is needed first: this send is complete when send_packet returns.
  ASSERT_EQ(send.completion, kCompleted);

  // Several buffers, as the advertisement and the answer may come in one turn of the driver.
  std::array<std::array<u8, 1470>, 4> answers{};
  std::array<Ecb, 4> listens;
  for (size_t i = 0; i < listens.size(); ++i) {
    listens[i].packet = answers[i];
    client->listen_packet(kSapSocket, listens[i]);
  }
  std::array<u8, kSapQuerySize> query{};
  h.length = u16(query.size());
  put_ipx_header(query, h);
  put_sap_query(query, {kSapNearestQuery, 0x05EC});
  Ecb ask;
  ask.packet = query;
  ask.length = query.size();
  client->send_packet(kSapSocket, ask);
  // The advertisement itself is a broadcast the client sees too; the answer is the other one.
  std::vector<SapEntry> entries;
  ASSERT_TRUE(run_until({client.get(), server.get()}, [&] {
    for (Ecb& e : listens) {
      if (e.in_use) continue;
      auto got = parse_sap_response(e.packet.first(e.length));
      if (got && !got->empty() && (*got)[0].response_type == kSapNearestResponse) entries = *got;
      client->listen_packet(kSapSocket, e);
    }
    return !entries.empty();
  }));
  // One entry, though both advertised items had type 0x05EC: the one at another node was left out.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "FAXSRV");
  EXPECT_EQ(entries[0].address, server->address(kSocket));
}

TEST(IpxDriver, AttachFailsWithoutAHub) {
  // A port nobody serves: the driver is absent.
  auto hub = start_hub();
  // Read while the hub still exists; after reset() the port is one that did have a hub and has
  // none now.
  const u16 port = hub->port();
  hub.reset();
  EXPECT_FALSE(IpxDriver::attach(port));
}

}  // namespace
}  // namespace brivon::spx
