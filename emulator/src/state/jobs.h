// Send jobs: their destinations and files, and the table of submitted jobs. A submitted job is one
// file in <data>/jobs/ ("J" and the job id), replaced whole when it changes:
//
//   job <id> <owner> <flags> <queue value> <scheduled> <submitted> <sequence> <parameters, hex>
//   file <fields, hex> <pages + 1, 0 when the file could not be read>
//   destination <person record, hex> <dialled> <scheduled> <finished> <status> <pages> <connect seconds> <redials>
//
// Jobs being built (FB_CREATE_JOB until FB_SUBMIT_JOB) belong to their connection and are never
// stored. Job ids run from 1 to 65535 and go on after the most recently submitted job.
#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/events.h"
#include "brivon/records/jobs.h"
#include "state/directories.h"
#include "state/record_folder.h"

namespace brivon::emulator::state {

// FB_ADD_FILE bytes 14..189 (type, name and title, font, flags); FB_READ_SEND_FILE returns them
// four bytes further on.
inline constexpr size_t kFileFieldsAt = scheduling::AddFileRec::type.at;
inline constexpr size_t kFileFieldsSize = scheduling::AddFileRec::disposition.end() - kFileFieldsAt;
static_assert(events::SendFileRec::document_type.at == kFileFieldsAt + 4);
// FB_SET_JOB bytes 18..347 (priority, cover page, originating computer, subject, sender);
// FB_READ_JOB returns them six bytes further on.
inline constexpr size_t kJobParamsAt = scheduling::SetJobRec::priority.at;
inline constexpr size_t kJobParamsSize = scheduling::SetJobRec::sender.end() - kJobParamsAt;
static_assert(events::JobRec::priority.at == kJobParamsAt + 6);

struct JobFile {
  std::array<u8, kFileFieldsSize> fields{};
  i32 pages = -1;  // -1: the file could not be read as its type

  u16 type() const { return get_u16le(fields, 0); }
  std::string server_name() const;  // wire bytes up to the name's NUL
  std::string title() const;        // what follows "~" behind the name's NUL, else the name
  u16 resolution() const { return get_u16le(fields, 178 - kFileFieldsAt); }
  u16 disposition() const { return get_u16le(fields, 188 - kFileFieldsAt); }
};

struct Destination {
  std::array<u8, kPersonBytes> person{};
  std::string dialled;  // wire bytes; empty until dialled
  u32 scheduled = 0;
  u32 finished = 0;
  u16 status = 0;  // 0 waiting (or being sent), 1 done, 2 and up failed
  u16 pages = 0;
  u32 connect_seconds = 0;
  u16 redials = 0;

  // The number to dial: the person's fax number, which may run past its field (36 characters).
  std::string fax_number() const;
};

struct Job {
  u16 id = 0;
  u32 owner = 0;
  u16 flags = 0;  // origin flags of FB_CREATE_JOB; event type in the top four bits
  u16 queue_value = 0;
  u32 scheduled = 0;  // local epoch seconds, 0 = immediately
  std::array<u8, kJobParamsSize> params{};
  u32 submitted = 0;
  u64 sequence = 0;  // submission order
  std::vector<JobFile> files;
  std::vector<Destination> destinations;

  int priority() const;  // 0 low .. 3 urgent; not given = 1
  std::string cover_page() const;  // wire bytes, without the "@" of a cover message text
  bool finished() const;
};

inline constexpr u32 kPriorityNormal = 1;
// The priority text of FB_SET_JOB is valid when empty or one of "0".."3".
bool valid_priority_text(std::span<const u8> params);

StateDoc job_to_doc(const Job& job);
Result<Job> job_from_doc(const StateDoc& doc);

class JobTable {
 public:
  explicit JobTable(std::string folder) : folder_(std::move(folder)) {}

  Status load();  // every stored job; kErrStateDamaged for a file that does not read back
  const std::map<u16, Job>& jobs() const { return jobs_; }
  const std::map<u64, u16>& order() const { return order_; }  // sequence -> job id
  Job* find(u16 id);

  // An id no stored job and no job being built holds; 0 when all are taken.
  u16 reserve_id();
  void release_id(u16 id) { reserved_.erase(id); }

  // Stores a job being built as submitted (its id was reserved); gives it the next sequence.
  Status submit(Job job);
  Status save(const Job& job) const;
  Status remove(u16 id);

 private:
  RecordFolder folder_;
  std::map<u16, Job> jobs_;
  std::map<u64, u16> order_;
  std::set<u16> reserved_;
  u16 next_id_ = 1;
  u64 next_sequence_ = 1;
};

}  // namespace brivon::emulator::state
