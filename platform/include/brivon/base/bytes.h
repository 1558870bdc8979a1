// Little-endian field access over byte buffers. Records are bytes; fields are accessors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace brivon {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i16 = std::int16_t;
using i32 = std::int32_t;

// None of these functions checks bounds: at plus the field's width must not exceed b.size(). Bytes
// 34 12 read as 0x1234.
constexpr u16 get_u16le(std::span<const u8> b, size_t at) { return u16(b[at] | (b[at + 1] << 8)); }
constexpr u32 get_u32le(std::span<const u8> b, size_t at) {
  // Each byte is widened to u32 before the shift; left as int, a top byte of 0x80 or more would
  // reach the sign bit.
  return u32(b[at]) | (u32(b[at + 1]) << 8) | (u32(b[at + 2]) << 16) | (u32(b[at + 3]) << 24);
}
constexpr void put_u16le(std::span<u8> b, size_t at, u16 v) {
  b[at] = u8(v);
  b[at + 1] = u8(v >> 8);
}
constexpr void put_u32le(std::span<u8> b, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (8 * i));
}
// Same bits read as two's complement: FF FF gives -1.
constexpr i16 get_i16le(std::span<const u8> b, size_t at) { return i16(get_u16le(b, at)); }
constexpr i32 get_i32le(std::span<const u8> b, size_t at) { return i32(get_u32le(b, at)); }

constexpr u16 get_u16be(std::span<const u8> b, size_t at) { return u16((b[at] << 8) | b[at + 1]); }
constexpr u32 get_u32be(std::span<const u8> b, size_t at) {
  return (u32(b[at]) << 24) | (u32(b[at + 1]) << 16) | (u32(b[at + 2]) << 8) | u32(b[at + 3]);
}
constexpr void put_u16be(std::span<u8> b, size_t at, u16 v) {
  b[at] = u8(v >> 8);
  b[at + 1] = u8(v);
}
constexpr void put_u32be(std::span<u8> b, size_t at, u32 v) {
  // The shifts run 24, 16, 8, 0, so the highest byte comes first.
  for (int i = 0; i < 4; ++i) b[at + i] = u8(v >> (24 - 8 * i));
}

}  // namespace brivon
