// A frame body from any local client of this user: decoding never reads outside it, and what
// decodes encodes back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "brivon/dde/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brivon::dde;
  auto m = decode_body({data, size});
  if (!m) return 0;
  auto frame = encode(*m);
  if (!frame) std::abort();
  if (frame->size() != size + kFrameHeader || std::memcmp(frame->data() + kFrameHeader, data, size) != 0) std::abort();
  return 0;
}
