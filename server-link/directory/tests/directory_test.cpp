// Every message of an open directory against bytes typed in from the message table, and how an
// open directory closes itself.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "brivon/directory/directory.h"
#include "golden.h"
#include "brivon/link/testing/scripted_link.h"
#include "brivon/link/testing/scripted_peer.h"

namespace brivon::directory {
namespace {

using link::FB_OPEN_DIRECTORY;
using testing::chars;
using testing::record;
using testing::same_bytes;

// Sent just as it stands, so the expected open record holds these same characters.
constexpr const char* kPath = "C:\\FAX\\PDIR\\JSMITH001";

// Opens directories over a scripted link: a test queues the answer for a request id, makes the
// call, then looks at the bytes that were sent. A Directory sends its close when it is destroyed,
// so a test that opens one also queues an answer to FB_CLOSE_DIRECTORY before the object goes out
// of scope.
class OpenDirectoryTest : public ::testing::Test {
 protected:
  // Opens kPath for update; the server answers handle 5, 2 persons, 1 group.
  Directory open() {
    // Each entry is an offset in the reply and the bytes placed there, low byte first: the handle
    // at 174, the person count at 176 and the group count at 178.
    w.fb.answer(FB_OPEN_DIRECTORY, {{174, {0x05, 0x00}}, {176, {0x02, 0x00}}, {178, {0x01, 0x00}}});
    auto dir = Directory::open(w.link, kPath, kOpenUpdate);
    EXPECT_TRUE(dir);
    // The directory is moved out of the result, which leaves an emptied object behind in it. That
    // object must not send a close for the handle.
    return std::move(*dir);
  }
  // The newest request, so it has to be looked at before the next call on the directory.
  const testing::SeenRequest& last() const { return w.fb.seen().back(); }

  testing::ScriptedLink w;
};

TEST_F(OpenDirectoryTest, OpenSendsPathAndModeAndCloseSendsTheHandle) {
  {
    // The inner scope ends the directory's life in the middle of the test, so that the close can
    // be checked after it.
    Directory dir = open();
    EXPECT_EQ(dir.handle(), 5);
    EXPECT_EQ(dir.person_count(), 2);
    EXPECT_EQ(dir.group_count(), 1);
    EXPECT_TRUE(same_bytes(last().record, record(190, {
                                                {0, {0xBE, 0x00}},    // length 190
                                                {2, {0x06, 0x00}},    // FB_OPEN_DIRECTORY
                                                {12, chars(kPath)},   // path without extension
                                                {172, {0x01, 0x00}},  // mode 1: update
                                                {188, {0xBE, 0x00}},  // length copy
                                            })));
    // Queued before the brace, because the destructor sends the close there and needs its answer.
    w.fb.answer(link::FB_CLOSE_DIRECTORY);
  }
  // Exactly one open and one close. A second close, for instance from the object that open() moved
  // from, would make this three.
  ASSERT_EQ(w.fb.seen().size(), 2u);
  EXPECT_TRUE(same_bytes(last().record, record(22, {
                                              {0, {0x16, 0x00}},   // length 22
                                              {2, {0x07, 0x00}},   // FB_CLOSE_DIRECTORY
                                              {12, {0x05, 0x00}},  // handle
                                              {20, {0x16, 0x00}},  // length copy
                                          })));
  EXPECT_TRUE(w.fb.problems().empty());
}

// A refused open gives no handle, so there is nothing to close. The server's status arrives
// unchanged as the error code.
TEST_F(OpenDirectoryTest, RefusedOpenIsTheStatusAndSendsNoClose) {
  w.fb.refuse(FB_OPEN_DIRECTORY, 33);
  auto dir = Directory::open(w.link, kPath, kOpenReadOnly);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().code, 33);
  // Compares the whole list of request ids, so a close sent by mistake would show up as a second
  // entry.
  EXPECT_EQ(w.fb.ids(), (std::vector<u32>{FB_OPEN_DIRECTORY}));
}

TEST_F(OpenDirectoryTest, PathLongerThanItsFieldIsNotSent) {
  // The path starts at offset 12 and the mode follows at 172, so the field has at most 160 bytes.
  // A text of 160 characters leaves no room for its closing NUL.
  auto dir = Directory::open(w.link, std::string(160, 'p'), kOpenReadOnly);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().code, kErrPathTooLong);
  // The length is checked on this side, so not even the open request goes out, and no answer needs
  // to be queued.
  EXPECT_TRUE(w.fb.seen().empty());
}

// One call on an open directory and the complete record it must send. The call is stored as a
// function so that a single loop can run requests with different arguments, and the name
// identifies the row when a comparison fails.
struct RequestRow {
  const char* name;
  u32 id;
  std::function<void(Directory&)> act;
  std::vector<u8> expected;
};

// The id has two different bytes, so a swapped byte order would show. The three texts lie far
// apart in the record, which also exposes a shifted field.
Person sample_person() {
  Person p;
  p.id = 0x0102;
  p.last_name = "Smith";
  p.first_name = "Jane";
  p.fax_number = "555";
  return p;
}

// Each row makes one call and compares the whole record, with the length at both ends and the
// handle 5 from open() at offset 12. In the write request the person record starts at 14, so its
// field at +106 lands at 120.
TEST_F(OpenDirectoryTest, RequestsCarryTheHandleAndTheirFields) {
  const RequestRow rows[] = {
      {"read person by position", link::FB_READ_PERSON, [](Directory& d) { (void)d.read_person(kReadByPosition, 3); },
       record(322, {
                       {0, {0x42, 0x01}},    // length 322
                       {2, {0x08, 0x00}},    // FB_READ_PERSON
                       {12, {0x05, 0x00}},   // handle
                       {14, {0x01, 0x00}},   // mode 1: by position
                       {16, {0x03, 0x00}},   // position 3
                       {320, {0x42, 0x01}},  // length copy
                   })},
      {"read person by id", link::FB_READ_PERSON, [](Directory& d) { (void)d.read_person(kReadById, 0x0102); },
       record(322, {
                       {0, {0x42, 0x01}},    // length 322
                       {2, {0x08, 0x00}},    // FB_READ_PERSON
                       {12, {0x05, 0x00}},   // handle
                       {14, {0x00, 0x00}},   // mode 0: by record id
                       {16, {0x02, 0x01}},   // record id 0x0102
                       {320, {0x42, 0x01}},  // length copy
                   })},
      {"write person", link::FB_WRITE_PERSON, [](Directory& d) { (void)d.write_person(sample_person()); },
       record(318, {
                       {0, {0x3E, 0x01}},     // length 318
                       {2, {0x0C, 0x00}},     // FB_WRITE_PERSON
                       {12, {0x05, 0x00}},    // handle
                       {14, {0x02, 0x01}},    // person record: id 0x0102
                       {16, chars("Smith")},  // person record +2: Last Name
                       {36, chars("Jane")},   // person record +22: First Name
                       {120, chars("555")},   // person record +106: Fax Number
                       {316, {0x3E, 0x01}},   // length copy
                   })},
      {"delete person", link::FB_DELETE_PERSON, [](Directory& d) { (void)d.delete_person(0x21); },
       record(24, {
                      {0, {0x18, 0x00}},   // length 24
                      {2, {0x0E, 0x00}},   // FB_DELETE_PERSON
                      {12, {0x05, 0x00}},  // handle
                      {14, {0x21, 0x00}},  // record id
                      {22, {0x18, 0x00}},  // length copy
                  })},
      {"read group by id", link::FB_READ_GROUP, [](Directory& d) { (void)d.read_group(kReadById, 9); },
       record(70, {
                      {0, {0x46, 0x00}},   // length 70
                      {2, {0x0A, 0x00}},   // FB_READ_GROUP
                      {12, {0x05, 0x00}},  // handle
                      {14, {0x00, 0x00}},  // mode 0: by group id
                      {16, {0x09, 0x00}},  // group id
                      {68, {0x46, 0x00}},  // length copy
                  })},
      {"new group", link::FB_WRITE_GROUP, [](Directory& d) { (void)d.write_group(0, "Sales"); },
       record(66, {
                      {0, {0x42, 0x00}},     // length 66
                      {2, {0x0D, 0x00}},     // FB_WRITE_GROUP
                      {12, {0x05, 0x00}},    // handle
                      {14, {0x00, 0x00}},    // group id 0: create
                      {16, chars("Sales")},  // group name char[40]
                      {64, {0x42, 0x00}},    // length copy
                  })},
      {"delete group", link::FB_DELETE_GROUP, [](Directory& d) { (void)d.delete_group(4); },
       record(24, {
                      {0, {0x18, 0x00}},   // length 24
                      {2, {0x0F, 0x00}},   // FB_DELETE_GROUP
                      {12, {0x05, 0x00}},  // handle
                      {14, {0x04, 0x00}},  // group id
                      {22, {0x18, 0x00}},  // length copy
                  })},
      {"add member", link::FB_ADD_MEMBER, [](Directory& d) { (void)d.add_member(9, 0x21); },
       record(26, {
                      {0, {0x1A, 0x00}},   // length 26
                      {2, {0x11, 0x00}},   // FB_ADD_MEMBER
                      {12, {0x05, 0x00}},  // handle
                      {14, {0x09, 0x00}},  // group id
                      {16, {0x21, 0x00}},  // person record id
                      {24, {0x1A, 0x00}},  // length copy
                  })},
      {"remove member", link::FB_REMOVE_MEMBER, [](Directory& d) { (void)d.remove_member(9, 0x21); },
       record(26, {
                      {0, {0x1A, 0x00}},   // length 26
                      {2, {0x12, 0x00}},   // FB_REMOVE_MEMBER
                      {12, {0x05, 0x00}},  // handle
                      {14, {0x09, 0x00}},  // group id
                      {16, {0x21, 0x00}},  // person record id
                      {24, {0x1A, 0x00}},  // length copy
                  })},
      {"read description", link::FB_READ_DIRECTORY_INFO, [](Directory& d) { (void)d.read_description(); },
       record(102, {
                       {0, {0x66, 0x00}},    // length 102
                       {2, {0x08, 0xE0}},    // FB_READ_DIRECTORY_INFO
                       {12, {0x05, 0x00}},   // handle
                       {100, {0x66, 0x00}},  // length copy
                   })},
      {"write description", link::FB_WRITE_DIRECTORY_INFO,
       [](Directory& d) { (void)d.write_description("Customers"); },
       record(102, {
                       {0, {0x66, 0x00}},         // length 102
                       {2, {0x09, 0xE0}},         // FB_WRITE_DIRECTORY_INFO
                       {12, {0x05, 0x00}},        // handle
                       {14, chars("Customers")},  // description char[86]
                       {100, {0x66, 0x00}},       // length copy
                   })},
  };
  Directory dir = open();
  for (const RequestRow& row : rows) {
    // The answer carries no fields, because only the request matters here. The rows therefore
    // discard what their calls return.
    w.fb.answer(row.id);
    row.act(dir);
    EXPECT_TRUE(same_bytes(last().record, row.expected)) << row.name;
  }
  EXPECT_TRUE(w.fb.problems().empty());
  // The directory lives until the end of the test, so the answer to its close must be queued by
  // now.
  w.fb.answer(link::FB_CLOSE_DIRECTORY);
}

// Covers the other direction: the answers are laid out by offset, and the decoded values are
// compared. Fields that are not given are not checked.
TEST_F(OpenDirectoryTest, RepliesAreRead) {
  Directory dir = open();
  // In this reply the person record starts at 20, so its id is at 20, the first name at 42 and the
  // fax number at 126. That differs from the write request, where the record starts at 14.
  w.fb.answer(link::FB_READ_PERSON, {{20, {0x07, 0x00}}, {42, chars("Ann")}, {126, chars("42")}});
  auto person = dir.read_person(kReadByPosition, 0);
  ASSERT_TRUE(person);
  EXPECT_EQ(person->id, 7);
  EXPECT_EQ(person->first_name, "Ann");  // person record +22 at reply +42
  EXPECT_EQ(person->fax_number, "42");   // person record +106 at reply +126

  w.fb.answer(link::FB_WRITE_PERSON, {{308, {0x31, 0x00}}});  // the new record id
  // The id is left unset, as for a person the server does not have yet. The id that write_person
  // returns comes from the reply.
  Person fresh;
  fresh.first_name = "New";
  auto id = dir.write_person(fresh);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, 0x31);

  // The group record starts at 18 in the reply: the id at +0, the name at +2 and the member count
  // at +42, which makes 60.
  w.fb.answer(link::FB_READ_GROUP, {{18, {0x09, 0x00}}, {20, chars("Sales")}, {60, {0x02, 0x00}}});
  auto group = dir.read_group(kReadByPosition, 0);
  ASSERT_TRUE(group);
  EXPECT_EQ(group->id, 9);
  EXPECT_EQ(group->name, "Sales");
  EXPECT_EQ(group->member_count, 2);

  w.fb.answer(link::FB_WRITE_GROUP, {{56, {0x0B, 0x00}}});
  // Group id 0 asks for a new group, and the id it was given is read from offset 56 of the reply.
  auto gid = dir.write_group(0, "New");
  ASSERT_TRUE(gid);
  EXPECT_EQ(*gid, 0x0B);

  w.fb.answer(link::FB_READ_DIRECTORY_INFO, {{14, chars("Customers")}});
  auto description = dir.read_description();
  ASSERT_TRUE(description);
  EXPECT_EQ(*description, "Customers");
  w.fb.answer(link::FB_CLOSE_DIRECTORY);
}

// Member ids do not travel in the reply record but in a block behind it. The caller passes the
// member count, and the block is checked against it.
TEST_F(OpenDirectoryTest, MembersComeInTheBlockAfterTheReply) {
  Directory dir = open();
  // The block is a length word, the ids and the length word again. Two ids make 2 + 2 * 2 + 2 = 8
  // bytes, so both length words are 8.
  w.fb.answer(link::FB_READ_MEMBERS, {}, {0x08, 0x00, 0x21, 0x00, 0x22, 0x00, 0x08, 0x00});
  auto members = dir.read_members(9, 2);
  ASSERT_TRUE(members);
  EXPECT_EQ(*members, (std::vector<u16>{0x21, 0x22}));
  EXPECT_TRUE(same_bytes(last().record, record(34, {
                                              {0, {0x22, 0x00}},   // length 34
                                              {2, {0x0B, 0x00}},   // FB_READ_MEMBERS
                                              {12, {0x05, 0x00}},  // handle
                                              {14, {0x09, 0x00}},  // group id
                                              {16, {0x00, 0x00}},  // 0
                                              {18, {0x02, 0x00}},  // member count
                                              {32, {0x22, 0x00}},  // length copy
                                          })));

  // A block whose length words disagree with the count is refused.
  w.fb.answer(link::FB_READ_MEMBERS, {}, {0x06, 0x00, 0x21, 0x00, 0x22, 0x00, 0x08, 0x00});
  // The first length word says 6 where two ids need 8. The last word is right, so this shows that
  // the first one is checked too.
  EXPECT_EQ(dir.read_members(9, 2).error().code, kErrMalformedReply);

  // A group without members asks nothing.
  const size_t before = w.fb.seen().size();
  EXPECT_TRUE(dir.read_members(9, 0));
  EXPECT_EQ(w.fb.seen().size(), before);

  // A refused read has no block behind it; the close after it is still framed and answered.
  w.fb.refuse(link::FB_READ_MEMBERS, 12);
  EXPECT_EQ(dir.read_members(9, 2).error().code, 12);
  w.fb.answer(link::FB_CLOSE_DIRECTORY);
  // Closed by hand, so that the checks below see the channel after the close has been answered.
  dir.close();
  // A reply or block that the client left unread would still be counted here and would be taken
  // for the start of the next reply.
  EXPECT_EQ(w.peer.faxbios_channel().pending_reply_bytes(), 0u);
  EXPECT_EQ(w.fb.unanswered(), 0u);
  EXPECT_TRUE(w.fb.problems().empty());
}

// The counts from the open reply decide how many entries are asked for, here two persons and one
// group. A refusal uses up its position but adds nothing to the entries.
TEST_F(OpenDirectoryTest, ListsSkipEntriesThatCannotBeRead) {
  Directory dir = open();  // 2 persons, 1 group
  // Answers are used in the order they are queued: the first person is refused with status 9 and
  // the second is "Bo".
  w.fb.refuse(link::FB_READ_PERSON, 9).answer(link::FB_READ_PERSON, {{42, chars("Bo")}});
  const auto persons = dir.read_persons();
  ASSERT_TRUE(persons);
  ASSERT_EQ(persons->entries.size(), 1u);
  EXPECT_EQ(persons->entries[0].first_name, "Bo");
  EXPECT_EQ(persons->refused, 1u);
  w.fb.answer(link::FB_READ_GROUP, {{20, chars("All")}});
  const auto groups = dir.read_groups();
  ASSERT_TRUE(groups);
  ASSERT_EQ(groups->entries.size(), 1u);
  EXPECT_EQ(groups->entries[0].name, "All");
  EXPECT_EQ(groups->refused, 0u);
  w.fb.answer(link::FB_CLOSE_DIRECTORY);
}

// A refused entry is one gap in the list; a lost connection leaves no list at all. With requests
// sent ahead the lists and, up to a broken read, the records the server takes are the same.
TEST(DirectoryListTest, RefusedEntriesAreCountedAndABrokenConnectionEndsTheRead) {
  using link::testing::Wire;
  // Refuse answers with a status and leaves the connection up; Break cuts the connection at that
  // request.
  enum class Fault { None, Refuse, Break };
  struct Row {
    const char* name;
    u32 id;  // FB_READ_PERSON or FB_READ_GROUP
    Fault fault;
    // Counted from 1 among the requests with this id. In a Refuse row 0 stands for every one of
    // them, which is how three persons give three refusals.
    size_t nth;
    // Whether a status is a gap or the end depends on its value: 9 and 4 are skipped, while 140,
    // 200 and 201 must count as pipe failures and end the read.
    u32 status;
    bool ok;
    // In the rows that succeed, entries and refused add up to the 3 that the open reply announces.
    size_t entries;
    u32 refused;
  };
  const Row rows[] = {
      {"persons_all_read", link::FB_READ_PERSON, Fault::None, 0, 0, true, 3, 0},
      {"person_refused_is_skipped", link::FB_READ_PERSON, Fault::Refuse, 2, 9, true, 2, 1},
      {"every_person_refused", link::FB_READ_PERSON, Fault::Refuse, 0, 9, true, 0, 3},
      {"person_status_140_ends", link::FB_READ_PERSON, Fault::Refuse, 3, 140, false, 0, 0},
      {"person_status_201_ends", link::FB_READ_PERSON, Fault::Refuse, 1, 201, false, 0, 0},
      {"person_connection_broken", link::FB_READ_PERSON, Fault::Break, 2, 0, false, 0, 0},
      {"groups_all_read", link::FB_READ_GROUP, Fault::None, 0, 0, true, 3, 0},
      {"group_refused_is_skipped", link::FB_READ_GROUP, Fault::Refuse, 3, 4, true, 2, 1},
      {"group_status_200_ends", link::FB_READ_GROUP, Fault::Refuse, 2, 200, false, 0, 0},
      {"group_connection_broken", link::FB_READ_GROUP, Fault::Break, 1, 0, false, 0, 0},
  };
  // Holds the records of the depth 1 run for the depth 4 run of the same row, which comes right
  // after it.
  std::vector<std::vector<u8>> one_by_one;
  // Makes two runs of each row, depth 1 before depth 4. The order matters, because the second run
  // is compared with what the first one stored.
  for (const auto& [row, depth] : [&] {
         std::vector<std::pair<Row, size_t>> runs;
         for (const Row& r : rows)
           for (size_t d : {1, 4}) runs.emplace_back(r, d);
         return runs;
       }()) {
    SCOPED_TRACE(std::string(row.name) + " at depth " + std::to_string(depth));
    // A new peer for each run, so that request counts and recorded requests start from nothing.
    link::testing::ScriptedPeer peer;
    // Three persons and three groups, fewer than the depth of 4, so the deeper run can have a
    // whole list in flight at once.
    peer.on(Wire::Faxbios, FB_OPEN_DIRECTORY, [](std::span<u8> r) {
      link::put(r, OpenDirectoryRec::handle, u16(5));
      link::put(r, OpenDirectoryRec::person_count, u16(3));
      link::put(r, OpenDirectoryRec::group_count, u16(3));
      return 0u;
    });
    if (row.fault == Fault::Refuse) peer.refuse(Wire::Faxbios, row.id, row.status, row.nth);
    if (row.fault == Fault::Break) peer.break_at(Wire::Faxbios, row.id, row.nth);
    link::Link link(&peer.system_channel(), &peer.faxbios_channel(), 7);
    link.set_pipeline_depth(depth);
    // Declared after the link and the peer, so it is destroyed first and its close still finds
    // both.
    auto dir = Directory::open(link, kPath, kOpenReadOnly);
    ASSERT_TRUE(dir);

    // Generic, because persons and groups come in different list types. A failed ASSERT inside
    // leaves only this lambda; the rest of the run goes on.
    auto check = [&](const auto& list) {
      ASSERT_EQ(bool(list), row.ok);
      if (!row.ok) {
        EXPECT_TRUE(link::is_pipe_failure(u32(list.error().code))) << list.error().code;
        return;
      }
      EXPECT_EQ(list->entries.size(), row.entries);
      EXPECT_EQ(list->refused, row.refused);
    };
    if (row.id == link::FB_READ_PERSON) {
      check(dir->read_persons());
    } else {
      check(dir->read_groups());
    }
    std::vector<std::vector<u8>> records;
    // The bytes are copied because the pointers lead into the peer, which ends with this run,
    // while one_by_one is needed in the next.
    for (const auto* e : peer.of(Wire::Faxbios, row.id)) records.push_back(e->record);
    if (depth == 1) {
      one_by_one = records;
      // The read stops at the broken entry: nothing after it is asked for.
      if (!row.ok && row.fault == Fault::Refuse) {
        // With one request at a time, a status of 140 on the third person means three requests,
        // and 201 on the first means just one.
        EXPECT_EQ(peer.count(Wire::Faxbios, row.id), row.nth);
      }
    } else if (row.ok) {
      // Sending ahead may change the timing but not the requests: same number, same order, same
      // bytes.
      EXPECT_EQ(records, one_by_one);
    } else {
      // The rest of the window was in flight.
      ASSERT_GE(records.size(), one_by_one.size());
      // The deeper run may have sent more before it noticed the failure, but it must begin with
      // the same records. The size check before this keeps std::equal from reading past the end of
      // the second list.
      EXPECT_TRUE(std::equal(one_by_one.begin(), one_by_one.end(), records.begin()));
    }
  }
}

}  // namespace
}  // namespace brivon::directory
