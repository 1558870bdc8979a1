/*
 * Frames a list of ids between two equal length words and, when reading, accepts a block only if
 * both words match the expected count.
 */
#include "brivon/directory/id_block.h"

#include <cassert>

namespace brivon::directory {

std::vector<u8> build_id_block(std::span<const u16> ids) {
  assert(ids.size() <= kMaxBlockIds);
  const size_t n = ids.size();
  std::vector<u8> block(id_block_size(n));
  // The cast fits: the maximum of 32765 ids gives 65534.
  const u16 length = u16(block.size());
  put_u16le(block, 0, length);
  for (size_t i = 0; i < n; ++i) put_u16le(block, 2 + 2 * i, ids[i]);
  put_u16le(block, 2 + 2 * n, length);
  return block;
}

Result<std::vector<u16>> parse_id_block(std::span<const u8> block, size_t n) {
  const size_t size = id_block_size(n);
  if (n > kMaxBlockIds) return make_error(kErrTooMany, "directory: more ids than one block can carry");
  if (block.size() < size) return make_error(kErrMalformedReply, "directory: id block shorter than its count");
  // For 3 ids, the words at offsets 0 and 8 must both be 10; bytes after the block are ignored.
  if (get_u16le(block, 0) != size || get_u16le(block, size - 2) != size)
    return make_error(kErrMalformedReply, "directory: id block length does not match its count");
  std::vector<u16> ids(n);
  for (size_t i = 0; i < n; ++i) ids[i] = get_u16le(block, 2 + 2 * i);
  return ids;
}

}  // namespace brivon::directory
