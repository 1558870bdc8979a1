// The At Work records as the provider reads and writes them: the send record taken apart with
// every offset checked against the bytes At Work handed over, and the queue, status and report
// records built for At Work. Layouts: brivon/records/atwork.h.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/atwork.h"

namespace brivon::atwork {

// Error::code of the record functions.
enum RecordError : int {
  kErrRecordShort = 1,       // an offset or count points past the bytes given
  kErrTextUnterminated = 2,  // a text runs to the end of the bytes without its NUL
  kErrFileKind = 3,          // a file entry whose kind is not 1
  kErrFileName = 4,          // a file name that is empty or holds a separator or ".."
};

struct SendFile {
  std::string name;  // in the spool directory; never a path
};
struct SendRecipient {
  std::string company;     // before the first "@"; empty without one
  std::string fax_number;  // after it, or the whole address
};
struct SendRequest {
  std::string sender, subject;
  JobIds ids;
  u16 time_kind = 0;
  u16 hour = 0, minute = 0;
  std::vector<SendFile> files;
  std::vector<SendRecipient> recipients;
};

// The send record of FXNETSENDFAX. Refuses (and copies nothing of) a record whose offsets, counts
// or entry lengths reach past `record`, a text without its NUL, a file of another kind than 1, and
// a file name that could leave the spool directory.
Result<SendRequest> parse_send_record(std::span<const u8> record);

// A schedule record (at least ScheduleRec::kSize bytes): time kind, hour and minute.
struct Schedule {
  u16 time_kind = 0, hour = 0, minute = 0;
};
Result<Schedule> parse_schedule_record(std::span<const u8> record);

// An address split at its first "@".
SendRecipient split_address(std::string_view address);

// A file name At Work may name: not empty, no "/" or "\", not "..".
bool safe_file_name(std::string_view name);

// The date record of local epoch seconds at `at`.
void put_date_record(std::span<u8> record, size_t at, u32 seconds);

// Today (of `now`, local epoch seconds) at hour:minute and the given second; hours and minutes out
// of range are taken modulo a day and an hour.
u32 today_at(u32 now, u16 hour, u16 minute, u16 second);

// One queue record for a job as FB_READ_JOB gave it (sender and subject cut to the wire fields).
struct QueueEntry {
  JobIds ids;
  std::string sender, subject;
  u16 destinations = 0;
  bool pending = false;
  u16 queue_value = 0;
  u8 time_kind = 0;
  u32 time = 0;
};
std::vector<u8> queue_record(const QueueEntry& e);

// One destination of a finished job.
struct FinishedDestination {
  u16 status = 0;  // the server's event status
  u32 connect_seconds = 0;
  u32 finished = 0;
};
std::vector<u8> status_record(const JobIds& ids, std::string_view sender, std::span<const FinishedDestination> d);

}  // namespace brivon::atwork
