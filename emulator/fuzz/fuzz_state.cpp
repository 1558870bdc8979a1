// The state file reader: any bytes give a model or a clear error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "state/model.h"
#include "state/state_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivon::emulator::state;
  auto doc = decode_state(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!doc) return 0;
  auto model = from_doc(*doc);
  if (model) (void)encode_state(to_doc(*model));
  return 0;
}
