// Layouts of the network fax provider for At Work: the faxbios messages only it sends, the job
// fields it stores, and the At Work records it reads and writes. Offsets count from a record's
// first byte; u16 offsets inside At Work records point into the same record.
#pragma once

#include "brivon/records/catalogue.h"
#include "brivon/records/events.h"
#include "brivon/records/jobs.h"

namespace brivon::atwork {

using link::fb_size;
using link::Field;
using link::Text;

// --- Faxbios messages ---

struct StationRec {  // FB_GET_STATION
  static constexpr Field<u16> mode{12};  // request: 1
  static constexpr Text number{50, 22};  // reply: the number shown for the logical modem
};
static_assert(StationRec::number.end() <= fb_size(link::FB_GET_STATION) - 2);

struct RescheduleRec {  // FB_RESCHEDULE_JOB
  static constexpr Field<u16> handle{12};  // send folder
  static constexpr Field<u16> job_id{14};
  static constexpr Field<u16> destinations{16};  // kAllDestinations
  static constexpr Field<u32> time{18};          // local epoch seconds, 0 = now
  static constexpr Field<u16> marker{22};        // 1
};
static_assert(RescheduleRec::marker.end() <= fb_size(link::FB_RESCHEDULE_JOB) - 2);
inline constexpr u16 kAllDestinations = 0xFFFF;

// Jobs the provider creates carry event type 4 ("At Work") in their origin flags.
inline constexpr u16 kEventTypeAtWork = 4;
inline constexpr u16 kAtWorkJobFlags = 0x4000;
static_assert(events::event_type(kAtWorkJobFlags) == kEventTypeAtWork);

// FB_SET_JOB: the originating computer stays empty and At Work's ids ride behind its NUL.
struct SetJobIds {
  static constexpr Field<u32> id1{109};
  static constexpr Field<u32> id2{113};
  static constexpr Field<u32> id3{117};
  static constexpr size_t time_kind = 121;  // one byte
};
static_assert(SetJobIds::id1.at == scheduling::SetJobRec::computer.at + 1);
static_assert(SetJobIds::time_kind < scheduling::SetJobRec::computer.end());
// The server hands them back in FB_READ_JOB, behind the empty origin text.
struct ReadJobIds {
  static constexpr Field<u32> id1{115};
  static constexpr Field<u32> id2{119};
  static constexpr Field<u32> id3{123};
  static constexpr size_t time_kind = 127;
};
static_assert(ReadJobIds::id1.at == events::JobRec::origin.at + 1);
static_assert(ReadJobIds::time_kind < events::JobRec::origin.end());

// --- At Work records read by the provider ---

struct SendRec {  // argument of FXNETSENDFAX
  static constexpr Field<u16> sender{8};  // offsets of texts
  static constexpr Field<u16> subject{10};
  static constexpr Field<u32> id1{12};
  static constexpr Field<u32> id2{16};
  static constexpr Field<u32> id3{24};
  static constexpr Field<u16> schedule{28};
  static constexpr Field<u16> recipients{34};
  static constexpr Field<u16> files{36};
  static constexpr Field<u16> first_file{40};
  // the u16 at 40 + 4 * files: offset of the first recipient entry
  static constexpr size_t kFixedSize = 42;
};
struct FileEntry {  // 28 bytes each, one after the other
  static constexpr size_t kSize = 28;
  static constexpr size_t name = 8;  // text, the file's name in the spool directory
  static constexpr Field<u16> kind{24};
};
inline constexpr u16 kFileKindImage = 1;
struct RecipientEntry {  // variable length
  static constexpr Field<u16> length{2};
  static constexpr Field<u16> address{6};  // offset from the entry: "name@number" or "number"
  static constexpr size_t kFixedSize = 8;
};
struct ScheduleRec {  // in the send record, and the argument of FXNETRESCHEDULESENDJOB
  static constexpr Field<u16> time_kind{6};  // 1 and 4: now; else today at hour:minute
  static constexpr Field<u16> hour{32};
  static constexpr Field<u16> minute{34};
  static constexpr size_t kSize = 36;
};
constexpr bool sends_now(u16 time_kind) { return time_kind == 1 || time_kind == 4; }

// --- At Work records written by the provider ---

// Date record: eight u16 values, year, month, weekday (0 = Sunday), day, hour, minute, second, 0.
inline constexpr size_t kDateRecordSize = 16;

struct QueueFileHeader {  // "brivonaw.qfd"
  static constexpr Field<u16> magic{0};     // kQueueMagic
  static constexpr Field<u16> version{2};   // kQueueVersion
  static constexpr Field<u32> length{4};    // of the whole file
  static constexpr Field<u32> records{8};
  static constexpr size_t kSize = 12;
};
inline constexpr u16 kQueueMagic = 0x6873;
inline constexpr u16 kQueueVersion = 5;

struct QueueRecord {  // variable length; texts from offset 32
  static constexpr Field<u16> strings_at{0};  // 32
  static constexpr Field<u16> length{2};
  static constexpr Field<u32> id1{4};
  static constexpr Field<u32> id2{8};
  static constexpr Field<u16> sender{12};   // 32
  static constexpr Field<u16> subject{14};
  static constexpr Field<u32> id3{16};
  static constexpr Field<u16> destinations{20};
  static constexpr Field<u16> state{22};  // kQueuePending or kQueueFinished
  static constexpr Field<u16> queue_value{24};
  static constexpr Field<u16> strings_end{26};
  static constexpr size_t kStrings = 32;
  // From the end E of the strings:
  static constexpr size_t kTimeKindFromEnd = 6;  // u16
  static constexpr size_t kDateFromEnd = 24;     // date record
  static constexpr size_t kTailSize = 40;
};
inline constexpr u16 kQueuePending = 4;
inline constexpr u16 kQueueFinished = 6;

struct StatusRecord {  // one finished job in "brivonaw.sjc"
  static constexpr Field<u32> id1{8};
  static constexpr Field<u32> id2{12};
  static constexpr Text sender{20, 31};
  static constexpr size_t kDestinations = 84;  // then one StatusEntry per destination
};
static_assert(StatusRecord::sender.end() <= StatusRecord::kDestinations);
struct StatusEntry {
  static constexpr size_t kSize = 32;
  static constexpr Field<u16> size1{0};  // 32
  static constexpr Field<u16> size2{2};  // 32
  static constexpr Field<u16> sent{6};   // 1 when sent
  static constexpr Field<u16> result{8};
  static constexpr Field<u32> connect_seconds{12};
  static constexpr size_t finished = 16;  // date record
};
inline constexpr u16 kResultSent = 0;
inline constexpr u16 kResultCancelled = 66;
inline constexpr u16 kResultFailed = 2;

struct ReceiveReport {  // 36 bytes in shared memory
  static constexpr size_t kSize = 36;
  static constexpr Field<u16> size1{0};
  static constexpr Field<u16> size2{2};
  static constexpr size_t received = 8;  // date record
  static constexpr Field<u32> connect_seconds{24};
  static constexpr Field<u16> path_atom{32};
};
static_assert(ReceiveReport::received + kDateRecordSize <= ReceiveReport::connect_seconds.at);

// Logical modem information, filled when asked for: ten u16 values.
inline constexpr size_t kModemInfoSize = 20;
inline constexpr u16 kModemInfo[kModemInfoSize / 2] = {20, 20, 56, 0, 47, 0, 0, 3, 1, 0};

// The At Work job ids one record carries.
struct JobIds {
  u32 id1 = 0, id2 = 0, id3 = 0;
  bool operator==(const JobIds&) const = default;
};

}  // namespace brivon::atwork
