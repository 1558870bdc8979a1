// Listings with requests sent ahead: the server must take the very records, in the very order,
// that it takes when each waits for its reply, refusals and broken connections included.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brivon/events/folder_service.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"
#include "sample_folders.h"

namespace brivon::events {
namespace {

using link::testing::Wire;
using testing::FakeDestination;
using testing::SampleFolders;

struct Seen {
  std::vector<std::vector<u8>> faxbios;
  std::vector<std::vector<u8>> system;
  std::string result;  // what the listing returned, in short
};

// A sample folder with one job of 40 destinations (more than one window of 32).
void seed(SampleFolders& s) {
  s.seed_sample(1'700'000'000);
  testing::FakeJob big{5, 7, 0, {}};
  for (int d = 0; d < 40; ++d) big.destinations.push_back(FakeDestination{"P" + std::to_string(d), "Q", u16(d % 3)});
  s.jobs.push_back(big);
}

std::string shape(const Result<SendListing>& l) {
  if (!l) return "error " + std::to_string(l.error().code);
  std::string out = std::to_string(l->entries.size()) + " rows, " + std::to_string(l->skipped) + " skipped:";
  for (const auto& e : l->entries) out += " " + std::to_string(e.job.job_id) + "/" + e.event.person.first_name + "/" + e.owner_name;
  return out;
}
std::string shape(const Result<ReceiveListing>& l) {
  if (!l) return "error " + std::to_string(l.error().code);
  std::string out = std::to_string(l->entries.size()) + " rows, " + std::to_string(l->skipped) + " skipped:";
  for (const auto& e : l->entries) out += " " + std::to_string(e.event.event_id) + "/" + e.owner_name;
  return out;
}
std::string shape(const Result<DestinationListing>& l) {
  if (!l) return "error " + std::to_string(l.error().code);
  std::string out = std::to_string(l->events.size()) + " events, " + std::to_string(l->skipped) + " skipped:";
  for (const auto& e : l->events) out += " " + e.person.first_name;
  return out;
}

struct Row {
  const char* name;
  std::function<void(SampleFolders&)> arrange;
  std::function<std::string(FolderService&)> list;
};

const Viewer kAdmin{SampleFolders::kUserId, link::kRightAdministrator};

const Row kRows[] = {
    {"SendExpanded", [](SampleFolders&) {},
     [](FolderService& f) { return shape(f.list_send({.expand_all = true})); }},
    {"SendExpandedReverseWithoutErrors", [](SampleFolders&) {},
     [](FolderService& f) { return shape(f.list_send({.show_errors = false, .expand_all = true, .order = Order::Reverse})); }},
    {"SendCollapsed", [](SampleFolders& s) { s.refused_events.insert({2, 0}); },
     [](FolderService& f) { return shape(f.list_send({})); }},
    {"SendExpandedWithRefusals",
     [](SampleFolders& s) {
       s.refused_events.insert({5, 3});
       s.refused_events.insert({5, 33});
       s.refused_envelopes.insert(3);
     },
     [](FolderService& f) { return shape(f.list_send({.expand_all = true})); }},
    {"SendBreaksOffInsideAWindow", [](SampleFolders& s) { s.break_off(link::FB_READ_SEND_EVENT, 20); },
     [](FolderService& f) { return shape(f.list_send({.expand_all = true})); }},
    {"Receive", [](SampleFolders&) {}, [](FolderService& f) { return shape(f.list_receive({.order = Order::Reverse})); }},
    {"ReceiveBreaksOff", [](SampleFolders& s) { s.break_off(link::FB_READ_RECEIVE_EVENT, 2); },
     [](FolderService& f) { return shape(f.list_receive({})); }},
    {"FurtherDestinations", [](SampleFolders& s) { s.refused_events.insert({5, 7}); },
     [](FolderService& f) { return shape(f.further_destinations(5, 40, true)); }},
};

Seen run(const Row& row, size_t depth) {
  SampleFolders server;
  seed(server);
  row.arrange(server);
  server.link().set_pipeline_depth(depth);
  FolderService folders(server.link(), kAdmin);
  Seen seen;
  seen.result = row.list(folders);
  for (const auto& e : server.peer().requests(Wire::Faxbios)) seen.faxbios.push_back(e.record);
  for (const auto& e : server.peer().requests(Wire::System)) seen.system.push_back(e.record);
  return seen;
}

class ListingWindow : public ::testing::TestWithParam<Row> {};

TEST_P(ListingWindow, TheServerSeesTheSameRecordsAtEveryDepth) {
  const Seen one = run(GetParam(), 1);
  for (size_t depth : {2, 32}) {
    SCOPED_TRACE(depth);
    const Seen ahead = run(GetParam(), depth);
    EXPECT_EQ(ahead.result, one.result);
    if (std::string(GetParam().name).find("Breaks") == std::string::npos) {
      EXPECT_EQ(ahead.faxbios, one.faxbios);
      EXPECT_EQ(ahead.system, one.system);
      continue;
    }
    // The window the connection broke in went out whole, and none of its replies came back (so
    // no owner names were looked up for them: the listing fails all the same). Up to the broken
    // request the records agree; the folder is closed last either way.
    ASSERT_GE(ahead.faxbios.size(), one.faxbios.size());
    EXPECT_TRUE(std::equal(one.faxbios.begin(), one.faxbios.end() - 1, ahead.faxbios.begin()));
    EXPECT_EQ(ahead.faxbios.back(), one.faxbios.back());
  }
}

INSTANTIATE_TEST_SUITE_P(Flows, ListingWindow, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivon::events
