#include "brivon/spx/packets.h"

#include <algorithm>

#include "brivon/base/text.h"

namespace brivon::spx {
namespace {

IpxAddress get_address(std::span<const u8> b, size_t at) {
  IpxAddress a;
  std::copy_n(b.begin() + at, 4, a.network.begin());
  std::copy_n(b.begin() + at + 4, 6, a.node.begin());
  a.socket = get_u16be(b, at + 10);
  return a;
}

void put_address(std::span<u8> b, size_t at, const IpxAddress& a) {
  std::copy(a.network.begin(), a.network.end(), b.begin() + at);
  std::copy(a.node.begin(), a.node.end(), b.begin() + at + 4);
  put_u16be(b, at + 10, a.socket);
}

}  // namespace

Result<IpxHeader> parse_ipx_header(std::span<const u8> bytes) {
  if (bytes.size() < kIpxHeaderSize) return make_error(kErrShortPacket, "spx: packet shorter than an IPX header");
  IpxHeader h;
  h.length = get_u16be(bytes, 2);
  if (h.length < kIpxHeaderSize || h.length > kMaxPacket)
    return make_error(kErrBadLength, "spx: IPX length outside 30 to 1500", std::to_string(h.length));
  if (h.length > bytes.size()) return make_error(kErrShortPacket, "spx: IPX length past the bytes received");
  h.transport_control = bytes[4];
  h.packet_type = bytes[5];
  h.destination = get_address(bytes, 6);
  h.source = get_address(bytes, 18);
  return h;
}

void put_ipx_header(std::span<u8> bytes, const IpxHeader& h) {
  put_u16be(bytes, 0, 0xFFFF);
  put_u16be(bytes, 2, h.length);
  bytes[4] = h.transport_control;
  bytes[5] = h.packet_type;
  put_address(bytes, 6, h.destination);
  put_address(bytes, 18, h.source);
}

Result<SpxPacket> parse_spx_packet(std::span<const u8> bytes) {
  auto ipx = parse_ipx_header(bytes);
  if (!ipx) return ipx.error();
  if (ipx->packet_type != kPacketTypeSpx) return make_error(kErrNotSpx, "spx: not an SPX packet");
  if (ipx->length < kSpxHeaderSize)
    return make_error(kErrBadLength, "spx: SPX length below 42", std::to_string(ipx->length));
  SpxPacket p;
  p.ipx = *ipx;
  p.spx.connection_control = bytes[30];
  p.spx.datastream_type = bytes[31];
  p.spx.source_connection = get_u16be(bytes, 32);
  p.spx.destination_connection = get_u16be(bytes, 34);
  p.spx.sequence = get_u16be(bytes, 36);
  p.spx.acknowledge = get_u16be(bytes, 38);
  p.spx.allocation = get_u16be(bytes, 40);
  p.data = bytes.subspan(kSpxHeaderSize, ipx->length - kSpxHeaderSize);
  return p;
}

void put_spx_header(std::span<u8> bytes, const SpxHeader& h) {
  bytes[30] = h.connection_control;
  bytes[31] = h.datastream_type;
  put_u16be(bytes, 32, h.source_connection);
  put_u16be(bytes, 34, h.destination_connection);
  put_u16be(bytes, 36, h.sequence);
  put_u16be(bytes, 38, h.acknowledge);
  put_u16be(bytes, 40, h.allocation);
}

Result<SapQuery> parse_sap_query(std::span<const u8> packet) {
  auto ipx = parse_ipx_header(packet);
  if (!ipx) return ipx.error();
  if (ipx->length < kSapQuerySize) return make_error(kErrBadSapPacket, "spx: SAP query shorter than 34 bytes");
  return SapQuery{get_u16be(packet, 30), get_u16be(packet, 32)};
}

void put_sap_query(std::span<u8> packet, const SapQuery& q) {
  put_u16be(packet, 30, q.query_type);
  put_u16be(packet, 32, q.server_type);
}

Result<std::vector<SapEntry>> parse_sap_response(std::span<const u8> packet) {
  auto ipx = parse_ipx_header(packet);
  if (!ipx) return ipx.error();
  std::vector<SapEntry> entries;
  for (size_t i = 0; i < (ipx->length - kIpxHeaderSize) / kSapItemSize; ++i) {
    const auto item = packet.subspan(kIpxHeaderSize + i * kSapItemSize, kSapItemSize);
    SapEntry e;
    e.response_type = get_u16be(item, 0);
    e.server_type = get_u16be(item, 2);
    // The width counts the terminator: a field with none still gives 47 characters at most.
    const auto name = item.subspan(4, kSapNameSize - 1);
    e.name.assign(name.begin(), std::find(name.begin(), name.end(), u8(0)));
    e.address = get_address(item, 52);
    e.hops = get_u16be(item, 64);
    entries.push_back(std::move(e));
  }
  return entries;
}

void put_sap_entry(std::span<u8> packet, size_t index, const SapEntry& e) {
  const auto item = packet.subspan(kIpxHeaderSize + index * kSapItemSize, kSapItemSize);
  std::fill(item.begin(), item.end(), u8(0));
  put_u16be(item, 0, e.response_type);
  put_u16be(item, 2, e.server_type);
  const size_t n = std::min(e.name.size(), kSapNameSize - 1);
  std::copy_n(e.name.begin(), n, item.begin() + 4);
  put_address(item, 52, e.address);
  put_u16be(item, 64, e.hops);
}

std::optional<IpxAddress> find_sap_server(std::span<const SapEntry> entries, u16 server_type, std::string_view name) {
  for (const SapEntry& e : entries) {
    if (e.response_type != kSapGeneralResponse && e.response_type != kSapNearestResponse) continue;
    if (e.server_type == server_type && to_upper_ascii(e.name) == to_upper_ascii(name)) return e.address;
  }
  return std::nullopt;
}

}  // namespace brivon::spx
