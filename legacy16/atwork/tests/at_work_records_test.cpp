/*
 * Checks the byte records exchanged with At Work, with no server or files involved. Going in, a
 * send record built by the fixtures is parsed and compared field by field, then damaged in one
 * place at a time to see that it is refused with the right error code. Going out, queue and status
 * records are built from plain values and compared with bytes and offsets written out by hand. The
 * last test covers the helper that sets a time of day on a given date. Times pass through the
 * local time zone on both sides, so the results do not depend on the zone.
 */
#include "brivon/atwork/at_work_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "at_work_fixtures.h"
#include "brivon/link/local_time.h"

namespace brivon::atwork {
namespace {

using testing::send_record;
using testing::SendRequest;

TEST(SendRecord, TakesApartWhatAtWorkHandsOver) {
  SendRequest request;
  request.time_kind = 2;
  request.hour = 14;
  request.minute = 45;
  request.files = {{"doc1.mg3", 1}, {"doc2.mg3", 1}};
  // Three forms of address: company and number, a number alone, which leaves the company empty,
  // and one with a second "@" that has to stay in the number.
  request.addresses = {"acme@555 1234", "5551234", "a@b@c"};
  auto r = parse_send_record(send_record(request));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->sender, "Ann Smith");
  EXPECT_EQ(r->subject, "Quarterly figures");
  EXPECT_EQ(r->ids, (JobIds{0x11111111, 0x22222222, 0x33333333}));
  EXPECT_EQ(r->time_kind, 2);
  EXPECT_EQ(r->hour, 14);
  EXPECT_EQ(r->minute, 45);
  ASSERT_EQ(r->files.size(), 2u);
  EXPECT_EQ(r->files[1].name, "doc2.mg3");
  ASSERT_EQ(r->recipients.size(), 3u);
  EXPECT_EQ(r->recipients[0].company, "acme");
  EXPECT_EQ(r->recipients[0].fax_number, "555 1234");
  EXPECT_EQ(r->recipients[1].company, "");
  EXPECT_EQ(r->recipients[1].fax_number, "5551234");
  EXPECT_EQ(r->recipients[2].company, "a");  // split at the first "@"
  EXPECT_EQ(r->recipients[2].fax_number, "b@c");
}

// The name serves twice, as the test's name and as the key by which the test body picks a special
// request; renaming such a case without the body would leave its record undamaged.
struct Damage {
  const char* name;
  std::function<void(std::vector<u8>&)> apply;
  int code;
};

class DamagedSendRecord : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedSendRecord, IsRefused) {
  SendRequest request;
  request.files = {{"doc1.mg3", 1}};
  // Bad kinds and names go into the request before the record is built, so that all offsets and
  // lengths stay right and only the file entry can be the cause of the refusal.
  if (std::string(GetParam().name) == "file_kind_2") request.files = {{"doc1.mg3", 2}};
  if (std::string(GetParam().name) == "parent_folder") request.files = {{"..", 1}};
  if (std::string(GetParam().name) == "path_in_name") request.files = {{"sub/doc.mg3", 1}};
  if (std::string(GetParam().name) == "backslash_in_name") request.files = {{"c:\\doc.mg3", 1}};
  if (std::string(GetParam().name) == "empty_name") request.files = {{"", 1}};
  auto bytes = send_record(request);
  GetParam().apply(bytes);
  auto r = parse_send_record(bytes);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, GetParam().code);
}

// For the cases whose fault is already in the request: the bytes stay as built.
const auto kKeep = [](std::vector<u8>&) {};
// The offsets are those of send_record: sender 8, schedule 28, recipient count 34, file count 36.
// With one file the recipients' offset is at 40 + 4 * 1 = 44, so the recipient cases hold for a
// single file only. The schedule case leaves 10 bytes for a record of 36. The subject is written
// last, so dropping the final byte takes its terminator.
INSTANTIATE_TEST_SUITE_P(
    All, DamagedSendRecord,
    ::testing::Values(
        Damage{"shorter_than_fixed_part", [](auto& b) { b.resize(30); }, kErrRecordShort},
        Damage{"sender_past_end", [](auto& b) { put_u16le(b, 8, u16(b.size())); }, kErrRecordShort},
        Damage{"subject_unterminated", [](auto& b) { b.pop_back(); }, kErrTextUnterminated},
        Damage{"schedule_past_end", [](auto& b) { put_u16le(b, 28, u16(b.size() - 10)); }, kErrRecordShort},
        Damage{"file_count_past_end", [](auto& b) { put_u16le(b, 36, 900); }, kErrRecordShort},
        Damage{"recipient_count_past_end", [](auto& b) { put_u16le(b, 34, 40); }, kErrRecordShort},
        Damage{"recipient_length_zero", [](auto& b) { put_u16le(b, get_u16le(b, 44) + 2, 0); }, kErrRecordShort},
        Damage{"recipient_length_past_end", [](auto& b) { put_u16le(b, get_u16le(b, 44) + 2, 0xFFF0); },
               kErrRecordShort},
        Damage{"address_past_end", [](auto& b) { put_u16le(b, get_u16le(b, 44) + 6, 0xFFF0); }, kErrRecordShort},
        Damage{"file_kind_2", kKeep, kErrFileKind}, Damage{"parent_folder", kKeep, kErrFileName},
        Damage{"path_in_name", kKeep, kErrFileName}, Damage{"backslash_in_name", kKeep, kErrFileName},
        Damage{"empty_name", kKeep, kErrFileName}),
    [](const auto& p) { return std::string(p.param.name); });

// Typed in from the queue record layout: sender "Ann", subject "Hi", time 2026-12-25 10:30:00
// (a Friday).
TEST(QueueRecord, MatchesTheLayout) {
  QueueEntry e;
  e.ids = {1, 2, 3};
  e.sender = "Ann";
  e.subject = "Hi";
  e.destinations = 2;
  e.pending = true;
  e.queue_value = 7;
  e.time_kind = 2;
  // Only date and time go in; the Friday in the expected bytes has to be worked out from them.
  e.time = *link::to_local_epoch({2026, 12, 25, 10, 30, 0});
  // The strings are packed without padding: 32 + 4 for "Ann" gives 36, + 3 for "Hi" gives E = 39.
  // The fields behind them therefore start at an odd offset, and the record ends at 39 + 40 = 79.
  const std::vector<u8> want = {
      0x20, 0x00,              // strings at 32
      0x4F, 0x00,              // length 79 = E + 40
      1, 0, 0, 0,              // id1
      2, 0, 0, 0,              // id2
      0x20, 0x00,              // sender at 32
      0x24, 0x00,              // subject at 36
      3, 0, 0, 0,              // third id
      0x02, 0x00,              // destinations
      0x04, 0x00,              // pending
      0x07, 0x00,              // FB_READ_JOB +428
      0x27, 0x00,              // E = 39
      0, 0, 0, 0,              //
      'A', 'n', 'n', 0,        // sender
      'H', 'i', 0,             // subject, E = 39
      0, 0, 0, 0, 0, 0,        // E .. E + 5
      0x02, 0x00,              // E + 6: time kind
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // E + 8 .. E + 23
      0xEA, 0x07, 0x0C, 0x00, 0x05, 0x00, 0x19, 0x00,  // 2026, December, Friday, 25th
      0x0A, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00, 0x00,  // 10:30:00, 0
  };
  EXPECT_EQ(queue_record(e), want);
}

TEST(StatusRecord, OneEntryPerDestination) {
  const u32 finished = *link::to_local_epoch({2026, 1, 4, 8, 0, 5});  // a Sunday
  // The first number decides the outcome: 1 is sent, 2 cancelled, and 9 stands for any other
  // failure. The second reaches the record only for the sent one, as the 22 at offset 12 of its
  // entry.
  const FinishedDestination d[] = {{1, 22, finished}, {2, 5, finished}, {9, 3, finished}};
  const auto r = status_record({7, 8, 9}, "A sender name longer than thirty characters", d);
  ASSERT_EQ(r.size(), 84u + 3 * 32);
  EXPECT_EQ(get_u32le(r, 8), 7u);
  EXPECT_EQ(get_u32le(r, 12), 8u);
  // The name is cut to 30 characters, and a zero has to follow at offset 50, or this string would
  // run on into the next bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[20])), "A sender name longer than thir");
  // From offset 16 the time is year, month, weekday, day, hour, minute, second, with Sunday as 0.
  const u8 sent[32] = {32, 0, 32, 0, 0, 0, 1, 0, 0, 0, 0, 0, 22, 0, 0, 0,
                       0xEA, 0x07, 1, 0, 0, 0, 4, 0, 8, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(std::vector<u8>(r.begin() + 84, r.begin() + 116), std::vector<u8>(sent, sent + 32));
  EXPECT_EQ(get_u16le(r, 116 + 6), 0);   // cancelled: not sent
  EXPECT_EQ(get_u16le(r, 116 + 8), 66);
  EXPECT_EQ(get_u32le(r, 116 + 12), 0u);  // times only for a sent destination
  EXPECT_EQ(get_u16le(r, 148 + 8), 2);    // any other failure
}

TEST(TodayAt, KeepsTheDayAndTakesHourMinuteSecond) {
  // Two seconds before midnight, so that a slip into the next day would show. Both results lie
  // earlier than now and still keep the 25th.
  const u32 now = *link::to_local_epoch({2026, 12, 25, 23, 59, 58});
  EXPECT_EQ(today_at(now, 6, 30, 0), *link::to_local_epoch({2026, 12, 25, 6, 30, 0}));
  EXPECT_EQ(today_at(now, 0, 0, 58), *link::to_local_epoch({2026, 12, 25, 0, 0, 58}));
}

}  // namespace
}  // namespace brivon::atwork
