// The folder core over an in-memory server: row texts, row kinds, the rows a refresh builds from the
// folder service's listing, a refresh that fails, envelopes that expand and collapse, the selection
// across a refresh, the pending-row update and the new-fax rule. What a listing reads and filters
// is the service's own test (server-link/events/tests).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brivon/client/folders.h"
#include "brivon/client/texts.h"
#include "brivon/events/codes.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"
#include "sample_folders.h"

namespace brivon::client {
namespace {

using events::testing::FakeDestination;
using events::testing::FakeFax;
using events::testing::SampleFolders;
using events::testing::FakeJob;

u32 at(int year, int month, int day, int hour, int minute) {
  return *link::to_local_epoch({year, month, day, hour, minute, 0});
}

const RowTexts& texts() {
  static const RowTexts t = RowTexts::from(client_strings());
  return t;
}

// ---- row texts and kinds

struct SendTextRow {
  const char* name;
  int hour, minute;
  u16 status;
  u16 job_flags;
  u32 connect;
  const char* expected;
};

class SendRowText : public ::testing::TestWithParam<SendTextRow> {};

TEST_P(SendRowText, Golden) {
  const SendTextRow& p = GetParam();
  events::Envelope job{.owner = 7, .job_id = 12, .destinations = 1, .files = 1, .flags = p.job_flags};
  events::SendEvent e;
  e.destination = 0;
  e.person.first_name = "Ann";
  e.person.last_name = "Lee";
  e.status = p.status;
  e.pages = 3;
  e.connect_seconds = p.connect;
  // Done rows show the actual time, the others the scheduled one.
  e.scheduled = at(2024, 3, 5, p.hour, p.minute);
  e.finished = at(2024, 3, 5, p.hour, p.minute);
  if (p.status != 1) e.finished = at(2024, 7, 9, 23, 59);
  else e.scheduled = at(2024, 7, 9, 23, 59);
  EXPECT_EQ(send_row_text(make_send_row(job, e, "smith", false), texts()), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SendRowText,
    ::testing::Values(
        SendTextRow{"QuarterPastMidnight", 0, 15, 1, 0, 125, "~54\t5-Mar\t0:15a\tsmith\tFax\tDone\t02:05\t3\tAnn Lee"},
        SendTextRow{"QuarterPastNoon", 12, 15, 0, 0, 0, "~54\t5-Mar\t12:15p\tsmith\tFax\tPending\t00:00\t3\tAnn Lee"},
        SendTextRow{"QuarterPastOne", 13, 15, 9, 0, 61, "~54\t5-Mar\t1:15p\tsmith\tFax\tLine busy\t01:01\t3\tAnn Lee"},
        SendTextRow{"PrintJobAndUnknownStatus", 23, 5, 40, 0x2000, 3600,
                    "~54\t5-Mar\t11:05p\tsmith\tPrint\tError\t60:00\t3\tAnn Lee"},
        SendTextRow{"TypeWithoutName", 9, 0, 5, 0x7000, 59, "~54\t5-Mar\t9:00a\tsmith\t\tFax errror\t00:59\t3\tAnn Lee"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReceiveRowText, GoldenAndViewedBitmap) {
  events::ReceiveEvent e;
  e.owner = 0;
  e.event_id = 40;
  e.received = at(2023, 12, 31, 0, 7);
  e.connect_seconds = 754;
  e.pages = 12;
  e.status = 1;
  e.sender = "+1 555 0199";
  EXPECT_EQ(receive_row_text(make_receive_row(e, "None"), texts()),
            "~54\t31-Dec\t0:07a\tNone\tDone\t12:34\t12\t+1 555 0199");
  e.flags = events::kReceiveViewed | events::kReceivePrinted;
  e.received = at(2024, 2, 29, 12, 0);
  e.status = 14;
  const FolderRow row = make_receive_row(e, "jones");
  EXPECT_EQ(row.bitmap, kBitmapViewed);
  EXPECT_EQ(row.event_flags(), events::kReceiveViewed | events::kReceivePrinted);
  EXPECT_EQ(receive_row_text(row, texts()), "~60\t29-Feb\t12:00p\tjones\tError\t12:34\t12\t+1 555 0199");
}

TEST(RowKinds, BitmapsAndFlagsByDestination) {
  events::Envelope one{.owner = 7, .job_id = 1, .destinations = 1, .files = 1, .flags = 0x2000};
  events::Envelope three{.owner = 7, .job_id = 2, .destinations = 3, .files = 1, .flags = 0};
  events::SendEvent e;
  const FolderRow single = make_send_row(one, e, "x", true);
  EXPECT_EQ(single.bitmap, kBitmapSendEvent);
  EXPECT_EQ(single.flags, 0x2000u);  // no client bits: no envelope to expand
  EXPECT_EQ(make_send_row(three, e, "x", false).bitmap, kBitmapEnvelope);
  EXPECT_EQ(make_send_row(three, e, "x", false).flags, u32(kRowEnvelope));
  EXPECT_EQ(make_send_row(three, e, "x", true).bitmap, kBitmapEnvelopeOpen);
  EXPECT_EQ(make_send_row(three, e, "x", true).flags, u32(kRowEnvelope | kRowExpanded));
  e.destination = 1;
  EXPECT_EQ(make_send_row(three, e, "x", false).bitmap, kBitmapDestination);
  EXPECT_EQ(make_send_row(three, e, "x", false).flags, u32(kRowDestination));
  e.destination = 2;
  EXPECT_EQ(make_send_row(three, e, "x", false).bitmap, kBitmapLastDestination);
  // Texts longer than the row's fields are cut to them.
  e.person.first_name = std::string(20, 'F');
  e.person.last_name = std::string(20, 'L');
  EXPECT_EQ(make_send_row(three, e, std::string(20, 'o'), false).owner_name.size(), 15u);
  events::ReceiveEvent r;
  r.sender = std::string(63, 's');
  EXPECT_EQ(make_receive_row(r, "x").party.size(), 47u);
}

// ---- refresh over a seeded server

void seed(SampleFolders& s) { s.seed_sample(at(2024, 3, 5, 9, 30)); }

// A row as "job.destination:bitmap" (send) or "event:bitmap" (receive).
std::vector<std::string> shape(const FolderRows& rows) {
  std::vector<std::string> out;
  for (const FolderRow& r : rows.rows())
    out.push_back(rows.kind() == Folder::Send
                      ? std::to_string(r.id) + "." + std::to_string(r.destination) + ":" + std::to_string(r.bitmap)
                      : std::to_string(r.id) + ":" + std::to_string(r.bitmap));
  return out;
}

const Viewer kAdmin{SampleFolders::kUserId, link::kRightAdministrator};

struct RefreshRow {
  const char* name;
  FolderOptions options;
  std::vector<std::string> send;
};

class RefreshRows : public ::testing::TestWithParam<RefreshRow> {};

TEST_P(RefreshRows, KindsOfTheListedEvents) {
  const RefreshRow& p = GetParam();
  SampleFolders server;
  seed(server);
  Folders folders(server.link(), texts());
  RefreshUi ui;
  const RefreshOutcome out = folders.refresh(Folder::Send, kAdmin, p.options, ui);
  EXPECT_TRUE(out.listed);
  EXPECT_FALSE(out.error);
  EXPECT_EQ(shape(folders.send()), p.send);
  EXPECT_TRUE(folders.refresh(Folder::Receive, kAdmin, p.options, ui).listed);
  const std::vector<std::string> all{"13:54", "12:54", "11:60", "10:54"}, done{"11:60", "10:54"};
  EXPECT_EQ(shape(folders.receive()), p.options.show_errors ? all : done);
}

INSTANTIATE_TEST_SUITE_P(
    ShowErrorsExpandAll, RefreshRows,
    ::testing::Values(RefreshRow{"Collapsed", {true, false, true}, {"4.0:54", "3.0:56", "2.0:56", "1.0:54"}},
                      RefreshRow{"Expanded", {true, true, true},
                                 {"4.0:54", "3.0:58", "3.1:68", "2.0:58", "2.1:66", "2.2:68", "1.0:54"}},
                      // A job whose first destination is hidden shows its first listed one, as a destination row.
                      RefreshRow{"NoErrorsCollapsed", {false, false, true}, {"3.1:68", "2.0:56", "1.0:54"}}),
    [](const auto& info) { return std::string(info.param.name); });

class FolderCore : public ::testing::Test {
 protected:
  void SetUp() override { seed(server_); }
  RefreshOutcome refresh(Folder f, const FolderOptions& o = {}, const Viewer& v = kAdmin) {
    return folders_.refresh(f, v, o, ui_);
  }
  SampleFolders server_;
  Folders folders_{server_.link(), texts()};
  RefreshUi ui_;
};

TEST_F(FolderCore, OwnersWithoutANameShowNone) {
  server_.users[9] = "";  // a user without a name
  refresh(Folder::Send);
  std::vector<std::string> owners;
  for (const FolderRow& r : folders_.send().rows()) owners.push_back(r.owner_name);
  EXPECT_EQ(owners, (std::vector<std::string>{"smith", "smith", "None", "None"}));
}

TEST_F(FolderCore, RefusedOpenKeepsTheListAndFailedReadsAreSkipped) {
  refresh(Folder::Send);
  const auto before = shape(folders_.send());
  server_.refuse_open = true;
  server_.jobs.pop_back();
  const RefreshOutcome refused = refresh(Folder::Send);
  EXPECT_FALSE(refused.listed);
  ASSERT_TRUE(refused.error);
  EXPECT_FALSE(refused.broken());  // no message for a refused open
  EXPECT_EQ(shape(folders_.send()), before);
  EXPECT_EQ(server_.count(link::FB_CLOSE_SEND_FOLDER), 1u);  // only the open that succeeded is closed

  server_.refuse_open = false;
  server_.refused_envelopes = {1};
  server_.refused_events = {{2, 0}};  // job 2 then starts at its second destination
  EXPECT_EQ(refresh(Folder::Send).skipped, 2u);
  EXPECT_EQ(shape(folders_.send()), (std::vector<std::string>{"2.1:66", "3.0:56"}));
  EXPECT_EQ(server_.open_folders(), 0);
}

// The connection breaks off at the second send-event read, as in the command-line client's test:
// the same error, and the list stays as it was rather than showing the one job read before.
TEST_F(FolderCore, ABrokenConnectionMidwayKeepsTheListAndSaysSo) {
  refresh(Folder::Send);
  const auto before = shape(folders_.send());
  server_.jobs.erase(server_.jobs.begin());
  server_.break_off(link::FB_READ_SEND_EVENT, 1);
  const RefreshOutcome out = refresh(Folder::Send);
  EXPECT_FALSE(out.listed);
  ASSERT_TRUE(out.broken());
  EXPECT_STREQ(out.error->message, "events: send event read refused");
  EXPECT_EQ(out.error->code, 140);
  EXPECT_EQ(shape(folders_.send()), before);
  EXPECT_EQ(broken_refresh_text(Folder::Send), "The send folder could not be read: the connection to the server broke off.");

  // Expanding an envelope over the broken connection changes nothing either.
  ASSERT_TRUE(folders_.send()[1].envelope());
  EXPECT_FALSE(folders_.expand(1, {}));
  EXPECT_FALSE(folders_.send()[1].expanded());
  EXPECT_EQ(shape(folders_.send()), before);
}

TEST_F(FolderCore, EnvelopeExpandsAndCollapsesExactlyItsRows) {
  refresh(Folder::Send);
  ASSERT_EQ(shape(folders_.send()), (std::vector<std::string>{"1.0:54", "2.0:56", "3.0:56", "4.0:54"}));
  folders_.send().select(3);
  EXPECT_FALSE(folders_.expand(0, {}));  // a plain row has nothing to expand
  EXPECT_FALSE(folders_.collapse(1));    // not expanded
  server_.reset_counts();
  ASSERT_TRUE(folders_.expand(1, {}));
  EXPECT_EQ(shape(folders_.send()), (std::vector<std::string>{"1.0:54", "2.0:58", "2.1:66", "2.2:68", "3.0:56", "4.0:54"}));
  EXPECT_EQ(server_.open_filters().back(), 0u);
  EXPECT_EQ(server_.count(link::FB_READ_SEND_EVENT), 2u);  // destinations 1 and 2
  EXPECT_EQ(folders_.send().selected(), 5u);                // the same row stays selected
  EXPECT_EQ(folders_.send()[2].owner_name, "smith");
  EXPECT_FALSE(folders_.expand(1, {}));  // already open
  ASSERT_TRUE(folders_.expand(4, {}));
  EXPECT_EQ(shape(folders_.send()),
            (std::vector<std::string>{"1.0:54", "2.0:58", "2.1:66", "2.2:68", "3.0:58", "3.1:68", "4.0:54"}));
  EXPECT_EQ(folders_.send().selected(), 6u);

  ASSERT_TRUE(folders_.collapse(1));
  EXPECT_EQ(shape(folders_.send()), (std::vector<std::string>{"1.0:54", "2.0:56", "3.0:58", "3.1:68", "4.0:54"}));
  EXPECT_EQ(folders_.send().selected(), 4u);
  folders_.send().select(3);  // a destination row, removed by the collapse: its envelope is selected
  ASSERT_TRUE(folders_.collapse(2));
  EXPECT_EQ(folders_.send().selected(), 2u);
  EXPECT_EQ(server_.open_folders(), 0);
}

TEST_F(FolderCore, WithoutErrorsAnEnvelopeExpandsIntoItsGoodDestinationsOnly) {
  refresh(Folder::Send, {.show_errors = false});
  ASSERT_TRUE(folders_.expand(1, {.show_errors = false}));
  EXPECT_EQ(shape(folders_.send()), (std::vector<std::string>{"1.0:54", "2.0:58", "2.2:68", "3.1:68"}));
  ASSERT_TRUE(folders_.collapse(1));
  // Job 3's row below is not this envelope's.
  EXPECT_EQ(shape(folders_.send()), (std::vector<std::string>{"1.0:54", "2.0:56", "3.1:68"}));
}

TEST_F(FolderCore, SelectionFollowsItsEventAcrossRefreshes) {
  refresh(Folder::Send, {.expand_all = true});
  folders_.send().select(4);  // job 3's envelope
  ASSERT_EQ(folders_.send().selected_row()->id, 3);
  // A new job ahead of it in the server's order.
  server_.jobs.insert(server_.jobs.begin(), FakeJob{5, 7, 0, {FakeDestination{"New", "One", 0}}});
  refresh(Folder::Send, {.expand_all = true});
  ASSERT_TRUE(folders_.send().selected_row());
  EXPECT_EQ(folders_.send().selected_row()->id, 3);
  EXPECT_EQ(folders_.send().selected_row()->destination, 0);

  folders_.send().select(4);  // job 2, destination 2
  ASSERT_EQ(folders_.send().selected_row()->destination, 2);
  refresh(Folder::Send);  // collapsed: the job's own row
  EXPECT_EQ(folders_.send().selected_row()->id, 2);
  EXPECT_EQ(folders_.send().selected_row()->destination, 0);

  // Gone altogether: the same position, or the last row when the list is now shorter.
  folders_.send().select(4);
  server_.jobs.pop_back();
  refresh(Folder::Send);
  EXPECT_EQ(folders_.send().selected(), 3u);
  server_.jobs.clear();
  refresh(Folder::Send);
  EXPECT_EQ(folders_.send().selected(), std::nullopt);

  refresh(Folder::Receive, {.reverse_log = false});
  folders_.receive().select(1);  // event 11
  refresh(Folder::Receive, {.reverse_log = true});
  EXPECT_EQ(folders_.receive().selected_row()->id, 11);
}

TEST_F(FolderCore, PendingSelectedRowTakesTheFinishedStatus) {
  refresh(Folder::Send, {.expand_all = true});
  server_.reset_counts();
  EXPECT_FALSE(folders_.update_pending());  // nothing selected
  folders_.send().select(0);                // done already
  EXPECT_FALSE(folders_.update_pending());
  EXPECT_EQ(server_.count(link::FB_READ_SEND_EVENT), 0u);

  folders_.send().select(1);  // job 2, destination 0, pending
  EXPECT_FALSE(folders_.update_pending());  // still pending on the server
  EXPECT_EQ(server_.count(link::FB_READ_SEND_EVENT), 1u);
  EXPECT_EQ(server_.open_filters().back(), 0u);

  FakeDestination& d = server_.job(2)->destinations[0];
  d.status = 1;
  d.pages = 6;
  d.connect = 95;
  d.finished = at(2024, 3, 5, 14, 2);
  EXPECT_TRUE(folders_.update_pending());
  const FolderRow& row = folders_.send()[1];
  EXPECT_EQ(row.status, 1);
  EXPECT_EQ(row.pages, 6);
  EXPECT_EQ(row.connect, 95u);
  EXPECT_EQ(folders_.text(Folder::Send, 1), "~58\t5-Mar\t2:02p\tsmith\tFax\tDone\t01:35\t6\tBob Ray");
  EXPECT_FALSE(folders_.update_pending());  // no longer pending: not asked again
  EXPECT_EQ(server_.count(link::FB_READ_SEND_EVENT), 2u);
  EXPECT_EQ(server_.open_folders(), 0);
}

TEST_F(FolderCore, NewFaxesOncePerRiseOfTheUnreadMark) {
  const Viewer user{SampleFolders::kUserId, link::kRightRoute};
  EXPECT_TRUE(refresh(Folder::Receive, {}, user).new_faxes);  // 10 and 13
  EXPECT_EQ(folders_.unread_mark(), 2u);
  EXPECT_FALSE(refresh(Folder::Receive, {}, user).new_faxes);
  // Another user's unviewed fax does not count; nobody's neither.
  server_.faxes.push_back(FakeFax{14, 0, 1, 0, 0, 0, 1, "x"});
  EXPECT_FALSE(refresh(Folder::Receive, {}, user).new_faxes);
  server_.faxes.push_back(FakeFax{15, 7, 1, 0, 0, 0, 1, "y"});
  EXPECT_TRUE(refresh(Folder::Receive, {}, user).new_faxes);
  EXPECT_EQ(folders_.unread_mark(), 3u);
  // Hidden errors are not counted: 10 and 15 only.
  EXPECT_FALSE(refresh(Folder::Receive, {.show_errors = false}, user).new_faxes);
  // A folder with fewer entries than the mark starts it again.
  server_.faxes = {FakeFax{10, 7, 1, 0, 0, 0, 1, "alpha"}, FakeFax{15, 7, 1, 0, 0, 0, 1, "y"}};
  EXPECT_TRUE(refresh(Folder::Receive, {}, user).new_faxes);
  EXPECT_EQ(folders_.unread_mark(), 2u);
  // The send folder never touches it.
  EXPECT_FALSE(refresh(Folder::Send, {}, user).new_faxes);
  EXPECT_EQ(folders_.unread_mark(), 2u);
}

// Progress and observer calls of one refresh, in order.
struct Recorder : RefreshUi, RowObserver {
  std::vector<std::string> calls;
  void begin_wait() override { calls.push_back("wait"); }
  void end_wait() override { calls.push_back("unwait"); }
  void show_progress(int id) override { calls.push_back("progress " + std::to_string(id)); }
  void step_progress(int i, int n) override { calls.push_back("step " + std::to_string(i) + "/" + std::to_string(n)); }
  void end_progress() override { calls.push_back("end"); }
  void before_reset() override { calls.push_back("reset"); }
  void after_reset() override { calls.push_back("reset done"); }
};

TEST_F(FolderCore, RefreshShowsProgressAndRebuildsTheListOnce) {
  Recorder r;
  folders_.receive().set_observer(&r);
  folders_.refresh(Folder::Receive, kAdmin, {}, r);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"wait", "progress 590", "step 0/4", "step 1/4", "step 2/4", "step 3/4",
                                               "end", "reset", "reset done", "unwait"}));
  r.calls.clear();
  server_.refuse_open = true;
  folders_.refresh(Folder::Receive, kAdmin, {}, r);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"wait", "unwait"}));
  folders_.receive().set_observer(nullptr);
}

}  // namespace
}  // namespace brivon::client
