// The state file reader and the row codecs of its tables (accounts, send jobs, received faxes):
// any bytes give a model or a clear error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state/jobs.h"
#include "state/model.h"
#include "state/received.h"
#include "state/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivon::emulator::state;
  auto doc = decode_state(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  auto model = from_doc(*doc);
  if (model) (void)encode_state(to_doc(*model));
  if (auto job = job_from_doc(*doc)) (void)encode_state(job_to_doc(*job));
  if (auto fax = received_from_doc(*doc)) (void)encode_state(received_to_doc(*fax));
  return 0;
}
