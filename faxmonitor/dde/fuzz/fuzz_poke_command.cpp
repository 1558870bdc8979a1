// Poke data from any DDE client: parsing and applying never crash, a refused poke leaves the job
// unchanged, and every kept field stays within its width.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "brivon/dde/commands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivon::dde;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_command(text);
  DdeJob job;
  job.recipients.emplace_back().fax_number = "1";
  const DdeJob before = job;
  const auto outcome = apply_poke(job, text, [](const std::string& p) { return p.size() % 2 == 0; });
  if (outcome != PokeOutcome::Done && !(job == before)) std::abort();
  for (const RecipientRecord& r : job.recipients)
    if (r.fax_number.size() > 4 * (kFaxNumberWidth - 1) || r.subject.size() > 4 * (kSubjectWidth - 1)) std::abort();
  for (const std::string& a : job.attachments)
    if (a.size() > kMaxJobText) std::abort();
  return 0;
}
