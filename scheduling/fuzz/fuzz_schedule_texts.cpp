// Recipient entries from other programs: every text of an entry is arbitrary bytes. Parsing the
// time and date, making the destination and its record must never fail, read outside a field, or
// give a time or date out of range.
#include <cstdlib>
#include <string>
#include <vector>

#include "brivon/link/local_time.h"
#include "brivon/scheduling/records.h"
#include "brivon/scheduling/schedule.h"

using namespace brivon;
using namespace brivon::scheduling;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Fields separated by 0xFF: fax number, time, date, name, company, subject, billing; then the
  // same for a second recipient.
  std::vector<std::string> fields(14);
  size_t f = 0;
  for (size_t i = 0; i < size && f < fields.size(); ++i) {
    if (data[i] == 0xFF)
      ++f;
    else
      fields[f] += char(data[i]);
  }
  std::vector<Recipient> recipients(2);
  for (size_t r = 0; r < 2; ++r) {
    const std::string* p = &fields[r * 7];
    recipients[r] = Recipient{p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
  }

  for (const Recipient& r : recipients) {
    if (auto t = parse_time_text(r.time); t && (t->hour < 0 || t->hour > 23 || t->minute < 0 || t->minute > 59))
      std::abort();
    if (auto d = parse_date_text(r.date)) {
      if (d->year < 1970 || d->year > 2099 || !link::to_local_epoch({d->year, d->month, d->day, 0, 0, 0}))
        std::abort();
    }
    (void)encode_add_destination(1, destination_from(r));
  }

  const std::vector<FileEntry> files = {FileEntry{"/nonexistent", fields[13], 0, 2}};
  Options options;
  options.font = fields[12];
  // Any start the clock can give, the last second of the range included.
  const u32 start = size >= 4 ? u32(data[0]) | u32(data[1]) << 8 | u32(data[2]) << 16 | u32(data[3]) << 24 : 0;
  auto job = job_from_entries(recipients, files, options, start, fields[11]);
  if (job) {
    (void)encode_set_job(1, job->parameters, "FUZZ");
    (void)encode_add_file(1, job->files[0], fields[10]);
  }
  return 0;
}
