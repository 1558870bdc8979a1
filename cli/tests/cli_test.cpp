// brivon run in-process against an emulated server on a private pipe root.
#include "brivon/cli/cli.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "brivon/emulator/server.h"
#include "brivon/link/local_time.h"
#include "brivon/records/link.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "cli_test_support.h"
#include "render.h"

namespace brivon::cli {
namespace {

// Runs the brivon command line in-process against an emulated server and checks the exit code,
// both output streams and, where a command changes something, what a later run then sees. The
// fixture starts one server per test suite and gives each run its arguments, input, environment,
// terminal and settings. A parameterized table covers what a single run can show, while separate
// tests handle sequences of runs, scripted prompts, stored settings and special streams. Accounts,
// passwords and jobs last until the suite ends, so a test that changes a password does so on an
// account no other test logs on with. Faults are also set on the shared server and must be cleared
// between tests.
constexpr const char* kAdminPassword = "Adm1n-secret";
constexpr const char* kSmithPassword = "Sm1th-secret";

using testing::FakeTerminal;
using testing::Outcome;

// The server and its folder are static and so live for a whole suite, while the terminal and
// settings are ordinary members and start anew with each test. CliRows inherits the same statics,
// but GoogleTest calls the suite set-up for it separately, so the two suites use different
// servers, one after the other.
class Cli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal. dir_ is copied from it after the call.
    char pattern[] = "/tmp/brivon-cli.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // "faxsrv" is the one name served here, which is why the tests can use "nosuch" and "." as
    // servers that cannot be located. The pipes folder must be the one run_cli passes as its pipe
    // root.
    auto o = emulator::quiet_options(dir_ + "/pipes", dir_ + "/data", {"faxsrv"}, kAdminPassword);
    server_ = new emulator::EmulatorServer(std::move(o), emulator::PasswordHashing::FastForTests);
    // A program file: the scheduler refuses to send it.
    std::ofstream(dir_ + "/program.exe", std::ios::binary) << "MZ\x90";
    // Opening the stream creates the file, and as nothing is written it stays at zero bytes for
    // the SendEmptyFile row.
    std::ofstream(dir_ + "/empty.txt", std::ios::binary).flush();
    // The explicit length of 4 keeps the NUL that belongs to the little-endian TIFF signature;
    // built from the bare literal, the string would end after three bytes. The file stops before
    // the offset of the first image directory, so there is no image to find.
    std::ofstream(dir_ + "/header-only.tif", std::ios::binary) << std::string("II*\0", 4);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    using link::kRightChangePassword;
    using link::kRightSchedule;
    // The accounts differ in what they may do, so that a row can meet one particular refusal:
    // smith may schedule but is no administrator, lock is disabled and plain has no rights. pat
    // and kim each serve one test that changes the password; smith's must stay as it is, because
    // most of the table logs on with it.
    for (const emulator::AccountSeed& a : {
             emulator::AccountSeed{.user = "smith", .full_name = "Ann Smith", .password = kSmithPassword,
                                   .rights = kRightSchedule | kRightChangePassword},
             emulator::AccountSeed{.user = "lock", .full_name = "Locked Out", .password = "L0ck-secret", .disabled = true},
             emulator::AccountSeed{.user = "pat", .full_name = "Pat Doe", .password = "Pat-0ld-pw",
                                   .rights = kRightChangePassword},
             emulator::AccountSeed{.user = "kim", .full_name = "Kim Lee", .password = "K1m-secret",
                                   .rights = kRightChangePassword},
             emulator::AccountSeed{.user = "plain", .full_name = "No Rights", .password = "Pla1n-secret"},
         }) {
      auto added = server_->add_account(a);
      ASSERT_TRUE(added) << a.user << ": " << added.error().text();
    }
  }
  // The server goes before the folder, since its pipes and data lie in there. The pointer is set
  // back to null because the next suite uses the same static and TearDown tests it.
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    std::filesystem::remove_all(dir_);
  }
  // Runs even after a failed ASSERT in the test body, so a fault such as SYS_LOGON:drop cannot
  // reach the next test. The null check covers a set-up that stopped before the server was
  // created.
  void TearDown() override {
    if (server_ != nullptr) server_->set_faults({});
  }

  // The default environment holds only the server name. A test that passes its own map replaces it
  // entirely: it must repeat BRIVON_SERVER if it wants it, and {} means that no variable is set at
  // all.
  Outcome run_cli(std::vector<std::string> argv, const std::string& input,
                  std::map<std::string, std::string> env = {{"BRIVON_SERVER", "faxsrv"}}) {
    testing::Surroundings s;
    s.env = std::move(env);
    // The terminal and the settings are passed by address, so a test can prepare them before the
    // run and read the recorded prompts or stored values after it.
    s.terminal = &terminal_;
    s.settings = &settings_;
    s.pipe_root = dir_ + "/pipes";
    return testing::run_brivon(std::move(argv), input, s);
  }

  // Looks for each listed password in both streams, without its newline so that it is also found
  // inside a line. A password that a new test introduces is not looked for until it is added to
  // this list.
  static void expect_no_secret(const Outcome& o) {
    for (const char* secret : {kAdminPassword, kSmithPassword, "L0ck-secret", "Pat-0ld-pw", "Pat-n3w-pw", "wrong-secret", "K1m-secret", "Fresh-1"}) {
      EXPECT_EQ(o.out.find(secret), std::string::npos) << secret;
      EXPECT_EQ(o.err.find(secret), std::string::npos) << secret;
    }
  }

  static inline std::string dir_;
  // Owned by the fixture: created in SetUpTestSuite and deleted in TearDownTestSuite.
  static inline emulator::EmulatorServer* server_ = nullptr;
  // Starts as no terminal (tty is false), so a run that needs a password and lacks
  // --password-stdin is refused unless the test sets tty and fills typed.
  FakeTerminal terminal_;
  platform::MemorySettingsStore settings_;
};

// One run and what it must give. An empty out_has leaves standard output unchecked, whereas an
// empty err_has demands that standard error is empty.
struct Row {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // characters that GoogleTest accepts there, such as letters and digits.
  const char* name;
  std::vector<std::string> argv;
  std::string input;
  int exit;
  std::vector<std::string> out_has;
  std::string err_has;
  // A fault in the text form that FaultPlan::add reads, such as "SYS_LOGON:drop"; empty for a run
  // without one.
  std::string fault;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

// Cli already derives from ::testing::Test, so only the parameter interface is added here.
class CliRows : public Cli, public ::testing::WithParamInterface<Row> {};

// "@SAMPLES@" in an argument stands for the folder of sample documents, "@DIR@" for the test's own.
std::string expand(std::string arg, const std::string& dir) {
  // Each pair is a mark and the text put in its place; with "@DIR@", "@DIR@/empty.txt" becomes the
  // path of the empty file made in the suite set-up.
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@SAMPLES@", BRIVON_CLI_SAMPLES}, {"@DIR@", dir}}) {
    // Every replacement is followed by a search from the start, so repeated marks are all
    // replaced. The loop ends only as long as the value does not contain its own mark.
    for (size_t at = arg.find(mark); at != std::string::npos; at = arg.find(mark)) arg.replace(at, mark.size(), value);
  }
  return arg;
}

TEST_P(CliRows, Row) {
  const Row& row = GetParam();
  // A row without a fault sets no plan and relies on the previous test's TearDown having cleared
  // the server's.
  if (!row.fault.empty()) {
    emulator::FaultPlan plan;
    // Stops the row if the fault text is not accepted, since the run would otherwise go ahead
    // without the fault and its result would say nothing.
    ASSERT_TRUE(plan.add(row.fault));
    server_->set_faults(plan);
  }
  std::vector<std::string> argv;
  // The marks are replaced here and not in the table, because the table's values are made before
  // the suite set-up has chosen dir_.
  for (const std::string& a : row.argv) argv.push_back(expand(a, dir_));
  const Outcome o = run_cli(argv, row.input);
  EXPECT_EQ(o.exit, row.exit) << o.err;
  // The fragments are looked for independently, so their order in the output is not checked.
  for (const std::string& fragment : row.out_has) EXPECT_NE(o.out.find(fragment), std::string::npos) << o.out;
  if (row.err_has.empty()) {
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_NE(o.err.find(row.err_has), std::string::npos) << o.err;
  }
  expect_no_secret(o);
}

// The input that --password-stdin reads for one logon: the password and the newline ending it.
// passwd needs three such lines: old, new and new again.
const std::string kSmith = std::string(kSmithPassword) + "\n";
const char* const kBadLogon =
    "The user name or password you have entered are incorrect. Please re-type the name and password and try again.";

// Exit 2 marks wrong usage or unusable input, 69 a server not found, 77 a refused logon or missing
// right, and 1 other failures. Most send rows omit --password-stdin although the terminal is no
// tty, so their expected message also shows that the check precedes the password. Limits are
// tested one step past the end: 37 digits against 36, 40 subject letters against 39, a first name
// of 20 against 19, a user name of 16 against 15, job 65536 against 65535.
INSTANTIATE_TEST_SUITE_P(
    Table, CliRows,
    ::testing::Values(
        Row{"WhoamiOk", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 0,
            {"user name: smith\n", "full name: Ann Smith\n", "rights: Schedule Events, User Can Change Password\n",
             "data path: ", "directory path: "},
            "", ""},
        Row{"WhoamiOptionsBeforeCommand", {"--server=faxsrv", "-u", "smith", "--password-stdin", "whoami"}, kSmith, 0,
            {"user name: smith\n"}, "", ""},
        Row{"WrongPassword", {"whoami", "--user", "smith", "--password-stdin"}, "wrong-secret\n", 77, {},
            std::string("brivon: smith: ") + kBadLogon + "\n", ""},
        Row{"Disabled", {"whoami", "--user", "lock", "--password-stdin"}, "L0ck-secret\n", 77, {},
            "brivon: lock: This account has been disabled by the system administrator. Further access to the system "
            "is not possible.\n",
            ""},
        Row{"Unreachable", {"whoami", "--server", "nosuch", "--user", "smith", "--password-stdin"}, kSmith, 69, {},
            "brivon: nosuch: The fax server selected (or one of its components) could not be located.\n", ""},
        Row{"DroppedMidRequest", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 1, {},
            "brivon: faxsrv: SYS_GET_USER failed with status 201", "SYS_GET_USER:drop,after=1"},
        Row{"ShortReply", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 1, {}, "SYS_GET_USER failed",
            "SYS_GET_USER:short,after=1"},
        Row{"LogonDropped", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 1, {},
            "brivon: faxsrv: SYS_LOGON failed with status 201", "SYS_LOGON:drop"},
        // A connection lost at any step of the logon ends the command with exit 1, naming the step.
        Row{"DroppedAtTheUserRecord", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 1, {},
            "brivon: faxsrv: SYS_GET_USER failed with status 201", "SYS_GET_USER:drop"},
        Row{"DroppedAtTheServerInfo", {"status", "--user", "smith", "--password-stdin"}, kSmith, 1, {},
            "brivon: faxsrv: FB_GET_SERVER_INFO failed with status", "FB_GET_SERVER_INFO:drop"},
        Row{"ShortServerInfo", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 1, {},
            "FB_GET_SERVER_INFO failed with status", "FB_GET_SERVER_INFO:short"},
        Row{"RefusedServerInfoIsNoEmptyPath", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 1, {},
            "brivon: faxsrv: FB_GET_SERVER_INFO failed with status 5\n", "FB_GET_SERVER_INFO:status=5"},
        Row{"SessionRefused", {"whoami", "--user", "smith", "--password-stdin"}, kSmith, 1, {},
            "brivon: faxsrv: the server did not open a session: FB_OPEN_SESSION failed with status", "FB_OPEN_SESSION:drop"},
        Row{"Servers", {"servers"}, "", 0, {"faxsrv\n"}, "", ""},
        Row{"Help", {"--help"}, "", 0,
            {"Usage: brivon", "  status  ", "  persons DIR  ", "  send -d NUMBER... FILE...\n", "  wait JOB  ",
             "  cancel JOB [DEST]\n", "  rm JOB...  ", "--timeout S", "Exit status:", "  69  ", "  77  "},
            "", ""},
        Row{"Version", {"whoami", "--version"}, "", 0, {"brivon 0.1.0\n"}, "", ""},
        // GNU forms: abbreviated long options, bundled short ones, "--" ending the options.
        Row{"AbbreviatedLongOptions", {"whoami", "--us=smith", "--pass"}, kSmith, 0, {"user name: smith\n"}, "", ""},
        Row{"AmbiguousAbbreviation", {"whoami", "--s", "faxsrv"}, "", 2, {}, "brivon: --s: ambiguous option\n", ""},
        Row{"BundledShortOptions", {"-Vh"}, "", 0, {"Usage: brivon"}, "", ""},
        Row{"ValueInTheBundle", {"-usmith", "whoami", "--password-stdin"}, kSmith, 0, {"user name: smith\n"}, "", ""},
        Row{"UnknownShortInTheBundle", {"whoami", "-hx"}, "", 2, {}, "brivon: -x: unknown option\n", ""},
        Row{"DoubleDashEndsOptions", {"whoami", "--", "--json"}, "", 2, {}, "brivon: --json: unexpected argument\n", ""},
        Row{"ShortMissingValue", {"whoami", "-s"}, "", 2, {}, "brivon: -s: option needs a value\n", ""},
        Row{"HelpCommand", {"help"}, "", 0, {"Usage: brivon", "  help [COMMAND]  ", "Exit status:"}, "", ""},
        Row{"HelpOfACommand", {"help", "send"}, "", 0,
            {"Usage: brivon [OPTION]... send -d NUMBER... FILE...\n  schedule a fax", "Options of send:\n",
             "--on MM/DD/YYYY", "See 'brivon --help'"},
            "", ""},
        Row{"CommandHelpOption", {"status", "--help"}, "", 0,
            {"Usage: brivon [OPTION]... status\n", "Options of status, dirs, persons and covers:\n      --json"}, "", ""},
        Row{"HelpOfAnUnknownCommand", {"help", "frobnicate"}, "", 2, {}, "brivon: frobnicate: unknown command\n", ""},
        Row{"NoCommand", {}, "", 2, {}, "brivon: no command given\n", ""},
        Row{"UnknownCommand", {"frobnicate"}, "", 2, {}, "brivon: frobnicate: unknown command\n", ""},
        Row{"ControlCharactersShownEscaped", {"fr\x1b[2Job\r\n"}, "", 2, {}, "brivon: fr\\x1b[2Job\\r\\n: unknown command\n", ""},
        Row{"UnknownOption", {"whoami", "--bogus"}, "", 2, {}, "brivon: --bogus: unknown option\n", ""},
        Row{"MissingValue", {"whoami", "--server"}, "", 2, {}, "brivon: --server: option needs a value\n", ""},
        Row{"FlagWithValue", {"whoami", "--password-stdin=yes"}, "", 2, {}, "option takes no value", ""},
        Row{"ExtraArgument", {"whoami", "again"}, "", 2, {}, "brivon: again: unexpected argument\n", ""},
        Row{"BadServerName", {"whoami", "--server", "../etc", "--password-stdin"}, kSmith, 2, {},
            "brivon: ../etc: not a valid server name\n", ""},
        Row{"LongUserName", {"whoami", "--user", "abcdefghijklmnop", "--password-stdin"}, kSmith, 2, {},
            "a user name has 1 to 15 characters", ""},
        Row{"NotATerminal", {"whoami", "--user", "smith"}, kSmith, 2, {},
            "brivon: password: standard input is not a terminal; use --password-stdin\n", ""},
        Row{"NothingOnStdin", {"whoami", "--user", "smith", "--password-stdin"}, "", 2, {},
            "brivon: password: nothing to read on standard input\n", ""},
        // Usage errors of the folder, directory and send commands: found before anything is sent.
        Row{"OptionOfAnotherCommand", {"whoami", "--json"}, "", 2, {},
            "brivon: --json (whoami): not an option of this command\n", ""},
        Row{"SendOptionWithStatus", {"status", "-d", "5550100"}, "", 2, {}, "brivon: -d (status): not an option", ""},
        Row{"PersonsWithoutDirectory", {"persons"}, "", 2, {}, "brivon: persons: missing operand\n", ""},
        Row{"SendWithoutFile", {"send", "-d", "5550100"}, "", 2, {}, "brivon: send: missing operand\n", ""},
        Row{"SendWithoutRecipient", {"send", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "brivon: send: at least one recipient is needed (-d NUMBER or --to NAME)\n", ""},
        Row{"SendNumberTooLong", {"send", "-d", std::string(37, '5'), "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "a fax number has 1 to 36 characters", ""},
        Row{"SendNameTooLong", {"send", "-d", "5550100", "--name", "Maximiliana-Theodora Smith", "@SAMPLES@/letter.txt"},
            kSmith, 2, {}, "brivon: --name: first and last name have at most 19 characters each\n", ""},
        Row{"SendSubjectTooLong", {"send", "-d", "5550100", "--subject", std::string(40, 's'), "@SAMPLES@/letter.txt"},
            kSmith, 2, {}, "brivon: --subject: at most 39 characters\n", ""},
        Row{"SendTimeOutOfRange", {"send", "-d", "5550100", "--at", "24:00", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "brivon: 24:00: --at takes a time as HH:MM", ""},
        Row{"SendTimeWithoutMinutes", {"send", "-d", "5550100", "--at", "14:", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "--at takes a time", ""},
        Row{"SendNoSuchDay", {"send", "-d", "5550100", "--on", "02/30/2028", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "brivon: 02/30/2028: --on takes a date as MM/DD/YYYY", ""},
        Row{"SendTwoDigitYear", {"send", "-d", "5550100", "--on", "03/01/96", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "--on takes a date", ""},
        Row{"SendIsoNoSuchDay", {"send", "-d", "5550100", "--on", "2027-02-29", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "brivon: 2027-02-29: --on takes a date as MM/DD/YYYY or YYYY-MM-DD", ""},
        Row{"SendLaterInDays", {"send", "-d", "5550100", "--at", "now + 2 days", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "brivon: now + 2 days: --at takes a time", ""},
        Row{"SendLaterWithADate", {"send", "-d", "5550100", "--at", "now + 2 hours", "--on", "2031-01-01",
                                   "@SAMPLES@/letter.txt"},
            kSmith, 2, {}, "leave out --on", ""},
        Row{"SendYearPastRange", {"send", "-d", "5550100", "--on", "01/01/2100", "@SAMPLES@/letter.txt"}, kSmith, 2, {},
            "--on takes a date", ""},
        Row{"SendMissingFile", {"send", "-d", "5550100", "@DIR@/no-such-file.txt"}, kSmith, 1, {},
            "no-such-file.txt: not a readable file\n", ""},
        Row{"SendFolderAsFile", {"send", "-d", "5550100", "@DIR@"}, kSmith, 1, {}, ": not a readable file\n", ""},
        Row{"SendProgramFile", {"send", "-d", "5550100", "@DIR@/program.exe"}, kSmith, 1, {},
            "program.exe: The selected document could not be identified by the system.\n", ""},
        Row{"SendEmptyFile", {"send", "-d", "5550100", "@DIR@/empty.txt"}, kSmith, 1, {}, "empty.txt: the file is empty\n", ""},
        Row{"SendDamagedTiff", {"send", "-d", "5550100", "@DIR@/header-only.tif"}, kSmith, 1, {},
            "header-only.tif: an image file that is damaged", ""},
        Row{"SendWithoutTheRight", {"send", "-u", "plain", "-d", "5550100", "@SAMPLES@/letter.txt", "--password-stdin"},
            "Pla1n-secret\n", 77, {}, "brivon: plain: the account may not schedule faxes", ""},
        Row{"WaitJobZero", {"wait", "0"}, "", 2, {}, "brivon: 0: not a job id (1 to 65535)\n", ""},
        Row{"WaitJobTooLarge", {"wait", "65536"}, "", 2, {}, "not a job id", ""},
        Row{"WaitBadTimeout", {"wait", "5", "--timeout", "soon"}, "", 2, {},
            "brivon: soon: --timeout takes whole seconds, 0 to 86400\n", ""},
        Row{"CancelBadDestination", {"cancel", "5", "first"}, "", 2, {}, "brivon: first: not a destination index", ""},
        Row{"CancelExtraArgument", {"cancel", "5", "0", "1"}, "", 2, {}, "brivon: 1: unexpected argument\n", ""},
        Row{"RmWithoutJob", {"rm"}, "", 2, {}, "brivon: rm: missing operand\n", ""},
        Row{"RmBadJob", {"rm", "4", "x4"}, "", 2, {}, "brivon: x4: not a job id", ""},
        Row{"StatusAllNotAdministrator", {"status", "--all", "-u", "smith", "--password-stdin"}, kSmith, 77, {},
            "brivon: smith: --all needs an administrator\n", ""},
        Row{"ReceiveAllNotRouter", {"status", "--receive", "--all", "-u", "smith", "--password-stdin"}, kSmith, 77, {},
            "brivon: smith: --all needs an administrator or the right \"Route In-bound Faxes\"\n", ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Cli, MainJobInvocations) {
  // As the demonstration script runs it: server and user from the environment.
  const std::map<std::string, std::string> env{{"BRIVON_SERVER", "faxsrv"}, {"BRIVON_USER", "admin"}};
  // No -u is given, so the user name has to come from BRIVON_USER.
  Outcome o = run_cli({"whoami", "--password-stdin"}, std::string(kAdminPassword) + "\n", env);
  EXPECT_EQ(o.exit, 0) << o.err;
  // One fragment spans both lines, so it also checks that the name directly follows the id.
  EXPECT_NE(o.out.find("user id: 1\nuser name: admin\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("System Administrator Account"), std::string::npos) << o.out;
  expect_no_secret(o);
  // With empty input and no terminal there is nowhere to get a password from, so success shows
  // that listing servers needs none.
  o = run_cli({"servers"}, "", env);
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "faxsrv\n");
}

// Schedules two jobs and reads their times back through status --json, so the check covers what
// the server stored and not just what send accepted.
TEST_F(Cli, SendTakesIsoDatesAndTimesFromNow) {
  const std::string letter = std::string(BRIVON_CLI_SAMPLES) + "/letter.txt";
  const std::vector<std::string> as_smith = {"-u", "smith", "--password-stdin"};
  // The logon options go after the command's own operands, which works because options may stand
  // anywhere on the line. argv is taken by value, so extending it leaves the caller's list alone.
  auto run_as_smith = [&](std::vector<std::string> argv) {
    argv.insert(argv.end(), as_smith.begin(), as_smith.end());
    return run_cli(argv, kSmith);
  };
  const Outcome dated = run_as_smith({"send", "-d", "5550100", "--on", "2031-06-01", "--at", "09:30", letter});
  ASSERT_EQ(dated.exit, 0) << dated.err;
  // The clock is read on both sides of the send, because the moment brivon adds the three hours
  // (10800 seconds) to lies somewhere between. If the send runs from 10:59:59 to 11:00:01, the job
  // may be stored for 13:59 or 14:00.
  const u32 before = link::local_epoch_now();
  const Outcome later = run_as_smith({"send", "-d", "5550100", "--at", "now + 3 hours", letter});
  const u32 after = link::local_epoch_now();
  ASSERT_EQ(later.exit, 0) << later.err;

  const Outcome o = run_as_smith({"status", "--json"});
  // The fragment stops after the minutes, which leaves the seconds open.
  EXPECT_NE(o.out.find("\"time\":\"2031-06-01T09:30:"), std::string::npos) << o.out;
  // To the minute; the clock may have passed a minute's end during the send.
  const std::string from = iso_time(before + 3 * 3600).substr(0, 16), to = iso_time(after + 3 * 3600).substr(0, 16);
  // The first 16 characters of "2031-06-01T09:30:00" are "2031-06-01T09:30", the date and time
  // down to the minute. The missing closing quote in the searched text lets any seconds follow.
  EXPECT_TRUE(o.out.find("\"time\":\"" + from) != std::string::npos || o.out.find("\"time\":\"" + to) != std::string::npos)
      << from << "\n" << o.out;
}

TEST_F(Cli, ServerFromPreferredServerSettingThenDot) {
  ASSERT_TRUE(settings_.set(platform::kClientSettingsKey, "Preferred Server", std::string("faxsrv")));
  // The empty map matters: with the default environment BRIVON_SERVER would name the same server,
  // and success would prove nothing about the setting.
  Outcome o = run_cli({"whoami", "-u", "smith", "--password-stdin"}, kSmith, {});
  EXPECT_EQ(o.exit, 0) << o.err;
  // The user's settings are read, never written (the logon name is not stored).
  EXPECT_FALSE(settings_.get_text(platform::kClientSettingsKey, "Login"));

  ASSERT_TRUE(settings_.remove(platform::kClientSettingsKey, "Preferred Server"));
  o = run_cli({"whoami", "-u", "smith", "--password-stdin"}, kSmith, {});
  EXPECT_EQ(o.exit, 69);  // "." has no emulator here
  // The message names the server that was tried, which shows that "." is the last resort once
  // neither option, environment nor setting gives one.
  EXPECT_NE(o.err.find("brivon: .: "), std::string::npos) << o.err;
}

TEST_F(Cli, PasswordPromptOnTheTerminal) {
  // Without this the run would end like the NotATerminal row, before any prompt.
  terminal_.tty = true;
  terminal_.typed = {kSmithPassword};
  const Outcome o = run_cli({"whoami", "--user", "smith"}, "");
  EXPECT_EQ(o.exit, 0) << o.err;
  // Comparing the whole list shows that the password was asked for exactly once. Standard input is
  // empty, so the logon could only use what was typed here.
  EXPECT_EQ(terminal_.prompts, std::vector<std::string>{"Password: "});
  expect_no_secret(o);
}

TEST_F(Cli, PasswdChangesThePassword) {
  // The three lines are the old password, the new one and its repetition.
  Outcome o = run_cli({"passwd", "--user", "pat", "--password-stdin"}, "Pat-0ld-pw\nPat-n3w-pw\nPat-n3w-pw\n");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "password changed for pat\n");
  expect_no_secret(o);
  EXPECT_EQ(run_cli({"whoami", "--user", "pat", "--password-stdin"}, "Pat-n3w-pw\n").exit, 0);
  // The old password must fail as well; a logon with the new one alone would not show that the old
  // one was replaced. pat keeps the new password for the rest of the suite.
  EXPECT_EQ(run_cli({"whoami", "--user", "pat", "--password-stdin"}, "Pat-0ld-pw\n").exit, 77);
}

TEST_F(Cli, PasswdByPrompts) {
  terminal_.tty = true;
  // Handed out from the front, one per prompt, so the order has to match the order of the prompts
  // checked below.
  terminal_.typed = {"K1m-secret", "Fresh-1", "Fresh-1"};
  const Outcome o = run_cli({"passwd", "--user", "kim"}, "");
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(terminal_.prompts, (std::vector<std::string>{"Old password: ", "New password: ", "Re-type password: "}));
  expect_no_secret(o);
}

TEST_F(Cli, PasswdRefusals) {
  struct Case {
    const char* user;
    std::string input;
    const char* fault;
    int exit;
    const char* err;
  };
  // Each case fails at its own point: logon, comparison of the two new entries, missing right,
  // lost connection while storing, missing third line, then passwords that cannot be kept as
  // typed. "0123456789abcdef" has 16 characters against a limit of 15, and "New-pw1" against
  // "new-PW1" shows that letter case counts. The last input needs its length of 12 (two lines of 6
  // bytes), because the string would otherwise end at the first NUL.
  const Case cases[] = {
      {"smith", "wrong-secret\nx1\nx1\n", "", 77, kBadLogon},
      {"smith", std::string(kSmithPassword) + "\nnew-a\nnew-b\n", "", 1, "The password was not entered correctly."},
      {"plain", "Pla1n-secret\nx1\nx1\n", "", 77, "brivon: plain: the account may not change its password"},
      {"smith", std::string(kSmithPassword) + "\nx1\nx1\n", "SYS_PUT_USER:drop", 1, "SYS_PUT_USER failed with status 201"},
      {"smith", std::string(kSmithPassword) + "\nx1\n", "", 2, "nothing to read on standard input"},
      // A password the server could not store as typed is refused, never cut or changed.
      {"smith", std::string(kSmithPassword) + "\n\n\n", "", 1, "brivon: passwd: the new password is empty\n"},
      {"smith", std::string(kSmithPassword) + "\n0123456789abcdef\n0123456789abcdef\n", "", 1,
       "the new password is longer than 15 characters"},
      {"smith", std::string(kSmithPassword) + "\n\u5bc6\u7801-pw\n\u5bc6\u7801-pw\n", "", 1,
       "the new password holds a character the server cannot store"},
      {"smith", std::string(kSmithPassword) + "\nNew-pw1\nnew-PW1\n", "", 1, "The password was not entered correctly."},
      {"smith", std::string(kSmithPassword) + "\n" + std::string("ab\0cd\nab\0cd\n", 12), "", 2,
       "brivon: password: a password read from standard input holds a NUL character\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    // A new plan for every case, set even when empty, so that the SYS_PUT_USER:drop of one case
    // does not act on those after it.
    emulator::FaultPlan plan;
    if (*c.fault != '\0') {
      ASSERT_TRUE(plan.add(c.fault));
    }
    server_->set_faults(plan);
    const Outcome o = run_cli({"passwd", "--user", c.user, "--password-stdin"}, c.input);
    EXPECT_EQ(o.exit, c.exit) << o.err;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    expect_no_secret(o);
  }
  // The closing logon has to run without a fault, whichever case comes last in the table.
  server_->set_faults({});
  // None of them changed smith's password.
  EXPECT_EQ(run_cli({"whoami", "--user", "smith", "--password-stdin"}, kSmith).exit, 0);
}

TEST_F(Cli, PasswdTakesFifteenWindows1252Characters) {
  // "€" and "ü" are one byte each on the wire: fifteen characters fit.
  ASSERT_TRUE(server_->add_account({.user = "lena", .full_name = "Lena Berg", .password = "Len4-secret",
                                    .rights = link::kRightChangePassword}));
  // These are 13 characters, taking 16 bytes in UTF-8 but 13 in Windows-1252. The password is
  // therefore accepted only if the limit of 15 is applied to the converted text.
  const std::string fresh = "K\u00fcrz-\u20ac-123456";
  const Outcome o = run_cli({"passwd", "--user", "lena", "--password-stdin"}, "Len4-secret\n" + fresh + "\n" + fresh + "\n");
  ASSERT_EQ(o.exit, 0) << o.err;
  // Logging on shows that the special characters are converted the same way when the password is
  // stored and when it is checked.
  EXPECT_EQ(run_cli({"whoami", "--user", "lena", "--password-stdin"}, fresh + "\n").exit, 0);
}

TEST_F(Cli, DamagedSettingsFileIsReportedAndTheDefaultsApply) {
  const std::string config = dir_ + "/config";
  std::filesystem::create_directories(config + "/brivon");
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // brivon reads it. The value without quotes is on the second line, the one the message must
  // name.
  std::ofstream(config + "/brivon/registry.conf") << "[Software\\Brivon]\nPreferred Server=unquoted\n";
  const char* before = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because the pointer from getenv may become invalid when setenv changes the
  // variable. The optional keeps "not set" apart from "set to nothing", so the right state can be
  // restored.
  const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // The arguments are passed as char*, so a named string has to own a writable buffer that lasts
  // through the run.
  std::string servers = "servers";
  char* args[] = {servers.data()};
  std::ostringstream out, err;
  std::istringstream in;
  // Neither settings nor getenv is filled in, unlike in run_cli, so the run takes its settings
  // from the file under XDG_CONFIG_HOME.
  Context c;
  c.pipe_root = dir_ + "/pipes";
  const int exit = run(args, out, err, in, c);
  // The variable is restored before the first check. An ASSERT placed above this point could leave
  // the test early and keep the changed value for later tests.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  // A damaged file only causes a warning: the command still succeeds and prints its normal result.
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(out.str(), "faxsrv\n");
  EXPECT_NE(err.str().find("brivon: " + config + "/brivon/registry.conf, line 2: "), std::string::npos) << err.str();
  EXPECT_NE(err.str().find(": damaged settings file; brivon goes on with the default settings\n"), std::string::npos)
      << err.str();
}

// An output stream that refuses every byte, as standard output on a full disk does.
class FullStream : public std::streambuf {
 protected:
  // The buffer has no put area, so every character written ends up here. Returning eof makes the
  // ostream set its badbit, which is how the caller can notice the failure.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST_F(Cli, OutputThatCannotBeWrittenFails) {
  // One command that logs on and one that only prints text, so that both ways of producing output
  // have to report the failure.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"status", "-u", "smith", "--password-stdin"}, std::vector<std::string>{"--version"}}) {
    SCOPED_TRACE(argv.front());
    // A copy, because argv is const and run takes writable pointers. ptrs points into these
    // strings, so they must not be changed or moved until the run is over.
    std::vector<std::string> args = argv;
    std::vector<char*> ptrs;
    for (std::string& a : args) ptrs.push_back(a.data());
    // run_brivon collects output in a stream of its own that accepts everything, so this test
    // fills a Context and calls run directly.
    FullStream full;
    std::ostream out(&full);
    std::ostringstream err;
    std::istringstream in(kSmith);
    Context c;
    // Answers for BRIVON_SERVER alone, which keeps the variables of the calling process out of the
    // run.
    c.getenv = [](const char* name) -> std::optional<std::string> {
      return std::string_view(name) == "BRIVON_SERVER" ? std::optional<std::string>("faxsrv") : std::nullopt;
    };
    c.terminal = &terminal_;
    c.settings = &settings_;
    c.pipe_root = dir_ + "/pipes";
    EXPECT_EQ(run(ptrs, out, err, in, c), 1);
    // An exact comparison: the failure is reported once, with no other message beside it.
    EXPECT_EQ(err.str(), "brivon: standard output: could not be written\n");
  }
}

// The server's refusal of another user's job is exit 77, with the refusal in the line.
TEST_F(Cli, RefusalOfAnotherUsersJobIs77) {
  // The account holds the rights to schedule, cancel and delete, so the refusals below come from
  // the server's status and not from a right the account lacks.
  const emulator::AccountSeed clerk{.user = "clerk", .full_name = "Clerk", .password = "Cl3rk-secret",
                                    .rights = link::kRightCancel | link::kRightDelete | link::kRightSchedule};
  ASSERT_TRUE(server_->add_account(clerk));
  const std::vector<std::string> as_clerk = {"-u", "clerk", "--password-stdin"};
  // The far date keeps the job waiting, so it is still there to be cancelled, waited for and
  // removed.
  const Outcome sent = run_cli({"send", "-u", "clerk", "--password-stdin", "-d", "5550100", "--at", "23:59", "--on",
                                "2031-01-01", std::string(BRIVON_CLI_SAMPLES) + "/letter.txt"},
                               "Cl3rk-secret\n");
  ASSERT_EQ(sent.exit, 0) << sent.err;
  // send prints the job id on the first line, and the later commands take it as their operand.
  const std::string job = sent.out.substr(0, sent.out.find('\n'));
  struct Case {
    std::vector<std::string> argv;
    const char* fault;
  };
  // Status 5 is returned either when the job is read or when it is cancelled or deleted, and both
  // stages must end alike. As every attempt is refused, the same job serves all five cases.
  const Case cases[] = {
      {{"cancel", job}, "FB_READ_ENVELOPE:status=5"},
      {{"wait", job}, "FB_READ_ENVELOPE:status=5"},
      {{"rm", job}, "FB_READ_ENVELOPE:status=5"},
      {{"cancel", job}, "FB_CANCEL_SEND_EVENT:status=5"},
      {{"rm", job}, "FB_DELETE_JOBS:status=5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.front() + " " + c.fault);
    emulator::FaultPlan plan;
    ASSERT_TRUE(plan.add(c.fault));
    server_->set_faults(plan);
    std::vector<std::string> argv = c.argv;
    argv.insert(argv.end(), as_clerk.begin(), as_clerk.end());
    const Outcome o = run_cli(argv, "Cl3rk-secret\n");
    // The status does not mean 77 everywhere: in the RefusedServerInfoIsNoEmptyPath row, status 5
    // for the server information ends with exit 1.
    EXPECT_EQ(o.exit, 77) << o.err;
    EXPECT_NE(o.err.find("the server refused access to it"), std::string::npos) << o.err;
  }
  server_->set_faults({});
}

}  // namespace
}  // namespace brivon::cli
