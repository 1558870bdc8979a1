/*
 * Checks the SPX and SAP packet functions on byte vectors, with no driver or network. One
 * hand-made 45-byte packet serves as the good case: it is parsed, written back, damaged in one way
 * at a time and stretched to the longest size. SAP responses are built by sap_response() with the
 * library's own put functions, then parsed and searched, so writer and parser are tested against
 * each other.
 */
#include <gtest/gtest.h>

#include <vector>

#include "brivon/spx/packets.h"

namespace brivon::spx {
namespace {

// An SPX packet with 3 data bytes, typed in from the published layout.
const std::vector<u8> kSpxPacket = {
    0xFF, 0xFF,                          // checksum
    0x00, 0x2D,                          // length 45
    0x00,                                // transport control
    0x05,                                // packet type SPX
    0x00, 0x00, 0xB1, 0x16,              // destination network
    0x02, 0x00, 0x00, 0x00, 0x00, 0x07,  // destination node
    0x86, 0xF3,                          // destination socket
    0x00, 0x00, 0xB1, 0x16,              // source network
    0x02, 0x00, 0x00, 0x00, 0x00, 0x09,  // source node
    0x40, 0x01,                          // source socket
    0x50,                                // connection control: send ack, end of message
    0x00,                                // datastream type
    0x12, 0x34,                          // source connection
    0x56, 0x78,                          // destination connection
    0x00, 0x03,                          // sequence
    0x00, 0x02,                          // acknowledge
    0x00, 0x05,                          // allocation
    'a', 'b', 'c'};

TEST(SpxPackets, FieldsAreBigEndianAtTheirOffsets) {
  auto p = parse_spx_packet(kSpxPacket);
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->ipx.length, 45);
  EXPECT_EQ(p->ipx.destination.socket, 0x86F3);
  EXPECT_EQ(p->ipx.source.node, (Node{2, 0, 0, 0, 0, 9}));
  EXPECT_EQ(p->ipx.source.socket, 0x4001);
  // 0x50 in the packet is both flags at once.
  EXPECT_EQ(p->spx.connection_control, kSpxSendAck | kSpxEndOfMessage);
  EXPECT_EQ(p->spx.source_connection, 0x1234);
  EXPECT_EQ(p->spx.destination_connection, 0x5678);
  EXPECT_EQ(p->spx.sequence, 3);
  EXPECT_EQ(p->spx.acknowledge, 2);
  EXPECT_EQ(p->spx.allocation, 5);
  EXPECT_EQ(std::string(p->data.begin(), p->data.end()), "abc");

  // Writing the fields back gives the same bytes.
  std::vector<u8> again(kSpxPacket.size());
  put_ipx_header(again, p->ipx);
  put_spx_header(again, p->spx);
  std::copy(p->data.begin(), p->data.end(), again.begin() + kSpxHeaderSize);
  EXPECT_EQ(again, kSpxPacket);
}

// One way to spoil the good packet, and the error code the parser must give for it.
struct Damage {
  const char* name;
  std::function<void(std::vector<u8>&)> apply;
  int error;
};

class DamagedSpx : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedSpx, IsRefusedBeforeAnyDataIsTaken) {
  std::vector<u8> b = kSpxPacket;
  GetParam().apply(b);
  auto p = parse_spx_packet(b);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().code, GetParam().error);
}

// The good packet states 45 bytes and has 45. The SPX header is 42 bytes, hence 41; 29 is one less
// than the IPX header; 0x05DD is 1501; 46 is one more than there are bytes. The 1501 case also
// lacks the bytes, yet expects kErrBadLength, so the range check must win over the check against
// the buffer.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DamagedSpx,
    ::testing::Values(Damage{"StatedBelowTheSpxHeader", [](auto& b) { b[3] = 41; }, kErrBadLength},
                      Damage{"StatedBelowTheIpxHeader", [](auto& b) { b[3] = 29; }, kErrBadLength},
                      Damage{"StatedAbove1500", [](auto& b) { b[2] = 0x05; b[3] = 0xDD; }, kErrBadLength},
                      Damage{"StatedPastTheBytes", [](auto& b) { b[3] = 46; }, kErrShortPacket},
                      Damage{"CutInsideTheHeader", [](auto& b) { b.resize(20); }, kErrShortPacket},
                      Damage{"IpxPacketType", [](auto& b) { b[5] = kPacketTypeIpx; }, kErrNotSpx}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpxPackets, LongestPacketIsAccepted) {
  std::vector<u8> b = kSpxPacket;
  b.resize(kMaxPacket);
  // The resize leaves the stated length at 45, so it is raised as well.
  put_u16be(b, 2, u16(kMaxPacket));
  auto p = parse_spx_packet(b);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->data.size(), kMaxSpxData);
}

TEST(SpxPackets, SequenceOrderCountsAcrossTheWrap) {
  EXPECT_TRUE(sequence_before(1, 2));
  EXPECT_FALSE(sequence_before(2, 2));
  // Taken as 16 bits, 0 - 0xFFFF is 1, so 0 is the next number after 0xFFFF; a plain less-than
  // would say the reverse.
  EXPECT_TRUE(sequence_before(0xFFFF, 0));
  EXPECT_FALSE(sequence_before(0, 0xFFFF));
}

// extra adds zero bytes after the last item and counts them in the stated length.
std::vector<u8> sap_response(std::vector<SapEntry> entries, size_t extra = 0) {
  std::vector<u8> b(kIpxHeaderSize + entries.size() * kSapItemSize + extra);
  IpxHeader h;
  h.length = u16(b.size());
  put_ipx_header(b, h);
  for (size_t i = 0; i < entries.size(); ++i) put_sap_entry(b, i, entries[i]);
  return b;
}

TEST(SapResponse, TheServerIsTheFaxTypeUnderItsNameInAnyCase) {
  const IpxAddress wanted{{0, 0, 0xB1, 0x16}, {2, 0, 0, 0, 0, 3}, 0x86F3};
  const std::vector<u8> b = sap_response(
      {{kSapNearestResponse, 0x05EC, "OTHERSRV", {{}, {2, 0, 0, 0, 0, 1}, 0x86F3}, 1},   // another name
       {kSapNearestResponse, 0x0004, "FAXSRV", {{}, {2, 0, 0, 0, 0, 2}, 0x0451}, 1},     // another type
       {1, 0x05EC, "FAXSRV", {{}, {2, 0, 0, 0, 0, 4}, 0x86F3}, 1},                       // not a response
       {kSapGeneralResponse, 0x05EC, "FaxSrv", wanted, 1}},
      kSapItemSize - 1);  // a part item at the end is not read
  auto entries = parse_sap_response(b);
  ASSERT_TRUE(entries);
  // The parser keeps all four; picking by response type, service type and name is left to
  // find_sap_server.
  ASSERT_EQ(entries->size(), 4u);
  EXPECT_EQ((*entries)[0].name, "OTHERSRV");
  EXPECT_EQ(find_sap_server(*entries, 0x05EC, "faxsrv"), wanted);
  EXPECT_EQ(find_sap_server(*entries, 0x05EC, "NOSUCH"), std::nullopt);
}

TEST(SapResponse, NamesAreCutToTheirFieldAndLengthsChecked) {
  std::vector<u8> b = sap_response({{kSapNearestResponse, 0x05EC, std::string(60, 'N'), {}, 0}});
  auto entries = parse_sap_response(b);
  ASSERT_TRUE(entries);
  EXPECT_EQ((*entries)[0].name, std::string(47, 'N'));
  // The name starts 4 bytes into the item, and index 47 is the last byte of its 48-byte field,
  // where the terminator was.
  b[kIpxHeaderSize + 4 + 47] = 'N';  // a field without its terminator gives no more
  EXPECT_EQ((*parse_sap_response(b))[0].name, std::string(47, 'N'));
  b.pop_back();  // the stated length now runs past the bytes
  EXPECT_FALSE(parse_sap_response(b));
}

}  // namespace
}  // namespace brivon::spx
