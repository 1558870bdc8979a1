// The fast decoder checked against the reference decoder on the same data.
#pragma once

#include <span>
#include <string>

#include "codec/fax_codec.h"

namespace brivon::imaging::codec::testing {

// Decodes up to `max_lines` lines of `data` with both decoders. Empty when they agree on every
// line's status and pixels and, after each line kept, on the bytes consumed; else what differed
// first.
std::string oracle_difference(const CodecParams& p, std::span<const u8> data, unsigned max_lines);

}  // namespace brivon::imaging::codec::testing
