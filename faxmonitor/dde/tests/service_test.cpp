// The "Brivon" service's topics, requests and executes, without a socket.
#include "brivon/dde/service.h"

#include <gtest/gtest.h>

namespace brivon::dde {
namespace {

// One request and its answer. An empty optional means the service does not process it, which is
// not the same as an empty text.
struct RequestRow {
  const char* name;
  Topic topic;
  std::string item;
  const char* format;
  std::optional<std::string> answer;
};

class Request : public ::testing::TestWithParam<RequestRow> {};

// Requests use neither the document check nor the send hook, so both can be null here.
TEST_P(Request, AnswersTheListedItemsOnly) {
  const DdeService service(nullptr, nullptr);
  const RequestRow& row = GetParam();
  EXPECT_EQ(service.request(row.topic, row.item, row.format), row.answer);
}

const std::string kFive = "Topics\tSysItems\tStatus\tFormats\tTopicItemList";

// Several rows use another case than the service does, as matching ignores it. In the last row the
// 46-character item is cut to 31, which leaves "Status" and 25 spaces. Spaces are not trimmed, so
// it still does not match.
INSTANTIATE_TEST_SUITE_P(
    Table, Request,
    ::testing::Values(
        RequestRow{"topics", Topic::System, "Topics", "TEXT", "System\tTRANSMIT"},
        RequestRow{"sys_items", Topic::System, "SysItems", "TEXT", kFive},
        RequestRow{"system_item_list", Topic::System, "topicitemlist", "TEXT", kFive},
        RequestRow{"status", Topic::System, "STATUS", "TEXT", "Ready"},
        RequestRow{"system_formats", Topic::System, "Formats", "TEXT", "TEXT"},
        RequestRow{"transmit_item_list", Topic::Transmit, "TopicItemList", "TEXT", "SendFax\tTopicItemList\tFormats"},
        RequestRow{"transmit_formats", Topic::Transmit, "Formats", "TEXT", "TEXT"},
        RequestRow{"send_fax_is_poke_only", Topic::Transmit, "SendFax", "TEXT", std::nullopt},
        RequestRow{"status_not_on_transmit", Topic::Transmit, "Status", "TEXT", std::nullopt},
        RequestRow{"other_format", Topic::System, "Status", "RTF", std::nullopt},
        // Names are compared on their first 31 characters: anything past them does not count.
        RequestRow{"item_of_31", Topic::System, std::string(31, 'S'), "TEXT", std::nullopt},
        RequestRow{"item_past_31", Topic::System, "Status" + std::string(40, ' '), "TEXT", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// connect() treats an empty name as "any" and keeps the order System, then TRANSMIT, which the
// vector comparisons rely on. A name that is given must match, so "Other" with an empty topic
// yields nothing.
TEST(Connect, WildcardsAnswerWithThePairsTheyName) {
  const DdeService s(nullptr, nullptr);
  const ServiceTopic system{"Brivon", "System"}, transmit{"Brivon", "TRANSMIT"};
  EXPECT_EQ(s.connect("", ""), (std::vector<ServiceTopic>{system, transmit}));
  EXPECT_EQ(s.connect("brivon", ""), (std::vector<ServiceTopic>{system, transmit}));
  EXPECT_EQ(s.connect("", "transmit"), (std::vector<ServiceTopic>{transmit}));
  EXPECT_TRUE(s.connect("", "Printing").empty());
  EXPECT_TRUE(s.connect("Other", "").empty());
  // accept() must agree with connect() on full names, because the server lists pairs with one and
  // binds the conversation with the other.
  EXPECT_EQ(DdeService::accept("Brivon", "TRANSMIT"), Topic::Transmit);
  EXPECT_EQ(DdeService::accept("Brivon", "Printing"), Topic::None);
}

// Each refused poke has exactly one thing wrong: the topic, the item or the format. The accepted
// one passes its length explicitly, since building the string from a plain literal would stop at
// the first NUL and never carry the bytes after it.
TEST(Poke, OnlySendFaxOnTransmitInText) {
  DdeService s(nullptr, nullptr);
  EXPECT_FALSE(s.poke(Topic::System, "SendFax", "TEXT", R"(recipient("1"))"));
  EXPECT_FALSE(s.poke(Topic::Transmit, "Status", "TEXT", R"(recipient("1"))"));
  EXPECT_FALSE(s.poke(Topic::Transmit, "SendFax", "RTF", R"(recipient("1"))"));
  // Text data ends at its terminator.
  EXPECT_TRUE(s.poke(Topic::Transmit, "sendfax", "TEXT", std::string("recipient(\"1\")\0junk(", 21)));
  // One recipient in total shows that the three refused pokes added nothing.
  EXPECT_EQ(s.job().recipients.size(), 1u);
}

TEST(Execute, SendNowHandsOverThePendingJobAndStartsAfresh) {
  std::vector<DdeJob> sent;
  // The hook captures this by reference, so the test changes the outcome of the next SendNow by
  // assigning to it.
  DdeService::Sent answer = DdeService::Sent::Sent;
  DdeService s(nullptr, [&](const DdeJob& job) {
    // The job is recorded before the outcome is returned, so a Busy attempt is counted as well.
    sent.push_back(job);
    return answer;
  });
  EXPECT_FALSE(s.execute(Topic::Transmit, "SendNow")) << "nothing is pending";
  EXPECT_TRUE(sent.empty());

  ASSERT_TRUE(s.poke(Topic::Transmit, "SendFax", "TEXT", R"(recipient("5550123",,,"Ann Smith"))"));
  ASSERT_TRUE(s.poke(Topic::Transmit, "SendFax", "TEXT", R"(resolution("low"))"));
  answer = DdeService::Sent::Busy;
  EXPECT_FALSE(s.execute(Topic::Transmit, "sendnow")) << "a fax operation runs";
  EXPECT_TRUE(s.job().pending()) << "a refused SendNow keeps the job";

  answer = DdeService::Sent::Sent;
  EXPECT_TRUE(s.execute(Topic::Transmit, "SENDNOW"));
  // Two entries: the attempt answered Busy and the one that went through. The second still has the
  // recipient and the resolution, so Busy lost nothing.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].recipients[0].name, "Ann Smith");
  EXPECT_EQ(sent[1].resolution, kResolutionLow);
  EXPECT_EQ(s.job(), DdeJob{});
}

// Failed differs from Busy in what remains: both make execute() return false, but here the job is
// gone and a repeated SendNow would find nothing pending.
TEST(Execute, AFailedSendDiscardsTheJobAndSaysSo) {
  DdeService s(nullptr, [](const DdeJob&) { return DdeService::Sent::Failed; });
  ASSERT_TRUE(s.poke(Topic::Transmit, "SendFax", "TEXT", R"(recipient("5550123"))"));
  EXPECT_FALSE(s.execute(Topic::Transmit, "SendNow"));
  EXPECT_FALSE(s.job().pending());
}

TEST(Execute, CancelStartsOverAndOtherCommandsAreNotProcessed) {
  DdeService s(nullptr, nullptr);
  ASSERT_TRUE(s.poke(Topic::Transmit, "SendFax", "TEXT", R"(recipient("5550123"))"));
  ASSERT_TRUE(s.poke(Topic::Transmit, "SendFax", "TEXT", R"(setcoverpage("Memo"))"));
  // Commands are matched as bare words, so the bracketed form is unknown. Neither this nor a
  // Cancel on the System topic may disturb the pending job.
  EXPECT_FALSE(s.execute(Topic::Transmit, "[SendNow]"));
  EXPECT_FALSE(s.execute(Topic::System, "Cancel"));
  EXPECT_TRUE(s.job().pending());
  EXPECT_TRUE(s.execute(Topic::Transmit, "cancel"));
  EXPECT_EQ(s.job(), DdeJob{});
  // Starting over also restores the default resolution, not just the empty lists.
  EXPECT_EQ(s.job().resolution, kResolutionHigh);
}

}  // namespace
}  // namespace brivon::dde
