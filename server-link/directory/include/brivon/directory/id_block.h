// Id list block, the data block of FB_READ_MEMBERS (person ids) and of the delete messages (job or
// receive event ids): u16 length L = 2n + 4, then n u16 ids, then u16 L again.
#pragma once

#include <span>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/directory/errors.h"

namespace brivon::directory {

// The most ids one block can carry: L must fit its u16.
inline constexpr size_t kMaxBlockIds = (0xFFFF - 4) / 2;
constexpr size_t id_block_size(size_t n) { return 2 * n + 4; }

// The block for ids (at most kMaxBlockIds of them).
std::vector<u8> build_id_block(std::span<const u16> ids);
// Reads a block that should hold n ids; a length word that disagrees at either end is an error.
Result<std::vector<u16>> parse_id_block(std::span<const u8> block, size_t n);

}  // namespace brivon::directory
