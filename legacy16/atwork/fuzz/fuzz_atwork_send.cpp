// At Work's send record as FXNETSENDFAX takes it apart: offsets, counts, entry lengths and texts
// from At Work, checked against the bytes handed over.
#include <cstdint>
#include <span>

#include "brivon/atwork/at_work_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto r = brivon::atwork::parse_send_record(std::span(data, size));
  if (r) {
    for (const auto& f : r->files)
      if (!brivon::atwork::safe_file_name(f.name)) __builtin_trap();
  }
  return 0;
}
