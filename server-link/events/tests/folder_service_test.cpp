// The folder service: what a listing holds under every mix of "Show Errors", "Expand All" and the
// order, the owner filters and the owner rule by rights, one owner-name cache per listing, the
// further destinations of an envelope, and the one rule for failures: an entry the server refuses
// is left out and counted, a connection that breaks off ends the listing with an error.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brivon/events/codes.h"
#include "brivon/events/folder_service.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"
#include "sample_folders.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::events {
namespace {

using testing::FakeDestination;
using testing::FakeFax;
using testing::SampleFolders;
using testing::FakeJob;
using Shape = std::vector<std::string>;

void seed(SampleFolders& s) { s.seed_sample(1'700'000'000); }

// An entry as "job.destination" (send) or "event" (receive).
Shape shape(const SendListing& l) {
  Shape out;
  for (const SendEntry& e : l.entries) out.push_back(std::to_string(e.job.job_id) + "." + std::to_string(e.event.destination));
  return out;
}
Shape shape(const ReceiveListing& l) {
  Shape out;
  for (const ReceiveEntry& e : l.entries) out.push_back(std::to_string(e.event.event_id));
  return out;
}

const Viewer kAdmin{SampleFolders::kUserId, link::kRightAdministrator};

struct MatrixRow {
  const char* name;
  ListOptions options;
  Shape send;
  Shape receive;
  size_t send_event_reads;
};

class ListingMatrix : public ::testing::TestWithParam<MatrixRow> {};

TEST_P(ListingMatrix, Entries) {
  const MatrixRow& p = GetParam();
  SampleFolders server;
  seed(server);
  FolderService folders(server.link(), kAdmin);
  auto send = folders.list_send(p.options);
  auto receive = folders.list_receive(p.options);
  ASSERT_TRUE(send && receive);
  EXPECT_EQ(shape(*send), p.send);
  EXPECT_EQ(shape(*receive), p.receive);
  EXPECT_EQ(send->count, 4);
  EXPECT_EQ(receive->count, 4);
  EXPECT_EQ(send->skipped + receive->skipped, 0u);  // hidden is not skipped
  // One request per job and one per listed destination.
  EXPECT_EQ(server.count(link::FB_READ_ENVELOPE), 4u);
  EXPECT_EQ(server.count(link::FB_READ_SEND_EVENT), p.send_event_reads);
  EXPECT_EQ(server.count(link::FB_READ_RECEIVE_EVENT), 4u);
  EXPECT_EQ(server.open_folders(), 0);
}

const Shape kAllFaxes{"10", "11", "12", "13"};
const Shape kAllFaxesReversed{"13", "12", "11", "10"};
constexpr Order kFwd = Order::Forward, kRev = Order::Reverse;

INSTANTIATE_TEST_SUITE_P(
    ShowErrorsExpandAllOrder, ListingMatrix,
    ::testing::Values(
        MatrixRow{"ErrorsCollapsedForward", {true, false, kFwd}, {"1.0", "2.0", "3.0", "4.0"}, kAllFaxes, 4},
        MatrixRow{"ErrorsCollapsedReverse", {true, false, kRev}, {"4.0", "3.0", "2.0", "1.0"}, kAllFaxesReversed, 4},
        MatrixRow{"ErrorsExpandedForward", {true, true, kFwd}, {"1.0", "2.0", "2.1", "2.2", "3.0", "3.1", "4.0"},
                  kAllFaxes, 7},
        MatrixRow{"ErrorsExpandedReverse", {true, true, kRev}, {"4.0", "3.0", "3.1", "2.0", "2.1", "2.2", "1.0"},
                  kAllFaxesReversed, 7},
        // A job whose first destination is hidden shows its first listed one.
        MatrixRow{"NoErrorsCollapsedForward", {false, false, kFwd}, {"1.0", "2.0", "3.1"}, {"10", "11"}, 5},
        MatrixRow{"NoErrorsCollapsedReverse", {false, false, kRev}, {"3.1", "2.0", "1.0"}, {"11", "10"}, 5},
        MatrixRow{"NoErrorsExpandedForward", {false, true, kFwd}, {"1.0", "2.0", "2.2", "3.1"}, {"10", "11"}, 7},
        MatrixRow{"NoErrorsExpandedReverse", {false, true, kRev}, {"3.1", "2.0", "2.2", "1.0"}, {"11", "10"}, 7}),
    [](const auto& info) { return std::string(info.param.name); });

class FolderServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { seed(server_); }
  FolderService service(const Viewer& v = kAdmin) { return FolderService(server_.link(), v); }
  SampleFolders server_;
};

TEST_F(FolderServiceTest, OwnerNamesOneLookupPerOwnerRunForgottenAtTheNextListing) {
  server_.users[9] = "";  // a user without a name
  auto list = service().list_send({});
  ASSERT_TRUE(list);
  Shape owners;
  for (const SendEntry& e : list->entries) owners.push_back(e.owner_name);
  EXPECT_EQ(owners, (Shape{"smith", "smith", "", ""}));
  // Jobs 1 and 2 share their owner; owner 0 is never asked for.
  EXPECT_EQ(server_.count(link::SYS_GET_USER), 2u);
  server_.users[7] = "ann";
  list = service().list_send({});
  EXPECT_EQ(list->entries[0].owner_name, "ann");
  EXPECT_EQ(server_.count(link::SYS_GET_USER), 4u);
  // An unknown user (refused lookup) has no name, and the listing goes on.
  server_.users.erase(7);
  auto received = service().list_receive({});
  ASSERT_TRUE(received);
  EXPECT_EQ(received->entries[0].owner_name, "");
  EXPECT_EQ(received->entries.size(), 4u);
}

struct ViewerRow {
  const char* name;
  u32 rights;
  bool own_only;
  u32 send_filter, receive_filter;
  Shape receive;
};

class OwnerRule : public FolderServiceTest, public ::testing::WithParamInterface<ViewerRow> {};

TEST_P(OwnerRule, FiltersAndWhatIsListed) {
  const ViewerRow& p = GetParam();
  FolderService s = service({SampleFolders::kUserId, p.rights});
  ASSERT_TRUE(s.list_send({.own_only = p.own_only}));
  auto receive = s.list_receive({.own_only = p.own_only});
  ASSERT_TRUE(receive);
  EXPECT_EQ(server_.open_filters(), (std::vector<u32>{p.send_filter, p.receive_filter}));
  EXPECT_EQ(shape(*receive), p.receive);
}

INSTANTIATE_TEST_SUITE_P(
    Viewers, OwnerRule,
    ::testing::Values(ViewerRow{"Administrator", link::kRightAdministrator, false, 0, 0, kAllFaxes},
                      ViewerRow{"AdministratorOwnOnly", link::kRightAdministrator, true, 7, 7, {"10", "13"}},
                      ViewerRow{"PlainUser", link::kRightSchedule, false, 7, 7, {"10", "13"}},
                      // Events of nobody and their own; not another user's.
                      ViewerRow{"RouteHolder", link::kRightRoute, false, 7, 0, {"10", "11", "13"}},
                      ViewerRow{"RouteHolderAdministrator", link::kRightRoute | link::kRightAdministrator, false, 0,
                                0, kAllFaxes}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderServiceTest, RefusedEntriesAreLeftOutAndCounted) {
  server_.refused_envelopes = {1};
  server_.refused_events = {{2, 0}, {3, 1}};  // job 2 then starts at its second destination
  auto list = service().list_send({.expand_all = true});
  ASSERT_TRUE(list);
  EXPECT_EQ(shape(*list), (Shape{"2.1", "2.2", "3.0", "4.0"}));
  EXPECT_EQ(list->skipped, 3u);
  EXPECT_EQ(server_.open_folders(), 0);

  server_.refuse_open = true;
  auto refused = service().list_send({});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, 5);
  EXPECT_EQ(fault_of(refused.error()), ListingFault::NotOpened);
  EXPECT_EQ(server_.count(link::FB_CLOSE_SEND_FOLDER), 1u);  // only the open that succeeded is closed
}

// The connection breaks off at each kind of request of a listing: the listing ends with that
// request's error, whatever was read before it.
struct BreakRow {
  const char* name;
  u32 id;
  size_t after;
  bool receive;
  const char* message;
  int code;
};

class BrokenListing : public FolderServiceTest, public ::testing::WithParamInterface<BreakRow> {};

TEST_P(BrokenListing, EndsWithTheError) {
  const BreakRow& p = GetParam();
  server_.break_off(p.id, p.after);
  FolderService s = service();
  const Error e = p.receive ? s.list_receive({}).error() : s.list_send({.expand_all = true}).error();
  EXPECT_EQ(e.code, p.code);
  EXPECT_STREQ(e.message, p.message);
  EXPECT_EQ(fault_of(e), ListingFault::Broken);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, BrokenListing,
    ::testing::Values(BreakRow{"AtTheOpen", link::FB_OPEN_SEND_FOLDER, 0, false, "events: folder open refused", 140},
                      BreakRow{"AtAnEnvelope", link::FB_READ_ENVELOPE, 2, false, "events: envelope read refused", 140},
                      BreakRow{"AtASendEvent", link::FB_READ_SEND_EVENT, 1, false, "events: send event read refused",
                               140},
                      BreakRow{"AtAnOwnerName", link::SYS_GET_USER, 1, false, "events: owner name read refused", 201},
                      BreakRow{"AtAReceiveEvent", link::FB_READ_RECEIVE_EVENT, 3, true,
                               "events: receive event read refused", 140}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FolderServiceTest, FurtherDestinationsOfAnEnvelope) {
  auto further = service({7, 0}).further_destinations(2, 3, true);
  ASSERT_TRUE(further);
  ASSERT_EQ(further->events.size(), 2u);
  EXPECT_EQ(further->events[0].destination, 1);
  EXPECT_EQ(further->events[1].destination, 2);
  EXPECT_EQ(server_.open_filters().back(), 0u);  // filter 0 whoever looks

  // Without errors the failed second destination is hidden; a refused one is counted.
  server_.refused_events = {{2, 2}};
  further = service().further_destinations(2, 3, false);
  ASSERT_TRUE(further);
  EXPECT_TRUE(further->events.empty());
  EXPECT_EQ(further->skipped, 1u);

  server_.break_off(link::FB_READ_SEND_EVENT, 1);
  EXPECT_EQ(fault_of(service().further_destinations(2, 3, true).error()), ListingFault::Broken);
}

// Progress calls of one listing, in order.
struct Recorder : ListProgress {
  std::vector<std::string> calls;
  void opened(u16 n) override { calls.push_back("opened " + std::to_string(n)); }
  void step(u16 i, u16 n) override { calls.push_back(std::to_string(i) + "/" + std::to_string(n)); }
};

TEST_F(FolderServiceTest, ProgressFromTheOpenOn) {
  Recorder r;
  ASSERT_TRUE(service().list_receive({}, &r));
  EXPECT_EQ(r.calls, (Shape{"opened 4", "0/4", "1/4", "2/4", "3/4"}));
  server_.refuse_open = true;
  r.calls.clear();
  ASSERT_FALSE(service().list_send({}, &r));
  EXPECT_TRUE(r.calls.empty());
}

// --- What goes over the wire ---

using link::FB_CLOSE_RECEIVE_FOLDER;
using link::FB_CLOSE_SEND_FOLDER;
using link::FB_OPEN_RECEIVE_FOLDER;
using link::FB_OPEN_SEND_FOLDER;
using link::FB_READ_ENVELOPE;
using link::FB_READ_RECEIVE_EVENT;
using link::FB_READ_SEND_EVENT;
using brivon::testing::Patch;
using Ids = std::vector<u32>;

std::vector<Patch> folder(u16 handle, u16 count) {
  return {{12, {u8(handle), 0x00}}, {14, {u8(count), u8(count >> 8)}}};
}
// Owner 0 (the reply would otherwise echo the request's filter): no name to look up.
std::vector<Patch> envelope(u16 job, u16 destinations) {
  return {{8, {0, 0, 0, 0}}, {18, {u8(job), 0x00}}, {22, {u8(destinations), 0x00}}};
}

class OnTheWire : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(w.fb.problems().empty()) << w.fb.problems().front();
    EXPECT_EQ(w.fb.unanswered(), 0u);
  }
  u16 at(size_t request, size_t offset) const { return get_u16le(w.fb.seen()[request].record, offset); }
  brivon::testing::ScriptedLink w;
  FolderService user{w.link, {brivon::testing::ScriptedLink::kUserId, link::kRightSchedule}};
};

TEST_F(OnTheWire, SendListingReadsEachJobsDestinationsByItsId) {
  w.fb.answer(FB_OPEN_SEND_FOLDER, folder(4, 2))
      .answer(FB_READ_ENVELOPE, envelope(0x10, 2))
      .answer(FB_READ_SEND_EVENT)
      .answer(FB_READ_SEND_EVENT)
      .answer(FB_READ_ENVELOPE, envelope(0x12, 0))
      .answer(FB_CLOSE_SEND_FOLDER);
  auto list = user.list_send({.expand_all = true, .order = Order::Reverse});
  ASSERT_TRUE(list);
  EXPECT_EQ(list->entries.size(), 2u);
  EXPECT_EQ(get_u32le(w.fb.seen()[0].record, 8), 7u);  // the user's own filter
  EXPECT_EQ(get_u32le(w.fb.seen()[1].record, 8), 7u);  // envelope reads carry it too
  EXPECT_EQ(at(1, 16), 1);                             // count - 1 first
  EXPECT_EQ(at(1, 14), kEnvelopeByPosition);
  EXPECT_EQ(at(2, 14), 0x10);  // the envelope's job id and each index
  EXPECT_EQ(at(3, 16), 1);
  EXPECT_EQ(at(4, 16), 0);
  EXPECT_EQ(at(5, 12), 4);  // the handle closed
}

TEST_F(OnTheWire, ReceiveListingByPositionWithTheFilter) {
  w.fb.answer(FB_OPEN_RECEIVE_FOLDER, folder(6, 2))
      .refuse(FB_READ_RECEIVE_EVENT, 3)
      .answer(FB_READ_RECEIVE_EVENT, {{8, {0, 0, 0, 0}}, {248, {0x56, 0x04}}})
      .answer(FB_CLOSE_RECEIVE_FOLDER);
  auto list = user.list_receive({.order = Order::Reverse});
  ASSERT_TRUE(list);
  ASSERT_EQ(list->entries.size(), 1u);
  EXPECT_EQ(list->entries[0].event.event_id, 0x0456);
  EXPECT_EQ(list->skipped, 1u);
  EXPECT_EQ(at(1, 14), 1);
  EXPECT_EQ(get_u32le(w.fb.seen()[1].record, 8), 7u);
  EXPECT_EQ(w.fb.seen()[1].record[252], kReceiveByPosition);
}

TEST_F(OnTheWire, AFolderThatCannotBeOpenedIsNotClosed) {
  w.fb.refuse(FB_OPEN_SEND_FOLDER, 24).refuse(FB_OPEN_RECEIVE_FOLDER, 25);
  EXPECT_EQ(user.list_send({}).error().code, 24);
  EXPECT_EQ(user.list_receive({}).error().code, 25);
  EXPECT_EQ(w.fb.ids(), (Ids{FB_OPEN_SEND_FOLDER, FB_OPEN_RECEIVE_FOLDER}));
}

}  // namespace
}  // namespace brivon::events
