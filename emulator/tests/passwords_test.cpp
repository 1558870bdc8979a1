// Password hashing: its cost is a setting, and a logon storm hashes a few at a time.
#include <fstream>
#include <sstream>
#include <thread>

#include "emulator_test_support.h"
#include "state/passwords.h"

namespace brivon::emulator::testing {
namespace {

// Checks that password hashing keeps to its limits: a gate lets no more than the set number of
// threads hash at once while the rest wait, and a server uses the configured cost or refuses to
// start with one out of range. With twelve callers, two places and the right password for odd
// numbers only, exactly six checks succeed.
TEST(PasswordGate, RunsAtMostTheGivenNumberAtOnceAndQueuesTheRest) {
  const PasswordCost cost = state::resolve_cost(PasswordHashing::FastForTests, {});
  state::PasswordGate gate(cost, 2);
  auto hash = gate.hash("pw");
  ASSERT_TRUE(hash.ok());
  std::vector<std::thread> callers;
  std::atomic<int> good{0};
  for (int i = 0; i < 12; ++i)
    callers.emplace_back([&, i] { good += gate.verify(*hash, i % 2 ? "pw" : "wrong") ? 1 : 0; });
  for (auto& t : callers) t.join();
  EXPECT_EQ(good.load(), 6);
  EXPECT_LE(gate.most_at_once(), 2u);
  EXPECT_GE(gate.most_at_once(), 1u);
}

class PasswordCostTest : public EmulatorTest {
 protected:
  // Starts no server: the cost is an option read at the start, and the tests set their own.
  void SetUp() override {}
};

TEST_F(PasswordCostTest, NewHashesTakeTheConfiguredCost) {
  auto o = options();
  // Memory is in bytes: 1 << 20 is 1024 KiB, which the stored hash shows as m=1024, with the three
  // operations as t=3.
  o.password_cost = {.ops = 3, .memory = 1u << 20};
  server = std::make_unique<EmulatorServer>(o, PasswordHashing::FastForTests);
  ASSERT_TRUE(server->start().ok());
  ASSERT_TRUE(server->add_account({.user = "smith", .password = "pw", .rights = 1}).ok());
  std::stringstream state;
  state << std::ifstream(dir / "d/state").rdbuf();
  EXPECT_NE(state.str().find("$argon2id$v=19$m=1024,t=3,"), std::string::npos) << state.str();
  auto ch = system();
  EXPECT_EQ(logon(*ch, "smith", "pw"), 0u);
}

TEST_F(PasswordCostTest, CostsOutsideWhatTheHashTakesAreRefused) {
  struct Row {
    const char* name;
    PasswordCost cost;
    unsigned at_once;
  };
  // The last two rows leave the cost at its defaults, so their refusal comes from the number at
  // once.
  const Row rows[] = {
      {"too_little_memory", {.ops = 0, .memory = 1024}, 2},
      {"too_much_memory", {.ops = 0, .memory = size_t(8) << 30}, 2},
      {"none_at_once", {}, 0},
      {"too_many_at_once", {}, 65},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto o = options();
    o.password_cost = row.cost;
    o.concurrent_hashes = row.at_once;
    EmulatorServer s(o, PasswordHashing::FastForTests);
    auto started = s.start();
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error().code, kErrBadOption);
    EXPECT_FALSE(std::filesystem::exists(dir / "d/state")) << "refused before the data folder is touched";
  }
}

}  // namespace
}  // namespace brivon::emulator::testing
