// Decodes arbitrary data: the first two bytes choose the scheme, fill order and width, the rest is
// coded data. Every page must end within the line limit, in range, and decode again the same way.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codec/fax_codec.h"
#include "fuzz_params.h"

using namespace brivon::imaging::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const CodecParams p = fuzz_params(data[0], data[1]);
  const std::span<const uint8_t> coded(data + 2, size - 2);

  constexpr unsigned kMaxLines = 64;
  const size_t stride = (p.width + 7) / 8;
  std::vector<uint8_t> bits(stride * kMaxLines);
  const unsigned lines = decode_page(p, coded, bits, kMaxLines);
  if (lines > kMaxLines) __builtin_trap();

  // Bits past the width stay clear.
  if (p.width % 8)
    for (unsigned y = 0; y < lines; ++y)
      if (bits[y * stride + stride - 1] & (0xFF >> (p.width % 8))) __builtin_trap();

  // Whatever decoded must code and decode back to the same pixels.
  const auto again = encode_page(p, std::span(bits).first(stride * lines), lines);
  std::vector<uint8_t> round(stride * lines);
  if (decode_page(p, again, round, lines) != lines) __builtin_trap();
  if (lines && std::memcmp(round.data(), bits.data(), round.size()) != 0) __builtin_trap();
  return 0;
}
