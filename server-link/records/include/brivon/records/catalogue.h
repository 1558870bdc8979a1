// The message catalogue as code: ids, record sizes and names of both channels, expanded from
// messages.def, and the typed field descriptors every layout of brivon/records/ is written with.
// Shared by the client modules and the emulator; no I/O here.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "brivon/base/bytes.h"

namespace brivon::link {

enum SysId : u32 {
#define SYS_MESSAGE(id, size, name) name = id,
#include "brivon/records/messages.def"
};

enum FbId : u16 {
#define FB_MESSAGE(id, size, name) name = id,
#include "brivon/records/messages.def"
};

enum class Channel { System, Faxbios };

struct MessageInfo {
  Channel channel;
  u32 id;
  u32 size;
  std::string_view name;
  bool reserved() const { return name.find("_RESERVED_") != std::string_view::npos; }
};

inline constexpr MessageInfo kCatalogue[] = {
#define SYS_MESSAGE(id, size, name) {Channel::System, id, size, #name},
#define FB_MESSAGE(id, size, name) {Channel::Faxbios, id, size, #name},
#include "brivon/records/messages.def"
};

// Size tables. Unknown ids give 0; the link never sends such an id.
constexpr u32 sys_size(u32 id) {
  switch (id) {
#define SYS_MESSAGE(id, size, name) case id: return size;
#include "brivon/records/messages.def"
    default: return 0;
  }
}
constexpr u16 fb_size(u32 id) {
  switch (id) {
#define FB_MESSAGE(id, size, name) case id: return size;
#include "brivon/records/messages.def"
    default: return 0;
  }
}
constexpr bool is_fb_second_group(u32 id) { return (id & 0xF000) == 0xE000; }

std::string_view sys_name(u32 id);
std::string_view fb_name(u32 id);

// Header layouts.
namespace sys_header {
inline constexpr size_t kLength = 0;    // u32
inline constexpr size_t kFunction = 4;  // u32
inline constexpr size_t kStatus = 8;    // u32
inline constexpr size_t kBody = 12;
}  // namespace sys_header
namespace fb_header {
inline constexpr size_t kLength = 0;    // u16, copied at length - 2
inline constexpr size_t kFunction = 2;  // u16
inline constexpr size_t kStatus = 4;    // u16
inline constexpr size_t kSession = 6;   // u16
inline constexpr size_t kBody = 8;
}  // namespace fb_header

// Status codes set locally by the transport.
inline constexpr u16 kFbPipeFailure = 140;
inline constexpr u32 kSysWriteFailure = 200;
inline constexpr u32 kSysReadFailure = 201;

// Transfer block: u16 length, data, u16 length copy; at most 4,096 data bytes.
inline constexpr size_t kMaxChunk = 4096;
inline constexpr size_t kTransferBufferSize = kMaxChunk + 4;

// Typed field descriptors, so offsets are written once and checked against the record size.
template <typename T>
struct Field {
  size_t at;
  constexpr size_t end() const { return at + sizeof(T); }
};
struct Text {
  size_t at;
  size_t width;
  constexpr size_t end() const { return at + width; }
};

inline u32 get(std::span<const u8> r, Field<u32> f) { return get_u32le(r, f.at); }
inline u16 get(std::span<const u8> r, Field<u16> f) { return get_u16le(r, f.at); }
inline void put(std::span<u8> r, Field<u32> f, u32 v) { put_u32le(r, f.at, v); }
inline void put(std::span<u8> r, Field<u16> f, u16 v) { put_u16le(r, f.at, v); }

}  // namespace brivon::link
