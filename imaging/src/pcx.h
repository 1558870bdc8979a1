// PCX run-length coding of one line (PCX and DCX pages).
#pragma once

#include <span>
#include <vector>

#include "brivon/base/bytes.h"
#include "store.h"

namespace brivon::imaging {

constexpr size_t kPcxHeaderSize = 128;
constexpr u32 kDcxSignature = 0x3ADE68B1;
constexpr unsigned kDcxTableEntries = 1024;
constexpr u64 kDcxTableEnd = 4 + 4 * kDcxTableEntries;

// Appends one line, given in the band convention (1 = black): complemented, then cut into runs of
// at most 63 equal bytes.
void pcx_encode_line(std::span<const u8> line, std::vector<u8>& out);

// Decodes one stored line of line.size() bytes, complementing each byte. false: the data ended or
// a run went past the end of the line (what fits is stored).
bool pcx_decode_line(InBuffer& in, std::span<u8> line);

// Bytes per stored line the header may give for a width: the width rounded up to 8, 16 or 32
// pixels.
bool pcx_line_size_fits(unsigned width, unsigned bytes_per_line);

}  // namespace brivon::imaging
