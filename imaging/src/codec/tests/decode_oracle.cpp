/*
 * Runs the fast and the reference decoder in lockstep over the same bytes and reports the first
 * line where status, pixels or bytes consumed part.
 */
#include "decode_oracle.h"

#include <algorithm>
#include <vector>

#include "codec/reference_decoder.h"

namespace brivon::imaging::codec::testing {

std::string oracle_difference(const CodecParams& p, std::span<const u8> data, unsigned max_lines) {
  FaxDecoder fast(p, data);
  ReferenceDecoder reference(p, data);
  // Only the buffer size uses the clamped width; both decoders get p as given. Width 0 counts as 1
  // here, so a line still has (1 + 7) / 8 = 1 byte.
  const size_t bytes = (std::clamp(p.width, 1u, kMaxWidth) + 7) / 8;
  std::vector<u8> got(bytes), want(bytes);
  for (unsigned y = 0; y < max_lines; ++y) {
    const LineStatus g = fast.decode_line(got.data()), w = reference.decode_line(want.data());
    const std::string at = "line " + std::to_string(y) + ": ";
    if (g != w) return at + (w == LineStatus::kOk ? "the fast decoder ended the page" : "the fast decoder went on");
    if (got != want) return at + "the pixels differ";
    if (w == LineStatus::kEnd) return {};
    if (fast.bytes_consumed() != reference.bytes_consumed())
      return at + "bytes consumed " + std::to_string(fast.bytes_consumed()) + ", the reference's " +
             std::to_string(reference.bytes_consumed());
  }
  return {};
}

}  // namespace brivon::imaging::codec::testing
