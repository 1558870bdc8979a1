// status, dirs, persons, send, wait, cancel and rm in-process against an emulator filled with its
// demonstration content, on a private pipe root and a manual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "brivon/emulator/server.h"
#include "brivon/link/local_time.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "cli_test_support.h"
#include "demo_server.h"

namespace brivon::cli {
namespace {

using testing::Outcome;

using testing::DemoServer;
using testing::kOwnNumber;
using testing::kPassword;
using testing::kTyped;

// Puts a newline before the text and on both sides of the sought line, so that the match has to
// cover a whole line, the first one included. In "ab\ncd\n" the line "ab" is found and "b" is not.
// Leading blanks count, which makes the table rows below check the column widths too. A last line
// without its newline does not match.
bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// The status rows of a job: the lines of a table whose first column is its id.
int job_rows(const std::string& table, const std::string& job) {
  // Counts rows, not jobs: a job has a row for each destination, so one sent to two numbers counts
  // 2 and a deleted one 0.
  int n = 0;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string first;
    // Reading a word skips the blanks that right-align the id, and an empty line yields no word
    // and is passed over. The ids are compared as text and in full, so "1" does not count the row
    // of job 10.
    if (words >> first && first == job) ++n;
  }
  return n;
}

// --- Reading the seeded folders and directories (nothing is changed) ---

struct Row {
  // Becomes the last part of the test's name, through the lambda at the end of the table.
  // GoogleTest wants these names unique within the table and made of letters, digits and
  // underscores.
  const char* name;
  const char* user;
  std::vector<std::string> argv;
  // The rows use 0 for a complete answer, 1 when something could not be read or found, and 77 when
  // the account may not do it.
  int exit;
  std::vector<std::string> lines;      // whole lines of standard output
  std::vector<std::string> fragments;  // parts of it
  std::vector<std::string> absent;     // never in it
  // A part of standard error; left empty, the row demands that standard error be empty.
  std::string err_has;
  // One entry for the emulator's fault plan, or empty for a server that answers normally.
  std::string fault;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
// It makes failures show the row's name instead of a dump of the object's bytes.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SeededRows : public testing::SuiteDemoServer<::testing::TestWithParam<Row>> {};

// Runs one command line for each row and holds its exit code and both output streams against the
// row. The checks after the run are EXPECTs, so one failing row reports all its differences in one
// go.
TEST_P(SeededRows, Row) {
  const Row& row = GetParam();
  // The faults have to be in place before the command runs, since it meets them while it talks to
  // the server. An entry that the plan refuses ends the test here; without its fault the row would
  // test an ordinary run.
  if (!row.fault.empty()) {
    emulator::FaultPlan plan;
    ASSERT_TRUE(plan.add(row.fault));
    demo_->server().set_faults(plan);
  }
  const Outcome o = demo_->run(row.user, row.argv);
  EXPECT_EQ(o.exit, row.exit) << o.err;
  // Whole lines pin the layout of a table, while the fragments below serve for JSON and for rows
  // where just a part matters. Each failure prints the complete output, as a missing line says
  // little by itself.
  for (const std::string& l : row.lines) EXPECT_TRUE(has_line(o.out, l)) << "line: " << l << "\nin:\n" << o.out;
  for (const std::string& f : row.fragments) EXPECT_NE(o.out.find(f), std::string::npos) << f << "\nin:\n" << o.out;
  for (const std::string& a : row.absent) EXPECT_EQ(o.out.find(a), std::string::npos) << a << "\nin:\n" << o.out;
  // Empty needs its own branch: searching for an empty text succeeds in any output, so a plain
  // find would let unexpected messages through.
  if (row.err_has.empty()) {
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_NE(o.err.find(row.err_has), std::string::npos) << o.err;
  }
  // Checked for every row, whether it succeeds or fails: the password may appear neither in a
  // listing nor in an error message.
  EXPECT_EQ(o.out.find(kPassword), std::string::npos);
  EXPECT_EQ(o.err.find(kPassword), std::string::npos);
}

// The columns are as wide as their widest cell, so this header fits just the rows it is listed
// with. Dates such as "2-Mar" take five characters and push the four letters of "Date" one to the
// right. The administrator's empty folder below has the narrow form "Job  Dest  Date  Time  User".
const std::string kSendHeader =
    "Job  Dest   Date   Time  User    Job Type  Status     Connect  Pages  Recipient          Number";

// The expected texts depend on the seeded content and on each other's widths: with --all the time
// "10:00a" of job 4 is six characters long, so "6:00a" gets one more blank than in jsmith's own
// list. In a fault, "after=N" lets N calls through first. With "FB_READ_ENVELOPE:status=2,after=1"
// the first of jsmith's three jobs is read and two are left out, hence "skipped":2 and exit code
// 1. A "drop" breaks the connection instead, and then even the entries already read are not shown.
INSTANTIATE_TEST_SUITE_P(
    Folders, SeededRows,
    ::testing::Values(
        // A done job shows when it finished, the others when they are scheduled.
        Row{"SendFolderOwnJobs", "jsmith", {"status"}, 0,
            {kSendHeader,
             "  1     0  2-Mar  6:00a  jsmith  Fax       Done         00:19      2  Alice Walker       555-0142",
             "  2     0  2-Mar  7:00a  jsmith  Fax       Line busy    00:00      0  Umbrella Supplies  555-0000",
             "  3     0  3-Mar  9:00a  jsmith  Fax       Pending      00:00      0  Bob Chen           555-0173"},
            {},
            {"mbrown", "Carol Diaz"},
            "", ""},
        Row{"SendFolderAllForAdministrator", "admin", {"status", "--all"}, 0,
            {},
            {"  4     0  2-Mar  10:00a  mbrown  Fax       Canceled", "  5     2  2-Mar   8:00a  mbrown  Fax       No answer",
             "Dan Evans          555-9999", "  1     0  2-Mar   6:00a  jsmith"},
            {},
            "", ""},
        Row{"SendFolderAllRefused", "jsmith", {"status", "--all"}, 77, {}, {}, {}, "brivon: jsmith: --all needs an administrator\n", ""},
        Row{"SendFolderOfAdministratorOnly", "admin", {"status"}, 0, {}, {"Job  Dest  Date  Time  User"}, {"jsmith"}, "", ""},
        Row{"SendFolderJson", "jsmith", {"status", "--json"}, 0, {},
            {"{\"folder\":\"send\",\"all\":false,\"rows\":[{\"job\":1,",
             "{\"job\":3,\"destination\":0,\"destinations\":1,\"owner\":2,\"owner_name\":\"jsmith\",\"type\":\"Fax\","
             "\"status\":0,\"status_text\":\"Pending\",\"status_detail\":\"Waiting for service\","
             "\"time\":\"2026-03-03T09:00:00+00:00\",\"connect_seconds\":0,\"pages\":0,\"recipient\":\"Bob Chen\","
             "\"number\":\"555-0173\"}"},
            {}, "", ""},
        Row{"ReceiveFolderOwn", "jsmith", {"status", "--receive"}, 0,
            {"Event   Date   Time  Owner   Status  Connect  Pages  Sender",
             "    2  2-Mar  5:00a  jsmith  Done      00:19      2  GLOBEX FAX"},
            {}, {"ACME", "INITECH"}, "", ""},
        Row{"ReceiveFolderAllForAdministrator", "admin", {"status", "--receive", "--all"}, 0,
            {"    1  2-Mar  4:00a  None    Done      00:11      1  +1 555 0123 ACME",
             "    3  2-Mar  7:00a  mbrown  Done      00:11      1  INITECH",
             "    4  2-Mar  8:00a  None    Error     00:11      1  555 0199"},
            {"GLOBEX FAX"}, {}, "", ""},
        // A router sees the faxes nobody owns and their own, not other users'.
        Row{"ReceiveFolderAllForRouter", "mbrown", {"status", "--receive", "--all"}, 0, {},
            {"+1 555 0123 ACME", "INITECH", "555 0199"}, {"GLOBEX"}, "", ""},
        Row{"ReceiveFolderAllRefused", "jsmith", {"status", "--receive", "--all"}, 77, {}, {}, {},
            "--all needs an administrator or the right \"Route In-bound Faxes\"", ""},
        Row{"ReceiveFolderJson", "jsmith", {"status", "--receive", "--json"}, 0, {},
            {"{\"folder\":\"receive\",\"all\":false,\"rows\":[{\"event\":2,\"owner\":2,\"owner_name\":\"jsmith\","
             "\"time\":\"2026-03-02T05:00:00+00:00\",\"status\":1,\"status_text\":\"Done\",\"status_detail\":\"Completed "
             "successfully\",\"connect_seconds\":19,\"pages\":2,\"sender\":\"GLOBEX FAX\",\"viewed\":true}],\"skipped\":0,\"owners_unread\":0}\n"},
            {}, "", ""},
        Row{"SendFolderRefused", "jsmith", {"status"}, 1, {}, {}, {},
            "brivon: faxsrv: the send folder could not be read: events: folder open refused (status 5)\n",
            "FB_OPEN_SEND_FOLDER:status=5"},
        // An entry the server refuses is left out; a connection that breaks off ends the list
        // with an error, never with a short table.
        Row{"SendFolderSkipsRefusedEntries", "jsmith", {"status"}, 1, {}, {"Alice Walker"}, {"Umbrella", "Bob Chen"},
            "brivon: faxsrv: 2 entries left out: the server refused to read them\n", "FB_READ_ENVELOPE:status=2,after=1"},
        Row{"SendFolderSkippedCount", "jsmith", {"status", "--json"}, 1, {}, {"\"number\":\"555-0142\"}],\"skipped\":2,\"owners_unread\":0}\n"},
            {}, "2 entries left out", "FB_READ_ENVELOPE:status=2,after=1"},
        Row{"SendFolderBrokenOffMidway", "jsmith", {"status"}, 1, {}, {}, {},
            "brivon: faxsrv: the send folder could not be read: events: send event read refused (status 140, the "
            "connection to the server broke off)\n",
            "FB_READ_SEND_EVENT:drop,after=1"},
        Row{"ReceiveFolderBrokenOff", "admin", {"status", "--receive", "--all"}, 1, {}, {}, {},
            "the receive folder could not be read", "FB_READ_RECEIVE_EVENT:drop,after=2"},
        Row{"SendFolderDropped", "jsmith", {"status"}, 1, {}, {}, {}, "the connection to the server broke off",
            "FB_OPEN_SEND_FOLDER:drop"},
        // Private directories first, then shared ones, each by name.
        Row{"Directories", "jsmith", {"dirs"}, 0,
            {"Default  Name               Kind     Base", "*        John's contacts    private  jsmith000",
             "         Company Directory  shared   _000", "         Suppliers          shared   _001"},
            {}, {}, "", ""},
        Row{"DirectoriesSharedDefault", "mbrown", {"dirs", "--json"}, 0, {},
            {"{\"name\":\"Company Directory\",\"base\":\"_000\",\"number\":0,\"shared\":true,\"default\":true,"},
            {"jsmith000"}, "", ""},
        // A refused entry is left out and counted, and the command fails; a lost connection ends it.
        Row{"DirectoryDescriptionRefused", "jsmith", {"dirs", "--json"}, 1, {},
            {"{\"name\":\"jsmith000\",\"base\":\"jsmith000\"", "\"description_read\":false}", "\"skipped\":1}"}, {},
            "brivon: faxsrv: 1 directory descriptions left out", "FB_READ_DIRECTORY_INFO:status=5,after=2"},
        Row{"DirectoryListBrokenOff", "jsmith", {"dirs"}, 1, {}, {}, {"Company Directory"},
            "the phone directories could not be listed: directory: listing broke off", "SYS_FIND_FILE:drop,after=1"},
        Row{"PersonRefused", "jsmith", {"persons", "default", "--json"}, 1, {}, {"\"skipped\":1}"}, {"Kowalski"},
            "brivon: faxsrv: 1 persons, groups or member lists left out", "FB_READ_PERSON:status=5,after=2"},
        Row{"MembersRefused", "jsmith", {"persons", "default", "--json"}, 1, {}, {"\"members\":null", "\"skipped\":1}"},
            {}, "1 persons, groups or member lists left out", "FB_READ_MEMBERS:status=5"},
        Row{"PersonsBrokenOff", "jsmith", {"persons", "default"}, 1, {}, {}, {"Smith"},
            "the phone directory could not be read", "FB_READ_GROUP:drop"},
        Row{"PersonsOfDefault", "jsmith", {"persons", "default"}, 0,
            {"Id  Name            Company            Fax Number", " 3  Kowalski, Anna  Architects Bureau  555-0163",
             " 1  Smith, Jane                        555-0111", " 1  Family      2  Smith, Jane; Smith, Peter"},
            {}, {}, "", ""},
        Row{"PersonsByNameIgnoringCase", "jsmith", {"persons", "company DIRECTORY"}, 0,
            {" 1  Walker, Alice      Acme Corporation   555-0142",
             " 2  Test numbers        3  Umbrella Supplies; Evans, Dan; Brivon Emulator"},
            {}, {}, "", ""},
        Row{"PersonsByBaseNameJson", "jsmith", {"persons", "_001", "--json"}, 0, {},
            {"{\"directory\":\"_001\",\"persons\":[{\"id\":1,\"name\":\"Novak, Eva\",\"first_name\":\"Eva\","
             "\"last_name\":\"Novak\",\"company\":\"Paper & Toner Ltd\",\"fax_number\":\"555-0121\"",
             "\"groups\":[],\"skipped\":0}"},
            {}, "", ""},
        Row{"PersonsNoSuchDirectory", "jsmith", {"persons", "Customers"}, 1, {}, {}, {},
            "brivon: Customers: no such phone directory\n", ""},
        // admin names no default: its private directory 000 is made, empty, on the first open.
        Row{"PersonsDefaultMadeOnFirstOpen", "admin", {"persons", "default"}, 0, {}, {}, {}, "", ""},
        Row{"DisabledAccount", "kdavis", {"dirs"}, 77, {}, {}, {}, "brivon: kdavis: This account has been disabled", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Sending, waiting, cancelling and deleting ---

class Sending : public testing::SuiteDemoServer<> {
 protected:

  // Sends and returns the job id printed.
  static std::optional<int> send(const std::string& user, std::vector<std::string> argv) {
    // Callers give just the options and documents. The vector is taken by value, so putting the
    // command word in front does not touch theirs.
    argv.insert(argv.begin(), "send");
    const Outcome o = demo_->run(user, argv);
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // stand in a function that returns one. The failure is recorded here, and the caller stops at
    // its own ASSERT_TRUE on the result.
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // Keeps std::stoi away from output that holds no id, where it would throw. The required
    // newline also means that the id's line was written to its end.
    if (o.exit != 0 || o.out.empty() || o.out.back() != '\n') return std::nullopt;
    // std::stoi stops at the first character that is not a digit, so "6\n" gives 6.
    return std::stoi(o.out);
  }
  // The folder of the sample documents is a macro set outside this file; the result is its path, a
  // slash and the name.
  static std::string samples(const char* name) { return std::string(BRIVON_CLI_SAMPLES) + "/" + name; }

};

// Follows one fax through both folders: jsmith sends two documents of one page each, waits for the
// job, finds it in the send folder, and the administrator then finds it as a received fax of two
// pages.
TEST_F(Sending, TextAndTiffToTheServersOwnNumberArriveInTheReceiveFolder) {
  const auto job = send("jsmith", {"-d", kOwnNumber, "--name", "Ann Smith", "--subject", "Samples",
                                   samples("letter.txt"), samples("page.tif")});
  ASSERT_TRUE(job);
  // Sets the count back, so that the check after the wait sees the pauses of the wait alone and
  // not those of the send.
  demo_->reset_pauses();
  const std::string j = std::to_string(*job);
  Outcome o = demo_->run("jsmith", {"wait", j});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "job " + j + " destination 0 (5550100): Done (Completed successfully)\n");
  EXPECT_GT(demo_->pauses(), 0);  // it polled while the line worked

  // The row is checked in two parts. Between "status_text" and "pages" lie the detail, the time
  // and the connect seconds, which are left open here because they depend on the run.
  o = demo_->run("jsmith", {"status", "--json"});
  EXPECT_NE(o.out.find("{\"job\":" + j + ",\"destination\":0,\"destinations\":1,\"owner\":2,\"owner_name\":\"jsmith\","
                       "\"type\":\"Fax\",\"status\":1,\"status_text\":\"Done\""),
            std::string::npos)
      << o.out;
  // The recipient is the text given with --name, while the number comes from -d.
  EXPECT_NE(o.out.find("\"pages\":2,\"recipient\":\"Ann Smith\",\"number\":\"5550100\"}"), std::string::npos) << o.out;

  // The fax came in on the other line: nobody owns it yet, and it has both pages.
  o = demo_->run("admin", {"status", "--receive", "--all", "--json"});
  EXPECT_NE(o.out.find("\"owner\":0,\"owner_name\":\"None\""), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\"pages\":2,\"sender\":\"5550100\",\"viewed\":false}"), std::string::npos) << o.out;
}

// The number dialled decides how the emulator lets a destination end, so a single job covers four
// failures and a success. Destinations count from 0 in the order of the -d options, and wait
// prints them in that order. Changing the order of the numbers means changing the expected lines
// too.
TEST_F(Sending, FailurePatternsEndWithTheirStatusTexts) {
  const auto job = send("jsmith", {"-d", "555-0000", "-d", "555-1111", "-d", "555-9999", "-d", "555-8888", "-d",
                                   "555-0142", samples("letter.txt")});
  ASSERT_TRUE(job);
  const std::string j = "job " + std::to_string(*job);
  const Outcome o = demo_->run("jsmith", {"wait", std::to_string(*job)});
  // One failed destination is enough for exit code 1, although the last one is Done. The outcomes
  // belong to the answer and go to standard output, so standard error stays empty.
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, j + " destination 0 (555-0000): Line busy (Dialed number was busy)\n" + j +
                       " destination 1 (555-1111): Line error (Telephone line error)\n" + j +
                       " destination 2 (555-9999): No answer (No answer at destination)\n" + j +
                       " destination 3 (555-8888): Disconnect (Disconnect after page)\n" + j +
                       " destination 4 (555-0142): Done (Completed successfully)\n");
}

// Takes one job through its states in order: pending while wait gives up, still pending after a
// cancel that names a wrong destination, then canceled, and refused when canceled again. Each step
// relies on the state the one before it left.
TEST_F(Sending, WaitGivesUpThenCancelEndsTheLaterJob) {
  // A date years after the seeded jobs of March 2026 keeps the job pending, however far the waits
  // move the clock.
  const auto job = send("jsmith", {"-d", "555-0142", "--at", "09:30", "--on", "12/31/2030", samples("letter.txt")});
  ASSERT_TRUE(job);
  const std::string id = std::to_string(*job);
  // Without this the six pauses expected below could include some from sending the job.
  demo_->reset_pauses();
  Outcome o = demo_->run("jsmith", {"wait", id, "--timeout", "3"});
  // Giving up is a failure, but the last known state is printed all the same; the reason for
  // stopping goes to standard error.
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "job " + id + " destination 0 (555-0142): Pending (Waiting for service)\n");
  EXPECT_EQ(o.err, "brivon: job " + id + ": still pending after 3 seconds\n");
  EXPECT_EQ(demo_->pauses(), 6);  // every half second until three seconds had passed

  o = demo_->run("jsmith", {"status", "--json"});
  // The searched text ends within the time, after "09:30:", and so leaves the seconds and the zone
  // offset open.
  EXPECT_NE(o.out.find("\"status_text\":\"Pending\",\"status_detail\":\"Waiting for service\",\"time\":\"2030-12-31T09:30:"),
            std::string::npos)
      << o.out;

  // The job has destination 0 alone, so 1 is refused. The refusal must leave the job as it was,
  // which the successful cancel after it shows.
  o = demo_->run("jsmith", {"cancel", id, "1"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: job " + id + ": has no destination 1\n");
  // Without a destination number the command cancels whatever is still pending in the job and
  // prints a line for each one.
  o = demo_->run("jsmith", {"cancel", id});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "canceled job " + id + " destination 0\n");
  // Canceling twice is an error in both forms. For the whole job the message says that nothing is
  // pending; with a destination number, as in the next step, it also names the state found, here
  // Canceled.
  o = demo_->run("jsmith", {"cancel", id});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: job " + id + ": no destination is pending\n");
  o = demo_->run("jsmith", {"cancel", id, "0"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: job " + id + " destination 0: not pending (Canceled)\n");
  // A canceled destination is finished, so wait reports it without a timeout being needed. Its
  // exit code is 1, since the fax did not go out.
  o = demo_->run("jsmith", {"wait", id});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "job " + id + " destination 0 (555-0142): Canceled (Canceled by user)\n");
}

TEST_F(Sending, CancelOnlyThePendingDestinations) {
  // The busy number finishes at once; the later one stays pending for the cancel.
  const auto busy = send("jsmith", {"-d", "555-0000", samples("letter.txt")});
  ASSERT_TRUE(busy);
  // Waiting brings the busy destination to its end before the test tries to cancel it. Exit code 1
  // is the expected result here, as the line was busy; were the job still pending, the last cancel
  // of this test could succeed.
  ASSERT_EQ(demo_->run("jsmith", {"wait", std::to_string(*busy)}).exit, 1);
  // Two destinations on a far date, both pending, so that one can be canceled while the other
  // stays.
  const auto job = send("jsmith", {"-d", "555-0142", "-d", "555-0173", "--on", "06/01/2031", samples("letter.txt")});
  ASSERT_TRUE(job);
  const std::string id = std::to_string(*job);
  // Takes the second destination first, which shows that the number picks the destination and that
  // 0 is left pending for the next step.
  Outcome o = demo_->run("jsmith", {"cancel", id, "1"});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "canceled job " + id + " destination 1\n");
  // Destination 1 is canceled already. The form for the whole job passes over it without an error
  // and names just destination 0, the one it really changed.
  o = demo_->run("jsmith", {"cancel", id});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "canceled job " + id + " destination 0\n");
  o = demo_->run("jsmith", {"cancel", std::to_string(*busy), "0"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("not pending (Line busy)"), std::string::npos) << o.err;
}

// Checks that rm is all or nothing: jobs that may not be deleted stop the command before it
// deletes the others. The refused attempts come first, and the same job "a" has to survive them to
// be deleted at the end.
TEST_F(Sending, RmDeletesWholeJobsOnlyWhenAllMayGo) {
  // The far date keeps both jobs pending and in the send folder for the whole test.
  const auto first = send("jsmith", {"-d", "555-0142", "--on", "01/15/2031", samples("letter.txt")});
  const auto second = send("jsmith", {"-d", "555-0173", "-d", "555-0188", "--on", "01/15/2031", samples("page.tif")});
  ASSERT_TRUE(first && second);
  // "a" has one destination and "b" two, so they stand in the status table with one and two rows.
  const std::string a = std::to_string(*first), b = std::to_string(*second);

  // Job 4 is mbrown's, 65000 does not exist: nothing is deleted. (The server does not show
  // jsmith other users' jobs at all.)
  for (const char* other : {"4", "65000"}) {
    // The deletable job comes first on the command line. If rm deleted as it went along, "a" would
    // be gone by the time the second id was refused.
    const Outcome o = demo_->run("jsmith", {"rm", a, other});
    // Either code will do, for a job that is not found or one that is not permitted. The message
    // has to start with the id that stopped the command, not with that of "a".
    EXPECT_TRUE(o.exit == 1 || o.exit == 77) << o.exit;
    EXPECT_TRUE(o.err.starts_with("brivon: job " + std::string(other) + ": ")) << o.err;
  }
  // mbrown lacks the right to delete.
  Outcome o = demo_->run("mbrown", {"rm", a});
  // The missing right stops mbrown with 77, and the message names the account and not the job.
  EXPECT_EQ(o.exit, 77);
  EXPECT_NE(o.err.find("brivon: mbrown: the account may not delete events"), std::string::npos) << o.err;
  // Both jobs named so far still have their single row. Job 4 has to be looked up as the
  // administrator, because jsmith's own list would not show it in either case.
  EXPECT_EQ(job_rows(demo_->run("jsmith", {"status"}).out, a), 1);
  EXPECT_EQ(job_rows(demo_->run("admin", {"status", "--all"}).out, "4"), 1);

  // "b" is named twice, but it is deleted and reported once, in the place of its first mention.
  // Its two destinations do not give two lines either, since rm works on whole jobs.
  o = demo_->run("jsmith", {"rm", b, a, b});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "deleted job " + b + "\ndeleted job " + a + "\n");
  o = demo_->run("jsmith", {"status"});
  // A count of 0 for "b" means that the rows of both its destinations are gone.
  EXPECT_EQ(job_rows(o.out, a), 0) << o.out;
  EXPECT_EQ(job_rows(o.out, b), 0) << o.out;
  // A deleted job is an error for wait, not a job that has finished.
  o = demo_->run("jsmith", {"wait", a});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("brivon: job " + a + ": not in the send folder"), std::string::npos) << o.err;
}

TEST_F(Sending, OtherUsersJobsAreLeftAlone) {
  // Job 3 is jsmith's and pending until tomorrow.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"cancel", "3"}, {"cancel", "3", "0"}, {"wait", "3"}}) {
    // Runs both forms of cancel and a wait as mbrown. All have to fail with a message about job 3
    // and print nothing on standard output, so that no detail of jsmith's job shows there.
    const Outcome o = demo_->run("mbrown", argv);
    EXPECT_TRUE(o.exit == 1 || o.exit == 77) << argv[0] << ": " << o.exit;
    EXPECT_TRUE(o.err.starts_with("brivon: job 3: ")) << o.err;
    EXPECT_EQ(o.out, "");
  }
  // With a timeout of 0, wait reports the present state and gives up instead of waiting for the
  // scheduled time. Pending here also proves that mbrown's two cancels changed nothing.
  const Outcome o = demo_->run("jsmith", {"wait", "3", "--timeout", "0"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "job 3 destination 0 (555-0173): Pending (Waiting for service)\n");
  // An administrator may.
  EXPECT_EQ(demo_->run("admin", {"wait", "3", "--timeout", "0"}).out, o.out);
}

// Breaks one step of sending in each round: creating the job, adding a destination, submitting,
// and writing the document. Whatever the step, the command has to fail with a message about it and
// print no job id.
TEST_F(Sending, RefusedJobsAreReportedAndNothingIsPrinted) {
  struct Case {
    // The call to refuse and the status to answer with, written in decimal.
    const char* fault;
    // The expected part of standard error. Statuses appear there in hexadecimal, so the 15 of
    // FB_SUBMIT_JOB reads 0xF. The text for the document stops before its ending, which is left
    // open.
    const char* err;
  };
  const Case cases[] = {
      {"FB_CREATE_JOB:status=5", "brivon: faxsrv: scheduling: the server refused a new job: status 0x5\n"},
      {"FB_ADD_DESTINATION:status=8", "brivon: faxsrv: scheduling: the server refused a destination: status 0x8\n"},
      {"FB_SUBMIT_JOB:status=15", "brivon: faxsrv: scheduling: the server refused to submit the job: status 0xF\n"},
      {"FB_FILE_WRITE:status=11", "brivon: faxsrv: scheduling: the document could not be sent to the server"},
  };
  for (const Case& c : cases) {
    // Adds the fault to the failure messages, which would otherwise all point to the same lines of
    // the loop.
    SCOPED_TRACE(c.fault);
    // A new plan in each round holds that round's fault alone. If FB_CREATE_JOB were still refused
    // in the second round, the command would never come to the destination.
    emulator::FaultPlan plan;
    ASSERT_TRUE(plan.add(c.fault));
    demo_->server().set_faults(plan);
    const Outcome o = demo_->run("jsmith", {"send", "-d", "555-0142", samples("letter.txt")});
    EXPECT_EQ(o.exit, 1);
    // Standard output is where the job id is read from, as send() above does, so a refused job
    // must leave it empty.
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
  }
}

// --- Recipients from the phone directory, priority and cover pages ---

TEST_F(Sending, AGroupWithACoverPageAndMessageReachesEveryMember) {
  // No --dir is given, so "Family" is looked up in jsmith's default directory. Its two members,
  // Jane and Peter Smith, become destinations 0 and 1 of one job, in the order of the group,
  // without any -d.
  const auto job = send("jsmith", {"--to", "Family", "--cover", "STANDARD", "--message", "Hello", samples("letter.txt")});
  ASSERT_TRUE(job);
  const std::string j = std::to_string(*job);
  Outcome o = demo_->run("jsmith", {"wait", j});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "job " + j + " destination 0 (555-0111): Done (Completed successfully)\n"
                   "job " + j + " destination 1 (555-0112): Done (Completed successfully)\n");
  o = demo_->run("jsmith", {"status", "--json"});
  // The letter's page and the cover sheet carrying the message: no page of its own for it.
  EXPECT_NE(o.out.find("\"pages\":2,\"recipient\":\"Jane Smith\",\"number\":\"555-0111\"}"), std::string::npos) << o.out;
  // Each member has a row with two pages, one of cover and one of letter. The directory lists
  // "Smith, Peter", but the recipient is written with the first name in front.
  EXPECT_NE(o.out.find("\"pages\":2,\"recipient\":\"Peter Smith\",\"number\":\"555-0112\"}"), std::string::npos) << o.out;
}

struct SendRow {
  const char* name;
  const char* user;
  // The whole command line including the command word, since some rows run "covers" and not
  // "send". An argument "@LETTER@" stands for the path of the sample letter.
  std::vector<std::string> argv;
  int exit;
  // A part of standard output. A newline asks for at least one finished line, such as the job id;
  // an empty text accepts any output.
  std::string out_has;
  // Works as in Row: empty means that standard error has to be empty.
  std::string err_has;
};

void PrintTo(const SendRow& row, std::ostream* os) { *os << row.name; }

// Sending already is a GoogleTest fixture, so just the parameter interface is added. TestWithParam
// would bring in a second ::testing::Test base.
class SendRows : public Sending, public ::testing::WithParamInterface<SendRow> {};

TEST_P(SendRows, Row) {
  const SendRow& row = GetParam();
  std::vector<std::string> argv;
  // Puts the path in just before the run. Only an argument that equals the mark is replaced, not
  // one that contains it, and it may occur twice, as message file and as document.
  for (const std::string& a : row.argv) argv.push_back(a == "@LETTER@" ? samples("letter.txt") : a);
  const Outcome o = demo_->run(row.user, argv);
  EXPECT_EQ(o.exit, row.exit) << o.err;
  EXPECT_NE(o.out.find(row.out_has), std::string::npos) << o.out;
  if (row.err_has.empty()) {
    EXPECT_EQ(o.err, "");
  } else {
    EXPECT_NE(o.err.find(row.err_has), std::string::npos) << o.err;
  }
}

// With the "@" added for a message, 79 letters make exactly 80 bytes, and the row below expects
// that to be refused for the 80-byte field. It tests the edge: a check that let 80 bytes pass
// would fail the row.
const std::string kLongCover(79, 'C');

// Exit code 2 marks a command line that is wrong in itself, 1 a name the server does not have or
// that fits several entries, and 77 a missing right. Names match without regard to case and in
// both orders, "jane smith" as well as "Kowalski, Anna". An unknown name lists the entries near
// it: "Kowal" gives one, and "Zed", which resembles none, gives the whole directory. The personal
// cover page depends on the user: JOHN for jsmith, SALES for mbrown.
INSTANTIATE_TEST_SUITE_P(
    Table, SendRows,
    ::testing::Values(
        SendRow{"PersonByFullName", "jsmith", {"send", "--to", "jane smith", "@LETTER@"}, 0, "\n", ""},
        SendRow{"PersonByLastFirst", "jsmith", {"send", "--to", "Kowalski, Anna", "-d", "555-0142", "@LETTER@"}, 0, "\n", ""},
        SendRow{"GroupOfASharedDirectory", "jsmith",
                {"send", "--dir", "Company Directory", "--to", "Sales partners", "--priority", "high", "@LETTER@"}, 0, "\n", ""},
        SendRow{"Ambiguous", "jsmith", {"send", "--to", "Smith", "@LETTER@"}, 1, "",
                "brivon: Smith: several entries of jsmith000 have this name: Smith, Jane (person 1); Smith, Peter "
                "(person 2)\n"},
        SendRow{"UnknownListsTheNearOnes", "jsmith", {"send", "--to", "Kowal", "@LETTER@"}, 1, "",
                "brivon: Kowal: no person or group of this name in jsmith000; candidates: Kowalski, Anna (person 3)\n"},
        SendRow{"UnknownListsEveryEntry", "jsmith", {"send", "--to", "Zed", "@LETTER@"}, 1, "",
                "candidates: Smith, Jane (person 1); Smith, Peter (person 2); Kowalski, Anna (person 3); Family (group 1)\n"},
        SendRow{"UnknownDirectory", "jsmith", {"send", "--dir", "Nowhere", "--to", "Jane Smith", "@LETTER@"}, 1, "",
                "brivon: Nowhere: no such phone directory\n"},
        SendRow{"DirWithoutTo", "jsmith", {"send", "--dir", "default", "-d", "555-0142", "@LETTER@"}, 2, "",
                "brivon: --dir: names the phone directory of --to"},
        SendRow{"PriorityWithoutTheRight", "mbrown", {"send", "-d", "555-0142", "--priority", "urgent", "@LETTER@"}, 77, "",
                "brivon: mbrown: the account may not send above Normal priority (right \"Schedule w/Priority\")\n"},
        SendRow{"NormalPriorityNeedsNoRight", "mbrown", {"send", "-d", "555-0142", "--priority", "Normal", "@LETTER@"}, 0,
                "\n", ""},
        SendRow{"PriorityWord", "jsmith", {"send", "-d", "555-0142", "--priority", "asap", "@LETTER@"}, 2, "",
                "brivon: asap: a priority is low, normal, high or urgent\n"},
        SendRow{"CoverTooLongForItsMark", "jsmith", {"send", "-d", "555-0142", "--cover", kLongCover, "--message", "Hi", "@LETTER@"},
                2, "", "brivon: " + kLongCover + ": the cover page name with its \"@\" does not fit the job's 80-byte field; it is not cut\n"},
        SendRow{"UnknownCover", "jsmith", {"send", "-d", "555-0142", "--cover", "Fancy", "@LETTER@"}, 1, "",
                "brivon: Fancy: no such cover page; the server has default (STANDARD), personal (JOHN)\n"},
        SendRow{"PersonalCoverByChoice", "mbrown", {"send", "-d", "555-0142", "--cover", "personal", "--message-file", "@LETTER@",
                "@LETTER@"}, 0, "\n", ""},
        SendRow{"MessageWithoutCover", "jsmith", {"send", "-d", "555-0142", "--message", "Hi", "@LETTER@"}, 2, "",
                "brivon: --message: goes with a cover page (--cover NAME)\n"},
        SendRow{"MessageTwice", "jsmith", {"send", "-d", "555-0142", "--cover", "default", "--message", "Hi", "--message-file",
                "@LETTER@", "@LETTER@"}, 2, "", "brivon: --message-file: give the cover message either as text or as a file\n"},
        SendRow{"CoversJson", "jsmith", {"covers", "--json"}, 0,
                "{\"cover_pages\":[{\"choice\":\"default\",\"name\":\"STANDARD\"},{\"choice\":\"personal\",\"name\":\"JOHN\"}],"
                "\"fonts\":[{\"file\":\"cour12.fnt\",\"name\":\"Courier 12\"},{\"file\":\"cour10.fnt\",\"name\":\"Courier 10\"},",
                ""},
        SendRow{"CoversTable", "mbrown", {"covers"}, 0, "Cover Page  Name\ndefault     STANDARD\npersonal    SALES\n\nFont File", ""}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace brivon::cli
