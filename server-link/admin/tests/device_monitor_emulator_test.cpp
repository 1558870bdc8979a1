// The device monitor against the emulator on its manual clock: a fax followed through its states,
// the abort of it (and its refusal for an account without "Cancel Pending Faxes"), off-line devices.
#include <gtest/gtest.h>

#include <fstream>

#include "brivon/admin/device_monitor.h"
#include "support/activity_fields.h"
#include "brivon/base/text.h"
#include "brivon/events/folders.h"
#include "brivon/records/jobs.h"
#include "support/emulator_peer.h"

namespace brivon::admin {
namespace {

using testing::only_action;

// Follows faxes on an emulated server whose clock moves only when a test advances it, so each
// state is reached at a known second. send_fax builds and submits a job over sam's connection in
// raw records, and advance() then carries it through dialing and sending. The administrator's
// connection reads the lines, as a list or into an ActivityDetail that keeps its fields from one
// update to the next, while other accounts try to abort. SetUp must have started the server and
// logged both accounts on before any of this.
class MonitorOnEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start());
    admin_ = server_.peer("admin", testing::kAdminPassword);
    sam_ = server_.peer("sam");
    ASSERT_TRUE(admin_->logon);
    ASSERT_TRUE(sam_->logon);
  }
  void advance(unsigned seconds) { server_.advance(seconds); }

  // A text document of `pages` pages sent by sam to Ann Lee; the job id.
  u16 send_fax(int pages, const std::string& number = "5551234") {
    using namespace scheduling;
    const std::string path = server_.dir() / "letter.txt";
    {
      std::ofstream f(path, std::ios::binary);
      // A form feed separates pages and the last one ends in a newline, so three pages take two
      // form feeds.
      for (int p = 0; p < pages; ++p) f << "page text" << (p + 1 < pages ? "\f" : "\n");
    }
    Link& l = sam_->link;
    std::string server_name;
    // Checks in this helper use EXPECT because the ASSERT forms return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(l.put_server_file(path, server_name));
    std::vector<u8> create(link::fb_size(link::FB_CREATE_JOB));
    link::put(create, CreateJobRec::user_id, l.user_id());
    EXPECT_EQ(l.fax_request(create, link::FB_CREATE_JOB), 0u);
    // The server fills the job id into the same record that carried the request; each later
    // request needs it.
    const u16 job = link::get(create, CreateJobRec::job_id);

    std::vector<u8> dest(link::fb_size(link::FB_ADD_DESTINATION));
    link::put(dest, AddDestinationRec::job_id, job);
    // The person is a record nested in the destination, so its field offsets count from kPerson.
    const auto person = std::span(dest).subspan(AddDestinationRec::kPerson);
    put_text(person, directory::PersonRec::first_name.at, directory::PersonRec::first_name.width, "Ann");
    put_text(person, directory::PersonRec::last_name.at, directory::PersonRec::last_name.width, "Lee");
    put_text(dest, AddDestinationRec::fax_number.at, AddDestinationRec::fax_number.width, number);
    link::put(dest, AddDestinationRec::kind, kDestinationKind);
    EXPECT_EQ(l.fax_request(dest, link::FB_ADD_DESTINATION), 0u);

    std::vector<u8> file(link::fb_size(link::FB_ADD_FILE));
    link::put(file, AddFileRec::job_id, job);
    link::put(file, AddFileRec::type, kTypeText);
    put_text(file, AddFileRec::name.at, AddFileRec::name.width, server_name);
    // The title shares the name field: it follows the zero that ends the server's file name, and
    // the width shrinks by that name and its zero. The monitor later shows it without the tilde.
    put_text(file, AddFileRec::name.at + server_name.size() + 1, AddFileRec::name.width - server_name.size() - 1, "~Quarterly letter");
    put_text(file, AddFileRec::font.at, AddFileRec::font.width, "cour12.fnt");
    EXPECT_EQ(l.fax_request(file, link::FB_ADD_FILE), 0u);

    std::vector<u8> set(link::fb_size(link::FB_SET_JOB));
    link::put(set, SetJobRec::job_id, job);
    put_text(set, SetJobRec::priority.at, SetJobRec::priority.width, "1");
    EXPECT_EQ(l.fax_request(set, link::FB_SET_JOB), 0u);
    // Submitting comes last, when the destination, file and priority are already attached to the
    // job.
    std::vector<u8> submit(link::fb_size(link::FB_SUBMIT_JOB));
    link::put(submit, SubmitJobRec::user_id, l.user_id());
    link::put(submit, SubmitJobRec::job_id, job);
    EXPECT_EQ(l.fax_request(submit, link::FB_SUBMIT_JOB), 0u);
    return job;
  }

  testing::MonitorServer server_;
  // Declared after server_, so both connections are closed before the server is destroyed.
  std::unique_ptr<testing::Peer> admin_, sam_;
};

TEST_F(MonitorOnEmulator, FollowsAFaxThroughItsStatesAndAbortsIt) {
  const u16 job = send_fax(3);
  advance(1);
  Link& l = admin_->link;

  // With true only active lines are listed, so the idle second device is missing and one row
  // remains.
  auto rows = read_activity(l, true);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].device, 0u);
  EXPECT_EQ((*rows)[0].state, link::kLineDialing);
  EXPECT_EQ(activity_text((*rows)[0]), (*rows)[0].name + "\tDialing\t5551234");

  // Counts the lookups of the sender's account, to show that repeated updates reuse the first
  // answer.
  int user_reads = 0;
  ActivityDetail detail(true, [&](u32 id) {
    ++user_reads;
    return read_user(l, id);
  });
  detail.update(device_status_or_unavailable(l, 0));
  EXPECT_EQ(detail.fields().action, "Dialing");
  EXPECT_EQ(detail.fields().sender, "sam (Sam Reed)");
  EXPECT_EQ(detail.fields().recipient, "Ann Lee");
  EXPECT_EQ(detail.fields().dial_number, "5551234");
  EXPECT_TRUE(detail.fields().abort_enabled);

  advance(4 + 3 + 1);  // dialled, negotiated, a second into page 1
  detail.update(device_status_or_unavailable(l, 0));
  EXPECT_EQ(detail.fields().action, "Sending");
  EXPECT_EQ(detail.fields().page, "1 of 3");
  EXPECT_EQ(detail.fields().current_file, "Quarterly letter");
  // Eight more seconds bring the second page; connect time has moved on as well.
  advance(8);
  detail.update(device_status_or_unavailable(l, 0));
  EXPECT_EQ(detail.fields().page, "2 of 3");
  EXPECT_NE(detail.fields().connect_time, "00:00");
  EXPECT_EQ(user_reads, 1);  // the same sender is not read again

  // An account without the cancel right is refused by the server; the fax goes on.
  auto mona = server_.peer("mona");
  ASSERT_TRUE(mona->logon);
  auto refused = abort_device(mona->link, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, link::LinkFailure::ServerStatus);
  EXPECT_EQ(refused.error().status, link::kStatusNoRight);
  // The line is still sending, so the refused abort had no effect on the fax.
  EXPECT_EQ(device_status_or_unavailable(l, 0).state, link::kLineSending);

  // No at the question leaves it; yes cancels the destination the device is sending.
  auto declined = abort_device(sam_->link, 0, [] { return false; });
  ASSERT_TRUE(declined);
  EXPECT_EQ(*declined, AbortOutcome::Declined);
  auto canceled = abort_device(sam_->link, 0, [] { return true; });
  ASSERT_TRUE(canceled);
  EXPECT_EQ(*canceled, AbortOutcome::Canceled);
  // Cancelling is a state of its own, and the line needs the two seconds below to become idle.
  EXPECT_EQ(device_status_or_unavailable(l, 0).state, link::kLineCanceling);
  advance(2);

  // Idle now: the detail empties once, and an abort asks nothing and sends nothing.
  detail.update(device_status_or_unavailable(l, 0));
  EXPECT_EQ(detail.fields(), only_action("Idle"));
  bool asked = false;
  // The question would set the flag and answer yes, so a flag still false proves that it was not
  // put.
  auto idle = abort_device(sam_->link, 0, [&] { return asked = true; });
  ASSERT_TRUE(idle);
  EXPECT_EQ(*idle, AbortOutcome::NotActive);
  EXPECT_FALSE(asked);

  auto folder = events::SendFolder::open(sam_->link, 0);
  ASSERT_TRUE(folder);
  auto event = folder->read_send_event(job, 0);
  ASSERT_TRUE(event);
  // The canceled fax is not lost: sam's send folder still holds its event, with the outcome in the
  // status.
  EXPECT_EQ(event->status, 2);  // Canceled
}

TEST_F(MonitorOnEmulator, OfflineDevicesAreUnavailableAndHiddenWhenOnlyActiveAreShown) {
  Link& l = admin_->link;
  ASSERT_TRUE(set_device_online(l, 1, false));
  auto all = read_activity(l, false);
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 2u);
  EXPECT_EQ((*all)[0].state, link::kLineIdle);
  EXPECT_FALSE((*all)[1].online);
  EXPECT_EQ((*all)[1].state, link::kLineUnavailable);
  EXPECT_EQ(activity_text((*all)[1]), (*all)[1].name + "\tUnavailable");
  auto active = read_activity(l, true);
  ASSERT_TRUE(active);
  // Device 0 is idle and device 1 is off-line; neither counts as active, so the list is empty but
  // the read succeeds.
  EXPECT_TRUE(active->empty());
}

TEST_F(MonitorOnEmulator, AccountsWithoutTheMonitorRightSeeNoLineStatus) {
  ASSERT_TRUE(server_.server().add_account({.user = "pat", .full_name = "Pat", .password = "pw", .rights = link::kRightSchedule}).ok());
  auto pat = server_.peer("pat");
  ASSERT_TRUE(pat->logon);
  // Uses the read that returns an error, since the variant used above yields a status in every
  // case and would hide the reason.
  auto s = read_device_status(pat->link, 0);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().status, link::kStatusNoRight);
}

}  // namespace
}  // namespace brivon::admin
