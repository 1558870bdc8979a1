// brivon devices --watch in-process against the demonstration emulator: a fax followed through
// its states as the pauses move the emulator's clock, who may watch, and the bounds of the run.
#include <gtest/gtest.h>

#include "demo_server.h"

namespace brivon::cli::testing {
namespace {

// The fixture ties the command's waiting to the emulator: the pause hook only records the
// milliseconds asked for and moves the server's clock by as much. How far a fax has come therefore
// depends on the pauses of the run, not on how fast the test executes.
class DeviceWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = demo_.start();
    ASSERT_TRUE(started) << started.error().text();
  }
  Outcome run(const std::string& user, std::vector<std::string> argv) {
    // No password is passed in: kTyped goes to standard input whichever user is named, so an
    // account used with run must accept it.
    argv.insert(argv.end(), {"--user", user, "--password-stdin"});
    Surroundings s;
    s.env = {{"BRIVON_SERVER", "faxsrv"}};
    s.terminal = &terminal_;
    s.settings = &settings_;
    s.pipe_root = demo_.pipe_root();
    // pauses_ is not cleared between runs, so a test that calls run twice sees the pauses of both
    // in order.
    s.pause = [this](std::uint32_t ms) {
      pauses_.push_back(ms);
      demo_.server().advance_clock(std::chrono::milliseconds(ms));
    };
    return run_brivon(std::move(argv), kTyped, s);
  }

  DemoServer demo_;
  FakeTerminal terminal_;
  platform::MemorySettingsStore settings_;
  std::vector<std::uint32_t> pauses_;
};

TEST_F(DeviceWatch, FollowsAFaxThroughItsStates) {
  Outcome o = run("jsmith", {"send", "-d", "555-0142", std::string(BRIVON_CLI_SAMPLES) + "/letter.txt"});
  ASSERT_EQ(o.exit, 0) << o.err;
  // mbrown has "Monitor Devices" and is no administrator.
  o = run("mbrown", {"devices", "--watch", "--count", "3", "--interval", "1"});
  ASSERT_EQ(o.exit, 0) << o.err;
  // Three refreshes have two waits between them, each 1 second or 1000 ms. The send before it
  // shares pauses_, so this also holds only if send asked for no pause.
  EXPECT_EQ(pauses_, (std::vector<std::uint32_t>{1000, 1000}));
  // The tables stand at 0, 1000 and 2000 ms of the moved clock. Column widths are worked out per
  // table: STATE is seven wide for "Dialing" and shrinks to its heading once both lines are idle.
  // An idle row ends after its state, without trailing blanks.
  EXPECT_EQ(o.out,
            "DEVICE  NAME                 STATE    NUMBER    PAGE\n"
            "     0  Emulated Fax Line 1  Dialing  555-0142  0 of 1\n"
            "     1  Emulated Fax Line 2  Idle\n"
            "\n"
            "DEVICE  NAME                 STATE    NUMBER    PAGE\n"
            "     0  Emulated Fax Line 1  Sending  555-0142  1 of 1\n"
            "     1  Emulated Fax Line 2  Idle\n"
            "\n"
            "DEVICE  NAME                 STATE  NUMBER  PAGE\n"
            "     0  Emulated Fax Line 1  Idle\n"
            "     1  Emulated Fax Line 2  Idle\n");
}

TEST_F(DeviceWatch, ActiveOnlyAndJson) {
  ASSERT_EQ(run("jsmith", {"send", "-d", "555-0142", std::string(BRIVON_CLI_SAMPLES) + "/letter.txt"}).exit, 0);
  Outcome o = run("admin", {"devices", "--watch", "--active", "--json", "--count", "1"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out,
            "{\"devices\":[{\"number\":0,\"name\":\"Emulated Fax Line 1\",\"online\":true,\"state\":7,"
            "\"state_name\":\"Dialing\",\"number_or_id\":\"555-0142\",\"page\":\"0 of 1\"}]}\n");
  EXPECT_TRUE(pauses_.empty());  // one refresh: no wait
}

TEST_F(DeviceWatch, RefusalsAndBounds) {
  struct Row {
    const char* user;
    std::vector<std::string> argv;
    int exit;
    const char* err;
  };
  // Exit 77 stands for a missing right and 2 for a bad argument. Rows one and two differ in the
  // right: plain devices asks for the administrator's, --watch for "Monitor Devices".
  const Row rows[] = {
      {"jsmith", {"devices", "--watch", "--count", "1"}, 77,
       "brivon: jsmith: the account lacks the right \"Monitor Devices\"\n"},
      {"mbrown", {"devices"}, 77, "brivon: mbrown: the account lacks the right \"System Administrator Account\"\n"},
      {"mbrown", {"devices", "--watch", "--count", "0"}, 2, "brivon: 0: --count takes a number of refreshes from 1\n"},
      {"mbrown", {"devices", "--watch", "--interval", "x"}, 2, "brivon: x: --interval takes seconds from 1 to 3600\n"},
  };
  for (const Row& r : rows) {
    const Outcome o = run(r.user, r.argv);
    EXPECT_EQ(o.exit, r.exit) << r.argv.back();
    EXPECT_EQ(o.err, r.err);
    // A refused run prints no table heading either.
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
}  // namespace brivon::cli::testing
