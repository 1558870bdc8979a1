/*
 * Converts jobs to and from rows of text and keeps the table of submitted ones. A new job takes an
 * id from reserve_id, is filled in elsewhere and comes back through submit, while load rebuilds
 * the table from the stored records. submit and remove change the disk first and the maps only
 * after that succeeded, so a failure leaves the table as it was. jobs_ and order_ must always
 * describe the same jobs.
 */
#include "state/jobs.h"

#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "state/model.h"

namespace brivon::emulator::state {
namespace {

std::string record_name(u16 id) {
  char name[16];
  std::snprintf(name, sizeof name, "J%05u", unsigned(id));
  return name;
}

// At most 19 digits are accepted; the largest such number is below 2^64, so the sum cannot
// overflow.
Result<u64> parse_u64_field(const Row& row, const std::string& field) {
  u64 v = 0;
  if (field.empty() || field.size() > 19) return damaged_row(row, "bad number");
  for (char c : field) {
    if (c < '0' || c > '9') return damaged_row(row, "bad number");
    v = v * 10 + u64(c - '0');
  }
  return v;
}

template <size_t N>
Status parse_bytes(const Row& row, const std::string& field, std::array<u8, N>& out) {
  auto bytes = parse_hex_field(field, N);
  if (!bytes) return damaged_row(row, "bad hex field");
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return {};
}

}  // namespace

std::string JobFile::server_name() const {
  return get_raw_text(fields, 16 - kFileFieldsAt, 80);
}

// Offsets here count from the start of fields, which is record byte 14. For the name "A.TXT"
// behind is 2 + 5 + 1 = 8, so a "~" at 8 puts the title at 9, with 73 bytes left of the 80-byte
// area. A name that fills the area leaves no room and serves as the title itself.
std::string JobFile::title() const {
  const std::string name = server_name();
  const size_t behind = 16 - kFileFieldsAt + name.size() + 1;
  if (behind + 1 < 16 - kFileFieldsAt + 80 && fields[behind] == '~')
    return get_raw_text(fields, behind + 1, 16 - kFileFieldsAt + 80 - behind - 1);
  return name;
}

std::string Destination::fax_number() const { return get_raw_text(person, 106, 37); }

int Job::priority() const {
  const u8 c = params[0];
  // The second byte must be NUL, so "2" gives 2, but "12" and an empty text give the normal
  // priority.
  return c >= '0' && c <= '3' && params[1] == 0 ? c - '0' : int(kPriorityNormal);
}

std::string Job::cover_page() const {
  std::string s = get_raw_text(params, 28 - kJobParamsAt, 80);
  if (!s.empty() && s.back() == '@') s.pop_back();
  return s;
}

// A job without destinations counts as finished.
bool Job::finished() const {
  for (const auto& d : destinations)
    if (d.status == 0) return false;
  return true;
}

bool valid_priority_text(std::span<const u8> params) {
  const std::string p = get_raw_text(params, 0, 10);
  return p.empty() || (p.size() == 1 && p[0] >= '0' && p[0] <= '3');
}

// The order and number of columns must match job_from_doc, which checks row sizes and reads by
// position.
StateDoc job_to_doc(const Job& j) {
  StateDoc doc;
  doc.rows.push_back({"job", std::to_string(j.id), std::to_string(j.owner), std::to_string(j.flags),
                      std::to_string(j.queue_value), std::to_string(j.scheduled), std::to_string(j.submitted),
                      std::to_string(j.sequence), hex_field(j.params)});
  for (const auto& f : j.files) doc.rows.push_back({"file", hex_field(f.fields), std::to_string(f.pages + 1)});
  for (const auto& d : j.destinations)
    doc.rows.push_back({"destination", hex_field(d.person), d.dialled, std::to_string(d.scheduled),
                        std::to_string(d.finished), std::to_string(d.status), std::to_string(d.pages),
                        std::to_string(d.connect_seconds), std::to_string(d.redials)});
  return doc;
}

// The job row has to come first and only once; a second one, or a file or destination ahead of it,
// falls through to the damaged-row error.
Result<Job> job_from_doc(const StateDoc& doc) {
  Job j;
  bool have_job = false;
  auto u32_of = [](const std::string& f, u32& out) -> Status {
    auto v = parse_u32_field(f);
    if (!v) return v.error();
    out = *v;
    return {};
  };
  auto u16_of = [&](const Row& row, const std::string& f, u16& out) -> Status {
    u32 v = 0;
    if (auto ok = u32_of(f, v); !ok) return ok;
    if (v > 0xFFFF) return damaged_row(row, "number above 65535");
    out = u16(v);
    return {};
  };
  for (const Row& row : doc.rows) {
    Status st;
    if (row[0] == "job" && row.size() == 9 && !have_job) {
      have_job = true;
      // The chain stops at the first field that fails, and st then holds that field's error.
      if (!(st = u16_of(row, row[1], j.id)) || !(st = u32_of(row[2], j.owner)) || !(st = u16_of(row, row[3], j.flags)) ||
          !(st = u16_of(row, row[4], j.queue_value)) || !(st = u32_of(row[5], j.scheduled)) ||
          !(st = u32_of(row[6], j.submitted)))
        return st.error();
      auto seq = parse_u64_field(row, row[7]);
      if (!seq) return seq.error();
      j.sequence = *seq;
      if (!(st = parse_bytes(row, row[8], j.params))) return st.error();
      // reserve_id returns 0 for "no id left", so no stored job may have it.
      if (j.id == 0) return damaged_row(row, "job id 0");
    } else if (row[0] == "file" && row.size() == 3 && have_job) {
      JobFile f;
      u32 pages = 0;
      if (!(st = parse_bytes(row, row[1], f.fields)) || !(st = u32_of(row[2], pages))) return st.error();
      // Undoes the + 1 of job_to_doc: a stored 0 becomes -1, a stored 4 becomes 3.
      f.pages = i32(pages) - 1;
      j.files.push_back(f);
    } else if (row[0] == "destination" && row.size() == 9 && have_job) {
      Destination d;
      if (!(st = parse_bytes(row, row[1], d.person))) return st.error();
      d.dialled = row[2];
      if (!(st = u32_of(row[3], d.scheduled)) || !(st = u32_of(row[4], d.finished)) ||
          !(st = u16_of(row, row[5], d.status)) || !(st = u16_of(row, row[6], d.pages)) ||
          !(st = u32_of(row[7], d.connect_seconds)) || !(st = u16_of(row, row[8], d.redials)))
        return st.error();
      j.destinations.push_back(std::move(d));
    } else {
      return damaged_row(row, "unexpected row in a job");
    }
  }
  if (!have_job) return make_error(kErrStateDamaged, "emulator: state file is damaged", "a job file without its job row");
  return j;
}

// Meant for an empty table, before any id is reserved. The first bad record ends the load with an
// error.
Status JobTable::load() {
  if (auto ok = folder_.prepare(); !ok) return ok;
  auto records = folder_.read_all();
  if (!records) return records.error();
  for (auto& [name, doc] : *records) {
    auto job = job_from_doc(doc);
    if (!job) return make_error(kErrStateDamaged, job.error().message, folder_.path() + "/" + name + ": " + job.error().detail);
    // save and remove work out the record name from the id, so a record under another name would
    // never be replaced or deleted.
    if (name != record_name(job->id) || jobs_.contains(job->id) || order_.contains(job->sequence))
      return make_error(kErrStateDamaged, "emulator: state file is damaged", folder_.path() + "/" + name + ": id or sequence used twice");
    order_[job->sequence] = job->id;
    jobs_[job->id] = std::move(*job);
  }
  if (!order_.empty()) {
    next_sequence_ = order_.rbegin()->first + 1;
    // Follows the newest job by sequence, not the highest id. After id 65535 the cast gives 0,
    // which reserve_id reads as 1.
    next_id_ = u16(order_.rbegin()->second + 1);
  }
  return {};
}

Job* JobTable::find(u16 id) {
  auto it = jobs_.find(id);
  return it == jobs_.end() ? nullptr : &it->second;
}

u16 JobTable::reserve_id() {
  // There are 65535 usable ids; without this test the loop below would never end once all are
  // held.
  if (jobs_.size() + reserved_.size() >= 0xFFFF) return 0;
  for (;;) {
    const u16 id = next_id_ == 0 ? 1 : next_id_;
    next_id_ = u16(id + 1);
    if (!jobs_.contains(id) && !reserved_.contains(id)) {
      reserved_.insert(id);
      return id;
    }
  }
}

// The sequence is stored with the job, so it is set before saving, but the counter moves on only
// once the write succeeded. After a failure the id stays reserved, and the caller can submit again
// or release it.
Status JobTable::submit(Job job) {
  job.sequence = next_sequence_;
  if (auto ok = save(job); !ok) return ok;
  ++next_sequence_;
  reserved_.erase(job.id);
  order_[job.sequence] = job.id;
  jobs_[job.id] = std::move(job);
  return {};
}

// Writes the record only. A job changed through find is already current in the table and needs
// this call to reach the disk.
Status JobTable::save(const Job& job) const { return folder_.write(record_name(job.id), job_to_doc(job)); }

// Removing an unknown id succeeds.
Status JobTable::remove(u16 id) {
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return {};
  if (auto ok = folder_.remove(record_name(id)); !ok) return ok;
  // The sequence is read from the job's own entry, so order_ is cleared before that entry goes.
  order_.erase(it->second.sequence);
  jobs_.erase(it);
  return {};
}

}  // namespace brivon::emulator::state
