// The administrator commands in-process against the demonstration emulator: accounts made here
// log on with exactly their rights, devices go off-line and stop taking jobs, the services
// restart, the configuration and the CSI routes change; other accounts are refused with 77 by
// the client and, with its check off, by the server.
#include <gtest/gtest.h>

#include "demo_server.h"

namespace brivon::cli::testing {
namespace {

// Each test gets a fresh emulator, settings store and clock, so no account or route carries over
// between tests. Within a test every command is a run of its own with its own logon, so a change
// seen by a later run was kept by the server.
class Administration : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed start is fatal here, and GoogleTest then skips the test body.
    auto started = demo_.start();
    ASSERT_TRUE(started) << started.error().text();
  }
  // A run with --password-stdin, the client's own rights check on or off.
  Outcome run(const std::string& user, std::vector<std::string> argv, const std::string& input = kTyped,
              bool check_rights = true) {
    // With --password-stdin the input has to begin with the password of the user named here;
    // whatever a command asks for beyond that follows on further lines.
    argv.insert(argv.end(), {"--user", user, "--password-stdin"});
    Surroundings s = surroundings();
    s.check_rights = check_rights;
    return run_brivon(std::move(argv), input, s);
  }
  // brivon wait's pauses move the emulator's clock on.
  Surroundings surroundings() {
    Surroundings s;
    s.env = {{"BRIVON_SERVER", "faxsrv"}};
    s.terminal = &terminal_;
    s.settings = &settings_;
    s.pipe_root = demo_.pipe_root();
    // The clock the client reads and the emulator's clock advance by the same pause, so "wait
    // --timeout 60" runs through its minute without real waiting.
    s.clock_ms = [this] { return waited_ms_; };
    s.pause = [this](std::uint32_t ms) {
      waited_ms_ += ms;
      demo_.server().advance_clock(std::chrono::milliseconds(ms));
    };
    return s;
  }
  std::string whoami_rights(const std::string& user, const std::string& password, int* exit = nullptr) {
    const Outcome o = run(user, {"whoami"}, password + "\n");
    if (exit) *exit = o.exit;
    // Cuts out what stands between "rights: " (8 characters) and the end of that line. A refused
    // logon prints no such line and gives an empty string, so callers that expect a refusal look
    // at exit instead.
    const size_t at = o.out.find("rights: ");
    return at == std::string::npos ? std::string() : o.out.substr(at + 8, o.out.find('\n', at) - at - 8);
  }

  DemoServer demo_;
  FakeTerminal terminal_;
  platform::MemorySettingsStore settings_;
  std::uint64_t waited_ms_ = 0;
};

// Three lines in the order they are read: the administrator's password for the logon, then the new
// account's password twice.
const std::string kNewAccount = std::string(kPassword) + "\nKim-pw1\nKim-pw1\n";

TEST_F(Administration, AnAddedAccountLogsOnWithExactlyItsRights) {
  // "reporting" is typed in lower case on purpose: the outputs below must show it as "Reporting".
  Outcome o = run("admin", {"user", "add", "kim", "--full-name", "Kim Lee", "--rights", "Schedule Events,reporting"},
                  kNewAccount);
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out.substr(0, 20), "user kim added: user");
  o = run("kim", {"whoami"}, "Kim-pw1\n");
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("full name: Kim Lee\nrights: Schedule Events, Reporting\n"), std::string::npos) << o.out;

  o = run("admin", {"users", "--json"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("{\"user_id\":5,\"user_name\":\"kim\",\"full_name\":\"Kim Lee\",\"rights\":[\"Schedule Events\","
                       "\"Reporting\"],\"disabled\":false}"),
            std::string::npos)
      << o.out;

  int exit = 0;
  // --rights replaces the whole set: Schedule Events and Reporting must be gone afterwards, not
  // joined by the two new ones.
  ASSERT_EQ(run("admin", {"user", "set", "kim", "--rights", "Monitor Devices,Set Cover Page"}).exit, 0);
  EXPECT_EQ(whoami_rights("kim", "Kim-pw1"), "Monitor Devices, Set Cover Page");
  // Disabling must stop the logon without touching the rights, which is why the same list is
  // expected again after --enable.
  ASSERT_EQ(run("admin", {"user", "set", "kim", "--disable"}).exit, 0);
  whoami_rights("kim", "Kim-pw1", &exit);
  EXPECT_EQ(exit, 77);
  ASSERT_EQ(run("admin", {"user", "set", "kim", "--enable"}).exit, 0);
  EXPECT_EQ(whoami_rights("kim", "Kim-pw1", &exit), "Monitor Devices, Set Cover Page");
  ASSERT_EQ(run("admin", {"user", "rm", "kim"}).exit, 0);
  // A removed account is refused at logon with 77, as a disabled one is; removing it a second time
  // is an ordinary failure with exit 1.
  whoami_rights("kim", "Kim-pw1", &exit);
  EXPECT_EQ(exit, 77);
  o = run("admin", {"user", "rm", "kim"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: kim: no such user account\n");
}

TEST_F(Administration, NewAccountPasswords) {
  // Asked on the terminal: the administrator's, then the new one twice.
  terminal_.tty = true;
  terminal_.typed = {kPassword, "Lee-pw2", "Lee-pw2"};
  // This argument list goes to run_brivon directly because run() would add --password-stdin and
  // the terminal would never be asked.
  std::vector<std::string> argv = {"user", "add", "lee", "--user", "admin"};
  Outcome o = run_brivon(argv, "", surroundings());
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(terminal_.prompts, (std::vector<std::string>{"Password: ", "New user's password: ", "Re-type new password: "}));
  // The server's default rights when none are given.
  EXPECT_EQ(whoami_rights("lee", "Lee-pw2"),
            "Schedule Events, Cancel Pending Faxes, Delete Received Faxes, User Can Change Password");

  struct Row {
    const char* input;
    const char* err;
  };
  // One row for each way a new password can fail: the two differ, both are empty, or it has 16
  // characters, one more than allowed.
  for (const Row& r : {Row{"Dem0-secret\nKim-pw1\nKim-pw2\n", "brivon: kim: the two new passwords differ\n"},
                       Row{"Dem0-secret\n\n\n", "brivon: kim: the new password is empty\n"},
                       Row{"Dem0-secret\nsixteen-letters!\nsixteen-letters!\n",
                           "brivon: kim: the new password is longer than 15 characters\n"}}) {
    o = run("admin", {"user", "add", "kim"}, r.input);
    EXPECT_EQ(o.exit, 2) << r.input;
    // Only the first line is compared, so anything printed after the cause does not matter here.
    EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), r.err);
  }
  // The three refusals must not have left an account behind.
  EXPECT_EQ(run("admin", {"users"}).out.find("kim"), std::string::npos);
  // An unknown right is a usage error with exit 2, while a name already taken is a failure with
  // exit 1.
  o = run("admin", {"user", "add", "kim", "--rights", "Fly"}, kNewAccount);
  EXPECT_EQ(o.exit, 2);
  EXPECT_EQ(o.err.substr(0, o.err.find('\n')), "brivon: Fly: not a right (rights are named as whoami prints them)");
  o = run("admin", {"user", "add", "jsmith"}, kNewAccount);  // the name is taken
  EXPECT_EQ(o.exit, 1);
}

// Every administrator command refuses another account with 77: at once by the client, and by
// the server when the client does not look.
TEST_F(Administration, NonAdministratorsAreRefused) {
  // Several of these would change the demonstration data if they got through; disabling and
  // removing mbrown are the ones checked at the end.
  const std::vector<std::vector<std::string>> commands = {
      {"users"},
      {"user", "add", "kim"},
      {"user", "set", "mbrown", "--disable"},
      {"user", "rm", "mbrown"},
      {"device", "set", "0", "--offline"},
      {"service", "status"},
      {"service", "restart"},
      {"config", "get"},
      {"config", "set", "dial-retries", "5"},
      {"csi-routes"},
      {"csi-routes", "add", "5550100", "jsmith"},
  };
  for (const auto& argv : commands) {
    // user add asks for the new password too, so it gets the three-line input and the others only
    // the logon line.
    const bool adds = argv.size() > 1 && argv[0] == "user" && argv[1] == "add";
    const std::string input = adds ? kNewAccount : kTyped;
    Outcome o = run("jsmith", argv, input);
    EXPECT_EQ(o.exit, 77) << argv[0] << " " << o.err;
    EXPECT_NE(o.err.find("lacks the right \"System Administrator Account\""), std::string::npos) << o.err;
    // The same command again with the client's check off: the wording of the error shows that this
    // time the refusal came from the server.
    o = run("jsmith", argv, input, false);
    EXPECT_EQ(o.exit, 77) << argv[0] << " " << o.err;
    EXPECT_NE(o.err.find("the server refused: the account lacks the right"), std::string::npos) << o.err;
  }
  int exit = 0;
  EXPECT_NE(whoami_rights("mbrown", kPassword, &exit), "");  // not removed, not disabled
  EXPECT_EQ(exit, 0);
}

TEST_F(Administration, AnOfflineDeviceTakesNoJobs) {
  Outcome o = run("admin", {"devices"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("     0  Emulated Fax Line 1  EMULATED  5550100  on-line"), std::string::npos) << o.out;
  // Both devices have to go off-line, since one left on-line could still take the job.
  for (const char* n : {"0", "1"}) ASSERT_EQ(run("admin", {"device", "set", n, "--offline"}).exit, 0);
  o = run("admin", {"devices", "--json"});
  EXPECT_NE(o.out.find("\"line_count\":1,\"online\":false"), std::string::npos) << o.out;

  // Sending still succeeds with every device off-line: the job is accepted and queued, and the
  // first line of output is its number.
  o = run("jsmith", {"send", "-d", "555-0142", std::string(BRIVON_CLI_SAMPLES) + "/letter.txt"});
  ASSERT_EQ(o.exit, 0) << o.err;
  const std::string job = o.out.substr(0, o.out.find('\n'));
  // The 60 seconds pass on the emulated clock. The job must outlast them as Pending, and wait
  // reports that with exit 1.
  o = run("jsmith", {"wait", job, "--timeout", "60"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.out.find("Pending"), std::string::npos) << o.out;

  // One device back on-line is enough: the same job, not sent again, now completes.
  ASSERT_EQ(run("admin", {"device", "set", "1", "--online"}).exit, 0);
  o = run("jsmith", {"wait", job, "--timeout", "60"});
  EXPECT_EQ(o.exit, 0) << o.out << o.err;
  // An unknown device already fails at the read of its record, as the SYS_GET_DEVICE in the
  // message shows.
  o = run("admin", {"device", "set", "7", "--online"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: device 7: SYS_GET_DEVICE failed with status 2\n");
}

TEST_F(Administration, ServiceConfigurationAndCsiRoutes) {
  Outcome o = run("admin", {"service", "restart"});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "the fax services have been re-started\n");
  o = run("admin", {"service", "status"});
  EXPECT_EQ(o.out,
            "device configuration: nothing pending\n"
            "last manager event: code 1: The Fax Device Manager has been started.\n");

  ASSERT_EQ(run("admin", {"config", "set", "dial-retries", "7"}).exit, 0);
  ASSERT_EQ(run("admin", {"config", "set", "time-format", "HH:MM (24)"}).exit, 0);
  // The value is read back by a separate run, so it shows what the server stored.
  EXPECT_EQ(run("admin", {"config", "get", "dial-retries"}).out, "7\n");
  o = run("admin", {"config", "get"});
  EXPECT_NE(o.out.find("time-format: HH:MM (24)\n"), std::string::npos) << o.out;
  // Routing has to be off at this point, or turning it on further down would prove nothing.
  EXPECT_NE(o.out.find("csi-routing: off\n"), std::string::npos) << o.out;
  struct Bad {
    std::vector<std::string> argv;
    int exit;
  };
  // The order of the rows counts: the MSB order is accepted first, then Intel DCX is set, and the
  // check after the loop looks at what that did to the bit order. The first two rows are a value
  // out of range and an unknown setting, both usage errors.
  for (const Bad& b : {Bad{{"config", "set", "dial-retries", "101"}, 2}, Bad{{"config", "set", "colour", "red"}, 2},
                       Bad{{"config", "set", "bit-order", "MSB"}, 0}, Bad{{"config", "set", "receive-format", "Intel DCX"}, 0},
                       Bad{{"config", "get", "bit-order"}, 0}})
    EXPECT_EQ(run("admin", b.argv).exit, b.exit) << b.argv[2];
  EXPECT_EQ(run("admin", {"config", "get", "bit-order"}).out, "LSB\n");  // DCX dropped the MSB order

  // Faxes from a CSI go to the account it is routed to, once CSI routing is on.
  ASSERT_EQ(run("admin", {"csi-routes", "add", "5550100", "mbrown"}).exit, 0);
  ASSERT_EQ(run("admin", {"config", "set", "csi-routing", "on"}).exit, 0);
  o = run("admin", {"csi-routes"});
  EXPECT_NE(o.out.find("5550100  mbrown  Mary Brown"), std::string::npos) << o.out;
  // The fax to kOwnNumber comes back as a received one. jsmith sends it, so mbrown can only appear
  // as its owner through the route.
  o = run("jsmith", {"send", "-d", kOwnNumber, std::string(BRIVON_CLI_SAMPLES) + "/letter.txt"});
  ASSERT_EQ(o.exit, 0) << o.err;
  ASSERT_EQ(run("jsmith", {"wait", o.out.substr(0, o.out.find('\n'))}).exit, 0);
  o = run("mbrown", {"status", "--receive", "--json"});
  EXPECT_NE(o.out.find("\"owner\":3,\"owner_name\":\"mbrown\""), std::string::npos) << o.out;

  // The second removal must find nothing, which shows that the first one took the route away.
  ASSERT_EQ(run("admin", {"csi-routes", "rm", "5550100"}).exit, 0);
  o = run("admin", {"csi-routes", "rm", "5550100"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: 5550100: no such CSI route\n");
}

// A refused write is a failure, and after a failed read nothing is written.
TEST_F(Administration, RefusedWritesAndFailedReadsFail) {
  struct Row {
    const char* fault;
    std::vector<std::string> argv;
    const char* err;
  };
  // Each fault makes one server call answer with status 11. The second row breaks the read that
  // comes before the write, so its message speaks of a value not given and not of a failed
  // SYS_PUT_CONFIG.
  const Row rows[] = {
      {"SYS_PUT_CONFIG:status=11", {"config", "set", "dial-retries", "5"},
       "brivon: dial-retries: SYS_PUT_CONFIG failed with status 11\n"},
      {"SYS_GET_CONFIG:status=11", {"config", "set", "dial-retries", "5"},
       "brivon: dial-retries: the server did not give it\n"},
      {"SYS_PUT_USER:status=11", {"user", "set", "jsmith", "--disable"},
       "brivon: jsmith: SYS_PUT_USER failed with status 11\n"},
      {"SYS_PUT_DEVICE:status=11", {"device", "set", "0", "--offline"},
       "brivon: device 0: SYS_PUT_DEVICE failed with status 11\n"},
      {"SYS_DELETE_CSI_ROUTE:status=11", {"csi-routes", "rm", "ACME"},
       "brivon: ACME: SYS_DELETE_CSI_ROUTE failed with status 11\n"},
  };
  // The route has to exist, or the last row would end with "no such CSI route" before it reached
  // the delete call.
  ASSERT_EQ(run("admin", {"csi-routes", "add", "ACME", "mbrown"}).exit, 0);
  for (const Row& r : rows) {
    emulator::FaultPlan plan;
    ASSERT_TRUE(plan.add(r.fault));
    demo_.server().set_faults(std::move(plan));
    const Outcome o = run("admin", r.argv);
    // The faults are cleared before the checks, so they touch one command only and the reads after
    // the loop see the server's real state.
    demo_.server().set_faults({});
    EXPECT_EQ(o.exit, 1) << r.fault;
    EXPECT_EQ(o.out, "") << r.fault;
    EXPECT_EQ(o.err, r.err) << r.fault;
  }
  // 3 is the value from before the loop; a 5 would mean that one of the refused writes had taken
  // effect.
  EXPECT_EQ(run("admin", {"config", "get", "dial-retries"}).out, "3\n");
  EXPECT_NE(run("admin", {"devices", "--json"}).out.find("\"number\":0,\"name\":\"Emulated Fax Line 1\",\"type\":"
                                                         "\"EMULATED\",\"csi\":\"5550100\",\"line_count\":1,\"online\":true"),
            std::string::npos);
  // The route added above must still be listed, since its deletion was refused.
  EXPECT_NE(run("admin", {"csi-routes"}).out.find("ACME"), std::string::npos);
  int exit = 0;
  whoami_rights("jsmith", kPassword, &exit);
  EXPECT_EQ(exit, 0);  // not disabled
}

}  // namespace
}  // namespace brivon::cli::testing
