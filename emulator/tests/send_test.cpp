// Send jobs and the send folder: the job messages byte by byte, a job from creation through the
// fax lines to its outcome on the manual clock, what each number pattern does, priorities,
// rights, owner filters, jobs that are never submitted, and what a restart keeps.
#include <filesystem>

#include "client_test_support.h"

namespace brivon::emulator::testing {
namespace {

// Rights as bits for add_user. An account created with 0 can log on but not schedule.
constexpr u32 kSchedule = 0x1, kCancel = 0x2, kPriority = 0x200;

class SendTest : public ClientTest {};

TEST_F(SendTest, AJobGoesThroughTheLineStatesToDone) {
  const std::string name = upload(admin, text_pages(2));
  ASSERT_FALSE(name.empty());
  // Golden FB_CREATE_JOB: length 22 (16 00), id 19 (13 00), status, session, +8 user, +12 reply,
  // +14 origin flags 0x2000 (print path), length copy.
  Bytes create = {0x16, 0x00, 0x13, 0x00, 0x00, 0x00, u8(admin.session), u8(admin.session >> 8),
                  0x01, 0x00, 0x00, 0x00 /*user 1*/, 0x00, 0x00 /*job id*/, 0x00, 0x20 /*origin*/,
                  0x00, 0x00, 0x00, 0x00, 0x16, 0x00};
  ASSERT_EQ(admin.send(create), 0u);
  const u16 job = rd16(create, 12);
  ASSERT_NE(job, 0);
  ASSERT_EQ(add_destination(admin, job, "555-0142"), 0u);
  ASSERT_EQ(add_file(admin, job, name, 2, "Report"), 0u);
  ASSERT_EQ(set_job(admin, job, 0, "2"), 0u);
  ASSERT_EQ(submit_job(admin, job), 0u);

  struct Step {
    unsigned after;  // seconds since the submit
    u16 state, page;
  };
  // Dialing 4 s, negotiating 3 s, 8 s per page, hanging up 1 s.
  const Step steps[] = {{0, 7, 0}, {4, 5, 0}, {7, 8, 1}, {15, 8, 2}, {23, 2, 2}, {24, 0, 0}};
  unsigned at = 0;
  for (const auto& s : steps) {
    // The table counts from the submit while advance() moves on from the present, so the
    // difference is passed: 0, 4, 3, 8, 8, 1.
    advance(s.after - at);
    at = s.after;
    SCOPED_TRACE(s.after);
    const Bytes st = device_status(admin, 1);
    ASSERT_EQ(rd16(st, 4), 0u);
    EXPECT_EQ(rd16(st, 14), s.state);
    EXPECT_EQ(rd16(st, 30), s.page);
    // The details of the call are compared only while dialing (7) and sending (8); for the other
    // states this test requires nothing of them.
    if (s.state == 7 || s.state == 8) {
      EXPECT_EQ(rd32(st, 8), 1u) << "owner";
      EXPECT_EQ(str_at(st, 112, 104), "555-0142");
      EXPECT_EQ(str_at(st, 236, 20), "Ann");
      EXPECT_EQ(rd16(st, 320), job);
      EXPECT_EQ(rd16(st, 322), 2u) << "total pages";
      EXPECT_EQ(rd16(st, 328), 0u) << "destination";
    }
    if (s.state == 8) {
      EXPECT_EQ(str_at(st, 32, 80), name);
      // File name and title share the 80 bytes from 32 to 112, with a zero between them. A name of
      // 30 characters puts the title at 63 and leaves it 49 bytes.
      const size_t title = 32 + name.size() + 1;
      EXPECT_EQ(str_at(st, title, 80 - name.size() - 1), "~Report");
    }
  }
  EXPECT_EQ(rd16(device_status(admin, 2), 14), 0u) << "the second line stayed idle";
  EXPECT_EQ(rd16(device_status(admin, 3), 4), 2u) << "no third line";

  const Bytes ev = read_send_event(admin, job, 0);
  ASSERT_EQ(rd16(ev, 4), 0u);
  // The destination's record is embedded in the event from +20 on, so its own offsets 22 and 106
  // are added to that.
  EXPECT_EQ(str_at(ev, 20 + 22, 20), "Ann");
  EXPECT_EQ(str_at(ev, 20 + 106, 32), "555-0142");
  EXPECT_EQ(str_at(ev, 314, 130), "555-0142") << "dialled";
  EXPECT_EQ(rd32(ev, 444), kClockStart) << "scheduled: the submit";
  // The second spent hanging up, from 23 to 24, is not part of the call. The connect time below is
  // 3 + 2 * 8 = 19, without the dialing.
  EXPECT_EQ(rd32(ev, 448), kClockStart + 23) << "finished when it hung up";
  EXPECT_EQ(rd16(ev, 452), 1u) << "Done";
  EXPECT_EQ(rd16(ev, 456), 2u) << "pages";
  EXPECT_EQ(rd32(ev, 460), 19u) << "connect time: negotiation and two pages";
}

TEST_F(SendTest, FolderRecordsByteByByte) {
  // An hour ahead, so the job stays pending and its records do not change while they are read.
  const u16 job = schedule(admin, {.numbers = {"555-0142", "555-0173"}, .at = kClockStart + 3600, .priority = "3",
                                   .cover = "STANDARD@"});
  ASSERT_NE(job, 0);
  // Golden FB_OPEN_SEND_FOLDER: 24 bytes (18 00), id 25 (19 00), +8 filter 0.
  Bytes open = {0x18, 0x00, 0x19, 0x00, 0x00, 0x00, u8(admin.session), u8(admin.session >> 8)};
  open.resize(22, 0);
  open.insert(open.end(), {0x18, 0x00});
  ASSERT_EQ(admin.send(open), 0u);
  const u16 h = rd16(open, 12);
  EXPECT_EQ(rd16(open, 14), 1u) << "one job";

  Bytes env = admin.record(34, 27);  // FB_READ_ENVELOPE by position 0
  le16(env, 12, h);
  // 1 at +14 selects by the position at +16, which is left 0 here. The next request puts 0 there
  // and so selects by job id.
  le16(env, 14, 1);
  ASSERT_EQ(admin.send(env), 0u);
  EXPECT_EQ(rd32(env, 8), 1u) << "owner";
  EXPECT_EQ(rd16(env, 18), job);
  EXPECT_EQ(rd16(env, 22), 2u) << "destinations";
  EXPECT_EQ(rd16(env, 24), 1u) << "files";
  EXPECT_EQ(rd16(env, 26), 0u) << "flags";

  Bytes rj = admin.record(438, 28);  // FB_READ_JOB by id
  le16(rj, 12, h);
  le16(rj, 14, 0);
  le16(rj, 16, job);
  ASSERT_EQ(admin.send(rj), 0u);
  EXPECT_EQ(rd16(rj, 18), job);
  EXPECT_EQ(rd32(rj, 20), kClockStart + 3600u);
  EXPECT_EQ(str_at(rj, 24, 10), "3");
  EXPECT_EQ(str_at(rj, 34, 80), "STANDARD@");
  EXPECT_EQ(str_at(rj, 114, 160), "\\\\WS1");
  EXPECT_EQ(str_at(rj, 274, 40), "Subject");
  EXPECT_EQ(str_at(rj, 314, 40), "Sender");
  EXPECT_EQ(rd16(rj, 422), 2u);
  EXPECT_EQ(rd16(rj, 424), 1u);

  Bytes rf = admin.record(206, 30);  // FB_READ_SEND_FILE: fields of FB_ADD_FILE four bytes on
  le16(rf, 12, h);
  le16(rf, 14, job);
  ASSERT_EQ(admin.send(rf), 0u);
  EXPECT_EQ(rd16(rf, 18), 2u) << "text";
  const std::string name = str_at(rf, 20, 80);
  EXPECT_TRUE(name.starts_with("C:\\BRIVON\\DATA\\QUEUE\\U")) << name;
  EXPECT_EQ(str_at(rf, 20 + name.size() + 1, 80 - name.size() - 1), "~Letter");
  EXPECT_EQ(str_at(rf, 100, 80), "cour12.fnt");
  EXPECT_EQ(rd16(rf, 196), 1u) << "pages of the file";
  // The record is sent again as it came back, with only the file index changed. The job has one
  // file, so index 1 is already past the end.
  le16(rf, 16, 1);
  EXPECT_EQ(admin.send(rf), 2u) << "file index past the last";

  // Index 1 is the second of the two destinations, and index 2 below is refused.
  Bytes ev = read_send_event(admin, job, 1);
  EXPECT_EQ(rd16(ev, 452), 0u) << "pending";
  EXPECT_EQ(rd32(ev, 444), kClockStart + 3600u);
  EXPECT_EQ(str_at(ev, 314, 130), "") << "not dialled yet";
  EXPECT_EQ(rd16(read_send_event(admin, job, 2), 4), 2u);
  close_folder(admin, true, h);
}

// A number and what a call to it must leave in the send event. The connect time is in seconds and
// starts with the negotiation, so it is 0 when nobody answers.
struct Outcome {
  const char* name;
  const char* number;
  int pages;  // of the document
  u16 status;
  u16 pages_sent;
  u32 connect;
};

TEST_F(SendTest, TheNumberDecidesTheOutcome) {
  // One page gives 3 + 8 = 11 seconds. The line error comes after the negotiation, hence 3 seconds
  // and no page. The disconnect loses two of three pages and so also ends at 11. A number without
  // digits fails without a connection.
  const Outcome cases[] = {
      {"done", "555-0142", 1, 1, 1, 11},
      {"busy", "555-0000", 1, 9, 0, 0},
      {"no_answer", "555-9999", 1, 34, 0, 0},
      {"line_error", "(555) 1111", 1, 3, 0, 3},
      {"disconnect_after_page", "555-8888", 3, 18, 1, 11},
      {"no_digits", "ask Bob", 1, 25, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const u16 job = schedule(admin, {.numbers = {c.number}, .document = text_pages(c.pages)});
    ASSERT_NE(job, 0);
    // Long enough for the slowest case, so a line is free again before the next job starts.
    advance(120);
    const Bytes ev = read_send_event(admin, job, 0);
    EXPECT_EQ(rd16(ev, 452), c.status);
    EXPECT_EQ(rd16(ev, 456), c.pages_sent);
    EXPECT_EQ(rd32(ev, 460), c.connect);
  }
}

TEST_F(SendTest, AMissingOrUnreadableFileIsAFileError) {
  const std::string name = upload(admin, text_pages(1));
  const u16 job = create_job(admin);
  ASSERT_EQ(add_destination(admin, job, "555-0142"), 0u);
  ASSERT_EQ(add_file(admin, job, name, 2), 0u);
  // Due a minute later, which leaves time to remove the file after the submit. It has to exist
  // when it is added, since add_file refuses a missing one.
  ASSERT_EQ(set_job(admin, job, kClockStart + 60, "1"), 0u);
  ASSERT_EQ(submit_job(admin, job), 0u);
  // The name is a Windows path as clients see it. What follows the last backslash is the file's
  // name in the server's own folder.
  std::filesystem::remove(server->file_area() + "/DATA/QUEUE/" + name.substr(name.rfind('\\') + 1));
  // A TIFF that is not one.
  const u16 bad = schedule(admin, {.numbers = {"555-0142"}, .document = Bytes{'I', 'I', 42, 0, 9, 9, 9, 9}, .type = 3});
  ASSERT_NE(bad, 0);
  advance(120);
  EXPECT_EQ(rd16(read_send_event(admin, job, 0), 452), 8u);
  EXPECT_EQ(rd16(read_send_event(admin, bad, 0), 452), 8u);
}

TEST_F(SendTest, DueDestinationsGoByPriorityThenTime) {
  // With one line the calls go strictly one after another, so the finishing times show the order
  // in which they were picked.
  devices = 1;
  restart();
  admin = connect("admin", kAdminPassword);
  const u16 first = schedule(admin, {.numbers = {"555-0101"}});  // takes the only line
  // The three waiting jobs are submitted from the lowest priority to the highest, the reverse of
  // the expected order, so the order of submission cannot make the test pass.
  const u16 low = schedule(admin, {.numbers = {"555-0102"}, .priority = "0"});
  const u16 normal = schedule(admin, {.numbers = {"555-0103"}, .priority = "1"});
  const u16 urgent = schedule(admin, {.numbers = {"555-0104"}, .priority = "3"});
  const u16 later = schedule(admin, {.numbers = {"555-0105"}, .at = kClockStart + 3600, .priority = "3"});
  advance(600);
  auto finished = [&](u16 job) { return rd32(read_send_event(admin, job, 0), 448); };
  EXPECT_LT(finished(first), finished(urgent));
  EXPECT_LT(finished(urgent), finished(normal));
  EXPECT_LT(finished(normal), finished(low));
  EXPECT_EQ(rd16(read_send_event(admin, later, 0), 452), 0u) << "not due yet";
  advance(3600);
  EXPECT_EQ(rd16(read_send_event(admin, later, 0), 452), 1u);
  // The clock jumped from 600 to 4200 seconds, yet the call has the times it would have had second
  // by second: due at 3600, then 4 + 3 + 8 = 15.
  EXPECT_EQ(finished(later), kClockStart + 3600 + 15u) << "dialing, negotiation and a page";
}

TEST_F(SendTest, WhatTheJobMessagesRefuse) {
  add_user("jsmith", kSchedule);
  add_user("nosched", 0);
  Client jsmith = connect("jsmith");
  Client nosched = connect("nosched");
  u16 status = 0;
  create_job(nosched, &status);
  EXPECT_EQ(status, 5u) << "needs Schedule Events";
  // User 1 is the administrator, while the session belongs to jsmith.
  create_job(jsmith, &status, 1);
  EXPECT_EQ(status, 5u) << "a job for another user";
  const u16 job = create_job(jsmith, &status);
  ASSERT_EQ(status, 0u);

  const std::string mine = upload(jsmith, text_pages(1));
  const std::string admins = upload(admin, text_pages(1));
  EXPECT_EQ(add_file(jsmith, job, admins, 2), 5u) << "another user's upload";
  EXPECT_EQ(add_file(jsmith, job, "C:\\BRIVON\\DATA\\QUEUE\\NONE.DAT", 2), 2u);
  // A path outside the upload folder is refused with 5, unlike the missing upload above, which
  // gives 2.
  EXPECT_EQ(add_file(jsmith, job, "C:\\BRIVON\\PHONE\\_000.PER", 2), 5u);
  EXPECT_EQ(add_file(jsmith, job, mine, 999), 8u) << "unknown document type";
  EXPECT_EQ(add_file(jsmith, job, mine, 2), 0u);
  // A job still being built is unknown to other sessions, so even the administrator gets 2 and not
  // 5.
  EXPECT_EQ(add_file(admin, job, mine, 2), 2u) << "a job being built elsewhere";

  EXPECT_EQ(set_job(jsmith, job, 0, "2"), 5u) << "High needs Schedule w/Priority";
  EXPECT_EQ(set_job(jsmith, job, 0, "9"), 8u);
  EXPECT_EQ(set_job(jsmith, job, 0, "1"), 0u);
  // A refused submit leaves the job as it was: a destination is added next, and the same job then
  // goes through.
  EXPECT_EQ(submit_job(jsmith, job), 15u) << "no destination";
  ASSERT_EQ(add_destination(jsmith, job, "555-0142"), 0u);
  // Written out by hand so that the request can name user 1 as the owner of jsmith's job.
  Bytes other = jsmith.record(24, 24);
  le32(other, 8, 1);
  le16(other, 12, job);
  EXPECT_EQ(jsmith.send(other), 5u) << "submitted by a user not its owner";
  EXPECT_EQ(submit_job(jsmith, job), 0u);
  EXPECT_EQ(submit_job(jsmith, job), 2u) << "no longer being built";
  Bytes discard = jsmith.record(22, 23);
  le16(discard, 12, job);
  EXPECT_EQ(jsmith.send(discard), 8u) << "a submitted job is not discarded";

  add_user("boss", kSchedule | kPriority);
  Client boss = connect("boss");
  EXPECT_NE(schedule(boss, {.numbers = {"555-0142"}, .priority = "3"}), 0);
}

TEST_F(SendTest, JobsNeverSubmittedEndWithTheirSessionOrConnection) {
  // A second connection of the administrator, so that it can be closed while the fixture's own
  // client stays.
  Client c = connect("admin", kAdminPassword);
  const std::string name = upload(c, text_pages(1));
  const u16 by_session = create_job(c);
  ASSERT_EQ(add_file(c, by_session, name, 2), 0u);
  Bytes close = c.record(20, 2);
  ASSERT_EQ(c.send(close), 0u);
  // The new session is on the same connection as the old one. The job must be gone all the same,
  // because it belonged to the session.
  c.session = open_session(*c.fb);
  EXPECT_EQ(submit_job(c, by_session), 2u);
  EXPECT_FALSE(std::filesystem::exists(server->file_area() + "/DATA/QUEUE/" + name.substr(name.rfind('\\') + 1)))
      << "the discarded job's upload went with it";

  const u16 by_connection = create_job(c);
  ASSERT_NE(by_connection, 0);
  ASSERT_EQ(add_destination(c, by_connection, "555-0142"), 0u);
  c = {};
  // The server notices a closed connection in its own time. Waiting until only the two channels of
  // the fixture's client remain makes sure the job has been cleared up before the folder is
  // counted.
  ASSERT_TRUE(server->wait_for_connections(2));
  // Set to 9 so that a call that leaves the count alone is not mistaken for an empty folder.
  u16 count = 9;
  const u16 h = open_folder(admin, true, 0, &count);
  EXPECT_EQ(count, 0u);
  close_folder(admin, true, h);
  EXPECT_EQ(submit_job(admin, by_connection), 2u);
}

TEST_F(SendTest, OwnersSeeTheirJobsAndNeedTheRightToCancel) {
  const u32 jsmith_id = add_user("jsmith", kSchedule | kCancel);
  const u32 kdavis_id = add_user("kdavis", kSchedule);
  Client jsmith = connect("jsmith");
  Client kdavis = connect("kdavis");
  const u16 mine = schedule(jsmith, {.numbers = {"555-0142", "555-0173"}, .at = kClockStart + 3600});
  const u16 theirs = schedule(kdavis, {.numbers = {"555-0142"}, .at = kClockStart + 3600});
  ASSERT_NE(mine, 0);
  ASSERT_NE(theirs, 0);

  u16 count = 0, status = 0;
  u16 h = open_folder(jsmith, true, 0, &count);
  EXPECT_EQ(count, 1u) << "filter 0 still shows a user only their own jobs";
  Bytes env = jsmith.record(34, 27);
  le16(env, 12, h);
  // +14 stays 0, so the request selects by the job id at +16. The same record is sent again below
  // with one field changed each time.
  le16(env, 16, theirs);
  EXPECT_EQ(jsmith.send(env), 5u) << "another user's job by id is refused, not hidden";
  le16(env, 16, 999);
  EXPECT_EQ(jsmith.send(env), 2u) << "no such job";
  le16(env, 16, mine);
  EXPECT_EQ(jsmith.send(env), 0u);
  // The filter at +8 asks for jobs of kdavis while the id is one of jsmith's own. The two exclude
  // each other, so nothing is found.
  le32(env, 8, kdavis_id);
  EXPECT_EQ(jsmith.send(env), 2u) << "the request's filter narrows";
  open_folder(jsmith, true, kdavis_id, &count, &status);
  EXPECT_EQ(status, 5u);
  close_folder(admin, true, open_folder(admin, true, 0, &count));
  EXPECT_EQ(count, 2u);
  close_folder(admin, true, open_folder(admin, true, jsmith_id, &count));
  EXPECT_EQ(count, 1u);

  auto cancel = [](const Client& c, u16 handle, u16 job, u16 scope, u16 dest) {
    Bytes r = c.record(30, 31);  // FB_CANCEL_SEND_EVENT: +12 handle, +14 job, +16 scope, +18 destination
    le16(r, 12, handle);
    le16(r, 14, job);
    le16(r, 16, scope);
    le16(r, 18, dest);
    return c.send(r);
  };
  EXPECT_EQ(cancel(jsmith, h, theirs, 0, 0), 5u);
  EXPECT_EQ(cancel(jsmith, h, 999, 0, 0), 2u);
  const u16 kh = open_folder(kdavis, true, 0);
  EXPECT_EQ(cancel(kdavis, kh, theirs, 0, 0), 5u) << "needs Cancel Pending Faxes";
  // Scope 0 cancels the single destination given last, here the second one. Scope 1 below takes
  // the whole job and is not refused because one of its destinations was cancelled earlier.
  EXPECT_EQ(cancel(jsmith, h, mine, 0, 1), 0u);
  EXPECT_EQ(cancel(jsmith, h, mine, 0, 1), 14u) << "no longer pending";
  EXPECT_EQ(rd16(read_send_event(jsmith, mine, 1), 452), 2u);
  EXPECT_EQ(rd16(read_send_event(jsmith, mine, 0), 452), 0u);
  EXPECT_EQ(cancel(jsmith, h, mine, 1, 0), 0u) << "the whole job";
  EXPECT_EQ(rd16(read_send_event(jsmith, mine, 0), 452), 2u);

  // FB_DELETE_JOBS: record, then the block 2n + 4, ids, 2n + 4; all or nothing.
  auto delete_jobs = [](const Client& c, u16 handle, std::vector<u16> ids) {
    Bytes r = c.record(28, 53);
    le16(r, 12, handle);
    le16(r, 14, u16(ids.size()));
    Bytes block(2 * ids.size() + 4);
    le16(block, 0, u16(block.size()));
    for (size_t i = 0; i < ids.size(); ++i) le16(block, 2 + 2 * i, ids[i]);
    le16(block, block.size() - 2, u16(block.size()));
    // All of the request, record and block, goes out before the reply is read. 140 marks a failed
    // transfer and matches no status expected below.
    if (!c.fb->write_all(r) || !c.fb->write_all(block) || !c.fb->read_all(r)) return u16(140);
    return rd16(r, 4);
  };
  EXPECT_EQ(delete_jobs(jsmith, h, {mine, theirs}), 5u);
  EXPECT_EQ(rd16(read_send_event(jsmith, mine, 0), 4), 0u) << "nothing was deleted";
  // An unknown id is passed over, whereas a job of another user refuses the whole request. The
  // read that follows gives 2 because the job itself is gone.
  EXPECT_EQ(delete_jobs(jsmith, h, {mine, 999}), 0u) << "ids already gone are no refusal";
  EXPECT_EQ(rd16(read_send_event(jsmith, mine, 0), 4), 2u);
  close_folder(jsmith, true, h);
}

TEST_F(SendTest, DeletingAJobOnTheLineFreesTheLine) {
  const u16 job = schedule(admin, {.numbers = {"555-0142"}});
  // Dialing ends at 4 seconds, so at 5 the line is negotiating, which is state 5.
  advance(5);
  ASSERT_EQ(rd16(device_status(admin, 1), 14), 5u);
  const u16 h = open_folder(admin, true, 0);
  Bytes r = admin.record(28, 53);
  le16(r, 12, h);
  le16(r, 14, 1);
  ASSERT_TRUE(admin.fb->write_all(r));
  // The block for one id: 2 * 1 + 4 = 6 bytes, with the length at both ends and the low byte of
  // the id first.
  ASSERT_TRUE(admin.fb->write_all(Bytes{6, 0, u8(job), u8(job >> 8), 6, 0}));
  ASSERT_TRUE(admin.fb->read_all(r));
  EXPECT_EQ(rd16(r, 4), 0u);
  // The line is idle without the clock moving, unlike a cancelled fax, which takes another second
  // to hang up.
  EXPECT_EQ(rd16(device_status(admin, 1), 14), 0u);
  // Runs past the time at which the deleted call would have ended, to show that nothing of it
  // comes back on the line.
  advance(60);
  EXPECT_EQ(rd16(device_status(admin, 1), 14), 0u);
}

TEST_F(SendTest, CancellingTheFaxOnTheLine) {
  const u16 job = schedule(admin, {.numbers = {"555-0142"}, .document = text_pages(3)});
  // Page 1 ends at 7 + 8 = 15 seconds, so 17 is two seconds into page 2.
  advance(7 + 8 + 2);  // on page 2
  const u16 h = open_folder(admin, true, 0);
  Bytes r = admin.record(30, 31);
  le16(r, 12, h);
  // Scope and destination stay 0, which means the first destination of this job, the one now on
  // the line.
  le16(r, 14, job);
  ASSERT_EQ(admin.send(r), 0u);
  EXPECT_EQ(rd16(device_status(admin, 1), 14), 9u) << "Canceling";
  advance(1);
  EXPECT_EQ(rd16(device_status(admin, 1), 14), 0u);
  const Bytes ev = read_send_event(admin, job, 0);
  EXPECT_EQ(rd16(ev, 452), 2u);
  EXPECT_EQ(rd16(ev, 456), 1u) << "the page that went through";
  // Connected from 4 seconds, when dialing ended, to the cancel at 17, which makes 13. The
  // unfinished second page counts as time but not as a page.
  EXPECT_EQ(rd32(ev, 460), 13u);
}

TEST_F(SendTest, JobsSurviveARestartAndWaitingOnesAreStillSent) {
  const u16 done = schedule(admin, {.numbers = {"555-0142"}});
  const u16 waiting = schedule(admin, {.numbers = {"555-0173"}, .at = kClockStart + 600});
  advance(60);
  admin = {};
  // The new server starts at the time the old one had reached. The 600 seconds below then lead to
  // 660, enough for a call due at 600 that takes 16 seconds.
  manual_clock = kClockStart + 60;
  restart();
  admin = connect("admin", kAdminPassword);
  Bytes ev = read_send_event(admin, done, 0);
  EXPECT_EQ(rd16(ev, 452), 1u);
  // The outcome is read from what was stored: the call ended 15 seconds after the start, before
  // the restart.
  EXPECT_EQ(rd32(ev, 448), kClockStart + 15u);
  EXPECT_EQ(rd16(read_send_event(admin, waiting, 0), 452), 0u);
  advance(600);
  EXPECT_EQ(rd16(read_send_event(admin, waiting, 0), 452), 1u);
  const u16 next = schedule(admin, {.numbers = {"555-0188"}});
  EXPECT_GT(next, waiting) << "ids go on after the newest job";
}

TEST_F(SendTest, AnEnvelopeOfTenThousandDestinationsListsWhole) {
  const std::string name = upload(admin, text_pages(1));
  const u16 job = create_job(admin);
  // The numbers run from 555-1000 to 555-10999, so each destination can be told by its index: 5000
  // has 555-6000.
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(add_destination(admin, job, "555-" + std::to_string(1000 + i)), 0u);
  ASSERT_EQ(add_file(admin, job, name, 2), 0u);
  // A day ahead, so that no destination is dialled during the test.
  ASSERT_EQ(set_job(admin, job, kClockStart + 86400, "1"), 0u);
  ASSERT_EQ(submit_job(admin, job), 0u);
  const u16 h = open_folder(admin, true, 0);
  Bytes env = admin.record(34, 27);
  le16(env, 12, h);
  le16(env, 14, 1);
  ASSERT_EQ(admin.send(env), 0u);
  ASSERT_EQ(rd16(env, 22), 10000u);
  Bytes ev = admin.record(558, 29);
  le16(ev, 12, h);
  le16(ev, 14, job);
  for (u16 d : {u16(0), u16(5000), u16(9999)}) {
    le16(ev, 16, d);
    // The record is reused, so the status of the previous reply is cleared before it goes out
    // again as a request.
    le16(ev, 4, 0);
    ASSERT_EQ(admin.send(ev), 0u);
    EXPECT_EQ(str_at(ev, 20 + 106, 32), "555-" + std::to_string(1000 + d));
  }
  // Indexes run from 0 to 9999, so 10000 is the first one past the end.
  le16(ev, 16, 10000);
  EXPECT_EQ(admin.send(ev), 2u);
}

}  // namespace
}  // namespace brivon::emulator::testing
