// The folder access patterns against a scripted server: what is read in which order, what is
// skipped, and that the folder is closed on every path once it was opened. The listings are the
// folder service's (folder_service_test.cpp).
#include <gtest/gtest.h>

#include "brivon/events/codes.h"
#include "brivon/events/folders.h"
#include "golden.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::events {
namespace {

using link::FB_CANCEL_SEND_EVENT;
using link::FB_CLOSE_RECEIVE_FOLDER;
using link::FB_CLOSE_SEND_FOLDER;
using link::FB_DELETE_JOBS;
using link::FB_DELETE_RECEIVE_EVENTS;
using link::FB_OPEN_RECEIVE_FOLDER;
using link::FB_OPEN_SEND_FOLDER;
using link::FB_READ_ENVELOPE;
using link::FB_READ_JOB;
using link::FB_READ_RECEIVE_EVENT;
using link::FB_READ_SEND_EVENT;
using link::FB_READ_SEND_FILE;
using link::FB_SET_RECEIVE_EVENT;
using testing::chars;
using testing::Patch;
using Ids = std::vector<u32>;

// Offset 12 takes the folder handle and 14 the entry count, low byte first. Only the count gets
// its high byte, so a handle above 255 would be cut short.
std::vector<Patch> folder(u16 handle, u16 count) {
  return {{12, {u8(handle), 0x00}}, {14, {u8(count), u8(count >> 8)}}};
}
std::vector<Patch> envelope(u16 job, u16 destinations) {
  return {{18, {u8(job), 0x00}}, {22, {u8(destinations), 0x00}}};
}
// Offset 452 is the event status; the cancel test takes 0 as pending and 1 as finished.
std::vector<Patch> send_event(u16 status) { return {{452, {u8(status), 0x00}}}; }

// Googletest builds a new fixture for each test, so indexes into seen() start at 0 in each, and
// run on across the calls within one test.
class Folders : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(w.fb.problems().empty()) << w.fb.problems().front();
    EXPECT_EQ(w.fb.unanswered(), 0u);
  }
  // The meaning of offset 16 depends on the request: the job id when an envelope is read by id,
  // the file index when a send file is read.
  u16 key_of(size_t request) const { return get_u16le(w.fb.seen()[request].record, 16); }

  testing::ScriptedLink w;
};

TEST_F(Folders, OneSendEventForARow) {
  w.fb.answer(FB_OPEN_SEND_FOLDER)
      .answer(FB_READ_ENVELOPE, envelope(0x10, 2))
      .answer(FB_READ_SEND_EVENT, send_event(0))
      .answer(FB_CLOSE_SEND_FOLDER);
  auto row = read_send_event(w.link, 0x10, 1, true);
  ASSERT_TRUE(row);
  ASSERT_TRUE(row->envelope);
  EXPECT_EQ(row->envelope->destinations, 2);
  EXPECT_EQ(get_u32le(w.fb.seen()[0].record, 8), 0u);  // filter 0
  EXPECT_EQ(get_u16le(w.fb.seen()[1].record, 14), kEnvelopeById);
  EXPECT_EQ(key_of(1), 0x10);
}

TEST_F(Folders, AFailedReadStopsAndClosesTheFolder) {
  w.fb.answer(FB_OPEN_SEND_FOLDER).refuse(FB_READ_ENVELOPE, 3).answer(FB_CLOSE_SEND_FOLDER);
  EXPECT_EQ(read_send_event(w.link, 0x10, 1, true).error().code, 3);
  // The exact list shows that the event read is not tried once the envelope is refused.
  EXPECT_EQ(w.fb.ids(), (Ids{FB_OPEN_SEND_FOLDER, FB_READ_ENVELOPE, FB_CLOSE_SEND_FOLDER}));

  w.fb.answer(FB_OPEN_RECEIVE_FOLDER).refuse(FB_READ_RECEIVE_EVENT, 3).answer(FB_CLOSE_RECEIVE_FOLDER);
  EXPECT_EQ(read_receive_event(w.link, 0x0456).error().code, 3);
  EXPECT_EQ(w.fb.ids().back(), FB_CLOSE_RECEIVE_FOLDER);
  // Requests 0 to 2 belong to the send folder above and 3 is the open, so 4 is the refused read.
  // Offset 252 holds its mode.
  EXPECT_EQ(w.fb.seen()[4].record[252], kReceiveById);

}

TEST_F(Folders, WholeJobReadsFilesThenDestinations) {
  // The job reply announces two destinations (422) and two files (424). The first file is refused,
  // yet reading goes on, so one file and two destinations remain.
  w.fb.answer(FB_OPEN_SEND_FOLDER)
      .answer(FB_READ_JOB, {{18, {0x10, 0x00}}, {422, {0x02, 0x00}}, {424, {0x02, 0x00}}})
      .refuse(FB_READ_SEND_FILE, 3)
      .answer(FB_READ_SEND_FILE, {{20, chars("Q2.TIF")}})
      .answer(FB_READ_SEND_EVENT)
      .answer(FB_READ_SEND_EVENT)
      .answer(FB_CLOSE_SEND_FOLDER);
  auto job = read_whole_job(w.link, ReadBy::Id, 0x10);
  ASSERT_TRUE(job);
  ASSERT_EQ(job->files.size(), 1u);
  EXPECT_EQ(job->files[0].title, "Q2.TIF");
  EXPECT_EQ(job->destinations.size(), 2u);
  EXPECT_EQ(get_u16le(w.fb.seen()[1].record, 14), kEnvelopeById);
  EXPECT_EQ(key_of(3), 1);  // second file index

  // Unlike a refused file, a refused job read fails the whole call: without the job there are no
  // counts to read by.
  w.fb.answer(FB_OPEN_SEND_FOLDER).refuse(FB_READ_JOB, 3).answer(FB_CLOSE_SEND_FOLDER);
  EXPECT_EQ(read_whole_job(w.link, ReadBy::Position, 0).error().code, 3);
  EXPECT_EQ(w.fb.ids().back(), FB_CLOSE_SEND_FOLDER);
}

// A file or destination the server refuses is left out; a connection that breaks off is not that.
TEST(WholeJob, ABrokenConnectionEndsIt) {
  testing::ScriptedLink w;
  // One file and two destinations are announced, but only one destination is answered. The missing
  // reply must fail the call instead of yielding a job with one destination.
  w.fb.answer(FB_OPEN_SEND_FOLDER)
      .answer(FB_READ_JOB, {{18, {0x10, 0x00}}, {422, {0x02, 0x00}}, {424, {0x01, 0x00}}})
      .answer(FB_READ_SEND_FILE)
      .answer(FB_READ_SEND_EVENT);  // then nothing comes back
  auto job = read_whole_job(w.link, ReadBy::Id, 0x10);
  ASSERT_FALSE(job);
  EXPECT_EQ(job.error().code, 140);
}

TEST_F(Folders, CancelOnlyAPendingEvent) {
  w.fb.answer(FB_OPEN_SEND_FOLDER).answer(FB_READ_SEND_EVENT, send_event(0)).answer(FB_CANCEL_SEND_EVENT)
      .answer(FB_CLOSE_SEND_FOLDER);
  int asked = 0;
  // The callback is consulted after the status read and before the cancel request. Counting its
  // calls lets the checks below tell whether it ran.
  auto done = cancel_send_event(w.link, 0x10, 1, [&] { return ++asked > 0; });
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, CancelOutcome::Canceled);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(get_u16le(w.fb.seen()[2].record, 18), 1);  // destination index

  w.fb.answer(FB_OPEN_SEND_FOLDER).answer(FB_READ_SEND_EVENT, send_event(1)).answer(FB_CLOSE_SEND_FOLDER);
  EXPECT_EQ(*cancel_send_event(w.link, 0x10, 1, [&] { return ++asked > 0; }), CancelOutcome::NotPending);
  EXPECT_EQ(asked, 1);  // a finished event is left alone without asking

  w.fb.answer(FB_OPEN_SEND_FOLDER).answer(FB_READ_SEND_EVENT, send_event(0)).answer(FB_CLOSE_SEND_FOLDER);
  EXPECT_EQ(*cancel_send_event(w.link, 0x10, 1, [] { return false; }), CancelOutcome::Declined);

  w.fb.answer(FB_OPEN_SEND_FOLDER).answer(FB_READ_SEND_EVENT, send_event(0)).refuse(FB_CANCEL_SEND_EVENT, 7)
      .answer(FB_CLOSE_SEND_FOLDER);
  // Without a callback the cancel goes out unasked, and the server's refusal 7 comes back as the
  // call's error, not as an outcome.
  EXPECT_EQ(cancel_send_event(w.link, 0x10, 1).error().code, 7);
  EXPECT_EQ(w.fb.ids().back(), FB_CLOSE_SEND_FOLDER);
}

TEST_F(Folders, NothingIsSentForAnEmptyChoice) {
  EXPECT_TRUE(delete_jobs(w.link, {}));
  EXPECT_TRUE(delete_receive_events(w.link, {}));
  // An empty list succeeds before any folder is opened, so neither channel carries anything.
  EXPECT_TRUE(w.fb.seen().empty());
  EXPECT_TRUE(w.peer.system_channel().written().empty());
}

TEST_F(Folders, DeleteInsideAnOpenFolder) {
  const std::vector<u16> ids = {1, 2, 0x0456};
  w.fb.answer(FB_OPEN_RECEIVE_FOLDER, folder(6, 9)).answer(FB_DELETE_RECEIVE_EVENTS).answer(FB_CLOSE_RECEIVE_FOLDER);
  EXPECT_TRUE(delete_receive_events(w.link, ids));
  EXPECT_EQ(w.fb.ids(), (Ids{FB_OPEN_RECEIVE_FOLDER, FB_DELETE_RECEIVE_EVENTS, FB_CLOSE_RECEIVE_FOLDER}));
  // Three two-byte ids between two length words: 2 + 3 * 2 + 2 = 10.
  EXPECT_EQ(w.fb.seen()[1].block.size(), 10u);

  w.fb.answer(FB_OPEN_SEND_FOLDER).refuse(FB_DELETE_JOBS, 5).answer(FB_CLOSE_SEND_FOLDER);
  EXPECT_EQ(delete_jobs(w.link, ids).error().code, 5);
  EXPECT_EQ(w.fb.ids().back(), FB_CLOSE_SEND_FOLDER);
}

TEST_F(Folders, AChoiceLargerThanOneBlockGoesInSeveralMessages) {
  // One id more than a block holds. The length word counts the whole block: 32765 ids give 2 +
  // 65530 + 2 = 65534, while 32766 would give 65536 and overflow 16 bits.
  std::vector<u16> ids(32766);
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = u16(i + 1);
  w.fb.answer(FB_OPEN_SEND_FOLDER).answer(FB_DELETE_JOBS).answer(FB_DELETE_JOBS).answer(FB_CLOSE_SEND_FOLDER);
  EXPECT_TRUE(delete_jobs(w.link, ids));
  const auto& first = w.fb.seen()[1];
  EXPECT_EQ(get_u16le(first.record, 14), 32765);
  ASSERT_EQ(first.block.size(), 65534u);
  EXPECT_EQ(get_u16le(first.block, 0), 65534);
  EXPECT_EQ(get_u16le(first.block, 65532), 65534);
  const auto& second = w.fb.seen()[2];
  EXPECT_EQ(get_u16le(second.record, 14), 1);
  // The one id left over, 32766 (0x7FFE), in a block of 6 bytes with its length at both ends.
  EXPECT_TRUE(testing::same_bytes(second.block, std::vector<u8>{0x06, 0x00, 0xFE, 0x7F, 0x06, 0x00}));
}

TEST_F(Folders, ViewMarksTheEventKeepingItsOwner) {
  w.fb.answer(FB_OPEN_RECEIVE_FOLDER)
      .answer(FB_READ_RECEIVE_EVENT, {{8, {0x09, 0x00, 0x00, 0x00}}, {250, {0x01, 0x00}}})
      .answer(FB_SET_RECEIVE_EVENT)
      .answer(FB_CLOSE_RECEIVE_FOLDER);
  // The set request stores owner and flags together, so the event is read first to carry owner 9
  // over. Viewed joins the flags already there: 0x0001 | 0x0002 = 0x0003.
  auto change = mark_receive_event(w.link, 0x0456, kReceiveViewed);
  ASSERT_TRUE(change);
  EXPECT_TRUE(change->written);
  EXPECT_EQ(change->event.flags, 0x0003);
  const auto& set = w.fb.seen()[2].record;
  EXPECT_EQ(get_u32le(set, 8), 9u);       // the current owner
  EXPECT_EQ(get_u16le(set, 14), kSetById);
  EXPECT_EQ(get_u16le(set, 16), 0x0456);
  EXPECT_EQ(get_u16le(set, 18), 0x0003);

  w.fb.answer(FB_OPEN_RECEIVE_FOLDER).refuse(FB_READ_RECEIVE_EVENT, 3).answer(FB_CLOSE_RECEIVE_FOLDER);
  EXPECT_EQ(mark_receive_event(w.link, 0x0456, kReceivePrinted).error().code, 3);
  EXPECT_EQ(w.fb.ids().back(), FB_CLOSE_RECEIVE_FOLDER);  // nothing written, folder closed
}

TEST_F(Folders, RouteGivesTheEventANewOwnerAndTellsARefusal) {
  w.fb.answer(FB_OPEN_RECEIVE_FOLDER)
      .answer(FB_READ_RECEIVE_EVENT, {{250, {0x17, 0x00}}})
      .refuse(FB_SET_RECEIVE_EVENT, 6)
      .answer(FB_CLOSE_RECEIVE_FOLDER);
  // Of the flags 0x0017 only 0x0004 survives, and routed (0x0008) is added, giving 0x000C.
  auto change = reown_receive_event(w.link, 0x0456, 12);
  ASSERT_TRUE(change);
  EXPECT_EQ(change->event.owner, 12u);
  EXPECT_EQ(change->event.flags, 0x000C);
  // The outer result covers the read, while written holds the server's answer to the set request.
  // After refusal 6 the event still shows the new owner and flags, so a caller must check written
  // before relying on them.
  ASSERT_FALSE(change->written);
  EXPECT_EQ(change->written.error().code, 6);
  EXPECT_EQ(get_u32le(w.fb.seen()[2].record, 8), 12u);
  EXPECT_EQ(get_u16le(w.fb.seen()[2].record, 18), 0x000C);
}

TEST_F(Folders, SetFlagsInsideAnOpenFolder) {
  w.fb.answer(FB_OPEN_RECEIVE_FOLDER).answer(FB_SET_RECEIVE_EVENT).answer(FB_CLOSE_RECEIVE_FOLDER);
  // Owner and flags both come from the caller, so no read precedes the write.
  EXPECT_TRUE(set_receive_event(w.link, 0x0456, 9, kReceiveRouted));
  EXPECT_EQ(w.fb.ids(), (Ids{FB_OPEN_RECEIVE_FOLDER, FB_SET_RECEIVE_EVENT, FB_CLOSE_RECEIVE_FOLDER}));
}

}  // namespace
}  // namespace brivon::events
