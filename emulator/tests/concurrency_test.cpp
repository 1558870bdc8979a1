// Many clients at once: each connection gets its own answers; stop() ends live connections.
#include <thread>

#include "emulator_test_support.h"

namespace brivon::emulator::testing {
namespace {

class ConcurrencyTest : public EmulatorTest {};

// Every thread opens its own two channels and works through both protocols while the others do the
// same. ids is filled before the first thread starts and is only read afterwards, and a thread
// writes no element of good but its own, so no lock is needed. A failed step returns early, which
// leaves good[i] below kRounds for the check at the end.
TEST_F(ConcurrencyTest, RepliesNeverMixBetweenClients) {
  constexpr int kClients = 4;
  constexpr int kRounds = 150;
  std::vector<u32> ids;
  for (int i = 0; i < kClients; ++i) {
    auto id = server->add_account({.user = "user" + std::to_string(i), .full_name = "User number " + std::to_string(i),
                                   .password = "pw" + std::to_string(i), .rights = 0x1});
    ASSERT_TRUE(id.ok());
    ids.push_back(*id);
  }
  std::vector<int> good(kClients, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      auto ch = transport->open("\\\\faxsrv\\pipe\\brivon");
      auto fb = transport->open("\\\\faxsrv\\pipe\\faxbios.pip");
      if (!ch.ok() || !fb.ok()) return;
      const std::string name = "user" + std::to_string(i);
      if (logon(**ch, name, "pw" + std::to_string(i)) != 0) return;
      const u16 session = open_session(**fb);
      for (int round = 0; round < kRounds; ++round) {
        Bytes r = sys_record(152, 4);
        le32(r, 12, ids[i]);
        if (!exchange(**ch, r) || rd32(r, 8) != 0 || str_at(r, 20, 16) != name) return;
        Bytes info = fb_record(846, 3, session);
        if (!exchange(**fb, info) || rd16(info, 4) != 0 || rd16(info, 6) != session) return;
        ++good[i];
      }
    });
  }
  // The threads use the locals by reference, so the counts may be read only after the join.
  for (auto& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(good[i], kRounds) << "client " << i;
}

TEST_F(ConcurrencyTest, StopEndsConnectionsThatAreStillOpen) {
  auto ch = system();
  auto fb = faxbios();
  ASSERT_EQ(logon(*ch, "admin", kAdminPassword), 0u);
  ASSERT_NE(open_session(*fb), 0);
  server->stop();
  EXPECT_FALSE(server->running());
  // closed_by_peer wants the read to end with nothing received, so a stray byte sent while
  // stopping would fail the test too.
  EXPECT_TRUE(closed_by_peer(*ch));
  EXPECT_TRUE(closed_by_peer(*fb));
  EXPECT_FALSE(transport->open("\\\\faxsrv\\pipe\\brivon").ok());
  // The data folder is free again.
  restart();
  auto again = system();
  EXPECT_EQ(logon(*again, "admin", kAdminPassword), 0u);
}

}  // namespace
}  // namespace brivon::emulator::testing
