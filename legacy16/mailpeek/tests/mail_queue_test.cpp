/*
 * Checks MailQueue against an in-process server whose clock the tests step by hand. The queue
 * tests submit jobs through the fixture, open a link, call list() and then read rows(). A row
 * index holds just for the current set of rows: expanding, collapsing, removing or listing again
 * shifts it.
 */
#include "brivon/mailpeek/mail_queue.h"

#include <chrono>

#include "queue_fixture.h"

namespace brivon::mailpeek {
namespace {

using namespace std::chrono_literals;

class MailQueueTest : public testing::QueueFixture {};

TEST_F(MailQueueTest, ListsOnlyAtWorkJobsAsCollapsedEnvelopes) {
  send_other_job();
  send_at_work({"acme@555 1234", "Beta Ltd@555 4321"});
  send_at_work({"5556666"}, "One page");
  auto link = queue_link();
  MailQueue q(*link);
  ASSERT_TRUE(q.list());
  // Three jobs were sent: the monitor's is left out, and the job with two destinations takes one
  // row.
  ASSERT_EQ(q.rows().size(), 2u);
  EXPECT_EQ(line_text(q.rows()[0]), "~54\t02-Mar\t11:00p\tPending\tacme\tQuarterly figures");
  EXPECT_EQ(q.rows()[0].flags, kRowEnvelope);
  EXPECT_EQ(line_text(q.rows()[1]), "~52\t02-Mar\t11:00p\tPending\t5556666\tOne page");

  ASSERT_TRUE(q.expand(0));
  // The envelope row keeps standing for "acme", so expanding adds one row, for "Beta Ltd".
  ASSERT_EQ(q.rows().size(), 3u);
  EXPECT_EQ(q.rows()[0].bitmap, kBitmapExpanded);
  EXPECT_EQ(q.rows()[1].bitmap, kBitmapLastDestination);
  EXPECT_EQ(q.rows()[1].recipient, "Beta Ltd");
  EXPECT_FALSE(q.expand(0));  // already expanded
  EXPECT_FALSE(q.expand(2));  // one destination only
  ASSERT_TRUE(q.collapse(0));
  EXPECT_EQ(q.rows().size(), 2u);
  EXPECT_EQ(q.rows()[0].bitmap, kBitmapCollapsed);
}

TEST_F(MailQueueTest, JobsWithOnlyErrorsShowWhenErrorsAreShown) {
  send_at_work({"5550000", "5550000"}, "Busy", true);  // both destinations end "Line busy"
  server_->advance_clock(30s);
  auto link = queue_link();
  MailQueue shown(*link);
  ASSERT_TRUE(shown.list());
  ASSERT_EQ(shown.rows().size(), 1u);
  EXPECT_EQ(status_text(shown.rows()[0].status), "Line Busy");
  // Clearing the error bit alone leaves this job no line to show.
  MailQueue filtered(*link, kDisplayOptions & ~kShowErrors);
  ASSERT_TRUE(filtered.list());
  EXPECT_TRUE(filtered.rows().empty());
  EXPECT_EQ(status_text(35), "Unknown");
}

TEST_F(MailQueueTest, CancelDeleteAndReschedule) {
  send_at_work({"acme@555 1234", "Beta Ltd@555 4321"});
  send_at_work({"5556666"}, "Second");
  auto link = queue_link();
  MailQueue q(*link);
  ASSERT_TRUE(q.list());

  // Cancel the first destination of the envelope only.
  ASSERT_TRUE(q.cancellable(0));
  ASSERT_TRUE(q.cancel(0));
  EXPECT_EQ(q.rows()[0].status, 2);
  EXPECT_FALSE(q.cancellable(0));  // read again: no longer pending
  ASSERT_TRUE(q.expand(0));
  EXPECT_EQ(q.rows()[1].status, 0);  // the other destination waits on
  EXPECT_FALSE(q.deletable(1));

  // Immediate sends the second job at once.
  ASSERT_TRUE(q.reschedule(2, 0));
  server_->advance_clock(5s);
  // Listing again collapses the envelope, so the second job moves from row 2 to row 1.
  ASSERT_TRUE(q.list());
  EXPECT_EQ(q.rows()[1].status, 1);
  EXPECT_FALSE(q.cancellable(1));

  // Removing the envelope row takes both destinations, the pending one included.
  ASSERT_TRUE(q.remove(0));
  ASSERT_EQ(q.rows().size(), 1u);
  // A fresh list shows that the server dropped the job too.
  ASSERT_TRUE(q.list());
  ASSERT_EQ(q.rows().size(), 1u);
  EXPECT_EQ(q.rows()[0].subject, "Second");
}

TEST_F(MailQueueTest, StartNeedsTheServerAndAKnownUser) {
  EXPECT_EQ(open_queue_link(*transport_, "nosuch", testing::local_user()).error(), StartFailure::Unreachable);
  EXPECT_EQ(open_queue_link(*transport_, "faxsrv", "nobody").error(), StartFailure::NotAuthenticated);
  // Seventeen characters; refused with the same error as an unknown user.
  EXPECT_EQ(open_queue_link(*transport_, "faxsrv", "a-name-of-sixteen").error(), StartFailure::NotAuthenticated);
}

}  // namespace
}  // namespace brivon::mailpeek
