// route, forward, resend, reschedule and info in-process against the demonstration emulator, and
// the server's own refusals of those operations for accounts without the right, also with the
// client's side of the command left out (a bare logged-on link).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "brivon/base/text.h"
#include "brivon/events/codes.h"
#include "brivon/events/event_ops.h"
#include "brivon/link/link.h"
#include "brivon/link/local_time.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/event_jobs.h"
#include "cli_test_support.h"
#include "demo_server.h"

namespace brivon::cli {
namespace {

using testing::DemoServer;
using testing::kOwnNumber;
using testing::kPassword;
using testing::Outcome;

// Seeded users and events.
constexpr u32 kJsmith = 2;
constexpr u32 kMbrown = 3;
// These ids must match what the emulator seeds. The tests rely on the state behind them too: this
// fax can be routed, kFailedFax came in with errors, and the destination of kJsmithsPendingJob has
// status 0.
constexpr u16 kNobodysFax = 1;
constexpr u16 kJsmithsFax = 2;
constexpr u16 kFailedFax = 4;
constexpr u16 kJsmithsDoneJob = 1;
constexpr u16 kJsmithsPendingJob = 3;

// A link logged on as one user and nothing else: no check of the client's runs before a request.
class BareLink {
 public:
  BareLink(const std::string& pipe_root, const std::string& user) : transport_(platform::make_socket_transport(pipe_root)) {
    link_ = std::make_unique<link::Link>(*transport_);
    // Each step runs only if the one before it succeeded: no connect without a server name, no
    // logon without a connection. The constructor reports failure through ok() alone.
    ok_ = link_->set_server_name("faxsrv") && link_->connect();
    // The braces zero the record, so fields not set below go out as zero.
    std::array<u8, link::sys_size(link::SYS_LOGON)> logon{};
    put_text(logon, link::LogonRec::user.at, link::LogonRec::user.width, user);
    put_text(logon, link::LogonRec::password.at, link::LogonRec::password.width, kPassword);
    ok_ = ok_ && link_->sys_request(logon, link::SYS_LOGON) == 0;
  }
  bool ok() const { return ok_; }
  link::Link& link() { return *link_; }

  // SYS_GET_USER then SYS_PUT_USER with the rights changed (administrators only).
  u32 set_rights(u32 user_id, u32 rights) {
    // The whole user record is read and sent back with one field replaced, so the other fields
    // keep their values. The first nonzero status is returned; 0 means the change was made.
    std::array<u8, link::sys_size(link::SYS_GET_USER)> r{};
    link::put(r, link::UserRec::user_id, user_id);
    if (const u32 st = link_->sys_request(r, link::SYS_GET_USER); st != 0) return st;
    link::put(r, link::UserRec::rights, rights);
    return link_->sys_request(r, link::SYS_PUT_USER);
  }

 private:
  // The link is built on *transport_, so transport_ is declared first and destroyed last.
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  bool ok_ = false;
};

class EventCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = demo_.start();
    ASSERT_TRUE(started) << started.error().text();
  }
  Outcome run(const std::string& user, std::vector<std::string> argv) { return demo_.run(user, std::move(argv)); }
  std::unique_ptr<BareLink> bare(const std::string& user) {
    auto b = std::make_unique<BareLink>(demo_.pipe_root(), user);
    // EXPECT is used because ASSERT cannot return from a function with a result. After a failed
    // logon the test goes on with a link that is not logged on.
    EXPECT_TRUE(b->ok());
    return b;
  }
  // A job as the server now holds it, read by an administrator.
  events::JobDetails job(u16 id) {
    // The administrator is used so that a job can be read whoever owns it. A failed read is
    // reported and gives empty details, which is why tests check the size of files or destinations
    // before taking element 0.
    auto admin = bare("admin");
    auto j = events::read_whole_job(admin->link(), events::ReadBy::Id, id);
    EXPECT_TRUE(j) << j.error().text();
    return j ? *j : events::JobDetails{};
  }
  // Takes the number at the start of the output, so "6\n" gives 6, and no output gives 0. Other
  // text makes std::stoi throw, so check the exit code first.
  static u16 printed_id(const Outcome& o) { return o.out.empty() ? 0 : u16(std::stoi(o.out)); }

  DemoServer demo_;
};

TEST_F(EventCommands, RouteGivesTheFaxToTheAccountAndInfoShowsIt) {
  // The name is typed in capitals and printed as "jsmith": accounts are found without regard to
  // case and shown as the server spells them.
  Outcome o = run("mbrown", {"route", std::to_string(kNobodysFax), "JSMITH"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_EQ(o.out, "routed event 1 to jsmith\n");
  // The new owner reads the fax himself; owner 2 in the output is kJsmith.
  o = run("jsmith", {"info", "--receive", "1", "--json"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("\"owner\":2,\"sender\":\"+1 555 0123 ACME\",\"recipient\":\"jsmith (John Smith)\""),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\"device\":\"0 ("), std::string::npos) << o.out;

  // A fax that came in with errors is not routed.
  o = run("mbrown", {"route", std::to_string(kFailedFax), "jsmith"});
  // mbrown may route, as the first run showed, so the failure lies with the fax and the exit code
  // is 1, not 77.
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: event 4: was received with errors\n");
  o = run("mbrown", {"route", "1", "nobody"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: nobody: no such account\n");
}

TEST_F(EventCommands, ForwardSendsTheFaxImageOnWithoutAnUpload) {
  const Outcome o = run("jsmith", {"forward", std::to_string(kJsmithsFax), "-d", kOwnNumber, "--name", "Ann Lee"});
  ASSERT_EQ(o.exit, 0) << o.err;
  const events::JobDetails j = job(printed_id(o));
  ASSERT_EQ(j.files.size(), 1u);
  auto admin = bare("admin");
  auto fax = events::read_receive_event(admin->link(), kJsmithsFax);
  ASSERT_TRUE(fax);
  // The job names the very image file the server already holds for the fax, which shows that no
  // copy was uploaded.
  EXPECT_EQ(j.files[0].server_name, fax->image_file);
  // Keeps what follows the last backslash. Without a backslash, npos + 1 wraps to 0 and the whole
  // name stays.
  const std::string image_name = fax->image_file.substr(fax->image_file.find_last_of('\\') + 1);
  EXPECT_EQ(j.files[0].title, "Forwarded fax from GLOBEX FAX (" + image_name + ")");
  EXPECT_EQ(j.files[0].document_type, 3);  // the demo's receive format is TIFF
  ASSERT_EQ(j.destinations.size(), 1u);
  EXPECT_EQ(j.destinations[0].person.fax_number, kOwnNumber);
  EXPECT_EQ(j.destinations[0].person.first_name, "Ann");
  EXPECT_EQ(j.job.owner, kJsmith);
}

TEST_F(EventCommands, ResendAndRescheduleMakeANewJobOfTheSameFilesAndDestinations) {
  // Read before the command runs, so the later comparisons are with the job as it was.
  const events::JobDetails before = job(kJsmithsPendingJob);
  Outcome o = run("jsmith", {"reschedule", std::to_string(kJsmithsPendingJob), "--at", "11:30", "--on", "2026-03-05"});
  ASSERT_EQ(o.exit, 0) << o.err;
  const events::JobDetails again = job(printed_id(o));
  ASSERT_EQ(again.files.size(), before.files.size());
  EXPECT_EQ(again.files[0].server_name, before.files[0].server_name);
  EXPECT_EQ(again.files[0].title, before.files[0].title);
  EXPECT_EQ(again.files[0].document_type, before.files[0].document_type);
  ASSERT_EQ(again.destinations.size(), 1u);
  EXPECT_EQ(again.destinations[0].person.fax_number, before.destinations[0].person.fax_number);
  EXPECT_EQ(again.job.subject, before.job.subject);
  // As for send, the seconds are the clock's.
  EXPECT_EQ(again.job.scheduled / 60, *link::to_local_epoch({2026, 3, 5, 11, 30, 0}) / 60);
  // The earlier job is left as it was.
  EXPECT_EQ(job(kJsmithsPendingJob).destinations.at(0).status, 0);

  o = run("jsmith", {"resend", std::to_string(kJsmithsDoneJob), "0"});
  ASSERT_EQ(o.exit, 0) << o.err;
  const events::JobDetails resent = job(printed_id(o));
  // A resent job carries no time, so scheduled is 0, while reschedule stores the time given.
  EXPECT_EQ(resent.job.scheduled, 0u);
  EXPECT_EQ(resent.files.size(), job(kJsmithsDoneJob).files.size());

  o = run("jsmith", {"resend", std::to_string(kJsmithsDoneJob), "5"});
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("job 1: could not be read"), std::string::npos) << o.err;
  // Without --at the command line itself is incomplete, hence 2 where the failed resend above
  // gives 1.
  o = run("jsmith", {"reschedule", "1"});
  EXPECT_EQ(o.exit, 2);
}

TEST_F(EventCommands, InfoShowsTheSendEventFields) {
  const Outcome o = run("jsmith", {"info", "2"});
  ASSERT_EQ(o.exit, 0) << o.err;
  // Each line is searched for by itself, so their order and any further fields are left open.
  for (const char* line : {"Sender: jsmith (John Smith)\n", "Dial Number: 555-0000\n", "Files: 1\n",
                           "Status of Event: Dialed number was busy\n", "File 0: Quarterly figures ("})
    EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
  EXPECT_EQ(run("jsmith", {"info", "4"}).exit, 77);  // mbrown's job: the server refuses it
}

// --- The server's refusals ---

struct RefusalRow {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  const char* user;
  std::vector<std::string> argv;
  // Text that must occur in the error output.
  const char* right;
};
// googletest calls this to show the parameter; without it a failure would print the raw bytes of
// the row.
void PrintTo(const RefusalRow& r, std::ostream* os) { *os << r.name; }

// EventCommands already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Refusals : public EventCommands, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(Refusals, ExitSeventySevenNamingTheRight) {
  const RefusalRow& row = GetParam();
  // "clerk" may schedule only while it sends its job; then the administrator takes the right away.
  auto clerk = demo_.server().add_account({.user = "clerk", .full_name = "Clerk", .password = kPassword,
                                           .rights = link::kRightSchedule | link::kRightCancel});
  ASSERT_TRUE(clerk);
  const Outcome sent = run("clerk", {"send", "-d", "5550123", std::string(BRIVON_CLI_SAMPLES) + "/letter.txt"});
  ASSERT_EQ(sent.exit, 0) << sent.err;
  // The clerk's job is made for every row, also those run as other users, so the ids are the same
  // throughout: this one is 6, as the resend and reschedule rows expect, and a job made by the
  // refused command would be 7, which the last check looks for.
  ASSERT_EQ(sent.out, "6\n");
  // This must follow the send, which needs the schedule right. The new value replaces the old
  // rights as a whole, leaving cancel only.
  ASSERT_EQ(bare("admin")->set_rights(*clerk, link::kRightCancel), 0u);

  const Outcome o = run(row.user, row.argv);
  EXPECT_EQ(o.exit, 77) << o.err;
  EXPECT_NE(o.err.find(row.right), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
  // Nothing was made or changed.
  EXPECT_FALSE(events::read_whole_job(bare("admin")->link(), events::ReadBy::Id, 7));
}

INSTANTIATE_TEST_SUITE_P(
    WithoutTheRight, Refusals,
    ::testing::Values(RefusalRow{"RouteWithoutRouteRight", "jsmith", {"route", "2", "mbrown"}, "Route In-bound Faxes"},
                      RefusalRow{"ForwardWithoutForwardRight", "mbrown", {"forward", "3", "-d", "5550123"},
                                 "Forward In-bound Faxes"},
                      RefusalRow{"ResendWithoutScheduleRight", "clerk", {"resend", "6"}, "Schedule Events"},
                      RefusalRow{"RescheduleWithoutScheduleRight", "clerk", {"reschedule", "6", "--at", "12:00"},
                                 "Schedule Events"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventCommands, TheServerRefusesRoutingAndForwardingToABareLink) {
  // jsmith owns the fax but lacks "Route In-bound Faxes".
  auto jsmith = bare("jsmith");
  // Reading is allowed to jsmith, so the refusal below concerns the change alone. The flags sent
  // with it are derived from those just read.
  auto fax = events::read_receive_event(jsmith->link(), kJsmithsFax);
  ASSERT_TRUE(fax);
  const Status routed = events::set_receive_event(jsmith->link(), kJsmithsFax, kMbrown, events::routed_flags(fax->flags));
  ASSERT_FALSE(routed);
  // 5 is the server's own status; the forward below meets the same one as "status 0x5".
  EXPECT_EQ(routed.error().code, 5);
  EXPECT_FALSE(events::list_accounts(jsmith->link())->size());
  // Read again from the server: the refused request has not moved the fax to mbrown.
  EXPECT_EQ(events::read_receive_event(jsmith->link(), kJsmithsFax)->owner, kJsmith);

  // mbrown owns fax 3 but lacks "Forward In-bound Faxes": the job is refused at its file.
  auto mbrown = bare("mbrown");
  auto entry = scheduling::read_forward_entry(mbrown->link(), 3);
  ASSERT_TRUE(entry);
  scheduling::ScheduleCall call;
  // Both channels come from mbrown's link, so the server judges the call by that logon, and the
  // link must stay open until schedule_fax returns.
  call.faxbios = mbrown->link().faxbios_channel();
  call.system = mbrown->link().system_channel();
  call.user_id = kMbrown;
  call.files = {*entry};
  scheduling::Recipient to;
  to.fax_number = "5550123";
  call.recipients = {to};
  call.options = scheduling::Options{};
  call.mode = scheduling::kModeForward;
  auto scheduled = scheduling::schedule_fax(call);
  ASSERT_FALSE(scheduled);
  // The code names the step that failed, adding the file, and the detail carries the server's
  // status. A refusal at another step would not pass.
  EXPECT_EQ(scheduled.error().code, scheduling::kErrAddFile);
  EXPECT_EQ(scheduled.error().detail, "status 0x5");
}

}  // namespace
}  // namespace brivon::cli
