// IPX, SPX and SAP packets as they travel between stations of the emulated network: the IPX
// header (30 bytes), the SPX header (12 more) and the SAP query and response bodies. Every header
// field is big-endian. Parsers check the length the packet states against the bytes at hand
// before anything is copied.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::spx {

inline constexpr size_t kIpxHeaderSize = 30;
inline constexpr size_t kSpxHeaderSize = kIpxHeaderSize + 12;
inline constexpr size_t kMaxPacket = 1500;
inline constexpr size_t kMaxSpxData = kMaxPacket - kSpxHeaderSize;  // 1458

inline constexpr u8 kPacketTypeIpx = 4;
inline constexpr u8 kPacketTypeSpx = 5;

// Connection-control bits of the SPX header.
inline constexpr u8 kSpxSystem = 0x80;
inline constexpr u8 kSpxSendAck = 0x40;
inline constexpr u8 kSpxAttention = 0x20;
inline constexpr u8 kSpxEndOfMessage = 0x10;
// Datastream type of the packet that ends a connection.
inline constexpr u8 kSpxEndOfConnection = 0xFE;
inline constexpr u16 kSpxUnassigned = 0xFFFF;  // destination connection id of a connection request

inline constexpr u16 kSapSocket = 0x0452;
inline constexpr u16 kSapNearestQuery = 3;
inline constexpr u16 kSapGeneralResponse = 2;
inline constexpr u16 kSapNearestResponse = 4;
inline constexpr size_t kSapQuerySize = kIpxHeaderSize + 4;
inline constexpr size_t kSapItemSize = 66;
inline constexpr size_t kSapNameSize = 48;

using Network = std::array<u8, 4>;
using Node = std::array<u8, 6>;
inline constexpr Node kBroadcastNode{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct IpxAddress {
  Network network{};
  Node node{};
  u16 socket = 0;
  bool operator==(const IpxAddress&) const = default;
};

struct IpxHeader {
  u16 length = 0;  // whole packet, header included
  u8 transport_control = 0;
  u8 packet_type = kPacketTypeIpx;
  IpxAddress destination;
  IpxAddress source;
};

struct SpxHeader {
  u8 connection_control = 0;
  u8 datastream_type = 0;
  u16 source_connection = 0;
  u16 destination_connection = 0;
  u16 sequence = 0;
  u16 acknowledge = 0;
  u16 allocation = 0;
};

enum SpxError : int {
  kErrShortPacket = 1,    // fewer bytes than a header, or than the length field states
  kErrBadLength = 2,      // the length field is below the header or above 1,500
  kErrNotSpx = 3,         // an SPX socket got another packet type
  kErrBadSapPacket = 4,
};

// The IPX header of a packet; the stated length must lie between 30 and 1,500 and within bytes.
Result<IpxHeader> parse_ipx_header(std::span<const u8> bytes);
// Writes the header (checksum 0xFFFF) into bytes[0..30).
void put_ipx_header(std::span<u8> bytes, const IpxHeader& header);

struct SpxPacket {
  IpxHeader ipx;
  SpxHeader spx;
  std::span<const u8> data;  // the bytes after the 42-byte headers, as many as the length states
};
// An SPX packet: type 5, stated length 42 to 1,500 and within bytes.
Result<SpxPacket> parse_spx_packet(std::span<const u8> bytes);
void put_spx_header(std::span<u8> bytes, const SpxHeader& header);

// Whether sequence number a comes before b, counting across the wrap at 65,535.
constexpr bool sequence_before(u16 a, u16 b) { return i16(u16(a - b)) < 0; }

struct SapQuery {
  u16 query_type = 0;
  u16 server_type = 0;
};
Result<SapQuery> parse_sap_query(std::span<const u8> packet);
// The 4 body bytes after an IPX header.
void put_sap_query(std::span<u8> packet, const SapQuery& query);

struct SapEntry {
  u16 response_type = kSapNearestResponse;
  u16 server_type = 0;
  std::string name;  // at most 47 characters on the wire
  IpxAddress address;
  u16 hops = 0;
};
// The 66-byte items of a SAP response, (length - 30) / 66 of them; a stated length outside the
// packet gives an error, a part item at the end is not read.
Result<std::vector<SapEntry>> parse_sap_response(std::span<const u8> packet);
// Writes the item at offset 30 + index * 66.
void put_sap_entry(std::span<u8> packet, size_t index, const SapEntry& entry);

// The SAP entry for server_type named name (compared without regard to ASCII case) that answers a
// nearest-service or general response; nullopt when none does.
std::optional<IpxAddress> find_sap_server(std::span<const SapEntry> entries, u16 server_type, std::string_view name);

}  // namespace brivon::spx
