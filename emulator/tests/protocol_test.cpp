// Framing of both channels, the handler tables, sessions and the server information.
#include "brivon/records/catalogue.h"
#include "emulator_test_support.h"
#include "protocol/dispatch.h"

namespace brivon::emulator::testing {
namespace {

using link::Channel;

// Ids are looked up per channel, so the same number may be known on one and not on the other: 0
// has a handler on the system channel and none on Faxbios. An id outside the catalogue must give
// nullptr.
TEST(HandlerTable, EveryCatalogueIdHasAHandler) {
  for (const auto& m : link::kCatalogue) {
    if (m.channel == Channel::System) {
      EXPECT_NE(sys_handler(m.id), nullptr) << m.name;
    } else {
      EXPECT_NE(fb_handler(m.id), nullptr) << m.name;
    }
  }
  EXPECT_EQ(sys_handler(51), nullptr);
  EXPECT_EQ(fb_handler(0), nullptr);
  EXPECT_EQ(fb_handler(0xE00B), nullptr);
  // Having a handler does not mean a message is carried out, so the ids a client cannot do without
  // are checked separately. The first element spells out std::pair, which fixes the element type
  // for the bare braces after it.
  for (auto [ch, id] : {std::pair{Channel::System, 0u}, {Channel::System, 4u}, {Channel::System, 5u},
                        {Channel::Faxbios, 1u}, {Channel::Faxbios, 2u}, {Channel::Faxbios, 3u},
                        {Channel::Faxbios, 0xE000u}, {Channel::Faxbios, 0xE001u}, {Channel::Faxbios, 0xE003u},
                        {Channel::Faxbios, 0xE004u}})
    EXPECT_TRUE(implemented(ch, id)) << id;
}

class ProtocolTest : public EmulatorTest {};

// Every id of the catalogue, sent with a zero body, gets a record of its own size back on a
// connection that stays usable; ids not carried out answer status 1 with the record unchanged.
TEST_F(ProtocolTest, EveryCatalogueIdIsAnsweredWithItsSize) {
  auto sys = system();
  auto fb = faxbios();
  ASSERT_EQ(logon(*sys, "admin", kAdminPassword), 0u);
  const u16 session = open_session(*fb);
  ASSERT_NE(session, 0);
  for (const auto& m : link::kCatalogue) {
    SCOPED_TRACE(std::string(m.name));
    if (m.channel == Channel::System) {
      Bytes r = sys_record(m.size, m.id);
      le32(r, 12, 1);
      Bytes sent = r;
      ASSERT_TRUE(exchange(*sys, r));
      if (m.id == 0) {
        ASSERT_EQ(logon(*sys, "admin", kAdminPassword), 0u);  // the empty logon ended it
      }
      EXPECT_EQ(rd32(r, 0), m.size);
      EXPECT_EQ(rd32(r, 4), m.id);
      if (!implemented(m.channel, m.id)) {
        EXPECT_EQ(rd32(r, 8), 1u);
        // The status is the one field allowed to differ. Once it is put back to 0, the reply must
        // equal the request byte for byte, including the 1 written at +12.
        le32(r, 8, 0);
        EXPECT_EQ(r, sent);
      }
      continue;
    }
    if (m.id == 1 || m.id == 2) continue;  // the session stays open for the rest
    Bytes r = fb_record(u16(m.size), u16(m.id), session);
    Bytes sent = r;
    ASSERT_TRUE(fb->write_all(r));
    // Some requests are a record plus a block. The block has to go out before the reply is read,
    // or both ends would wait for each other.
    if (m.id == 0xE004) {
      ASSERT_TRUE(fb->write_all(transfer_block({})));
    }
    if (m.id == 53 || m.id == 54) {
      ASSERT_TRUE(fb->write_all(Bytes{4, 0, 4, 0}));  // empty id list
    }
    // The reply is read into the request's own buffer, so exactly m.size bytes are taken. A reply
    // of another size would fail here or put the following messages out of step.
    ASSERT_TRUE(fb->read_all(r));
    EXPECT_EQ(rd16(r, 0), m.size);
    EXPECT_EQ(rd16(r, 2), m.id);
    EXPECT_EQ(rd16(r, 6), session);
    EXPECT_EQ(rd16(r, m.size - 2), m.size);
    // This reply has a block behind it. Left unread, its four bytes would be taken for the start
    // of the next reply.
    if (m.id == 0xE003) {
      Bytes block(4);  // asked for 0 bytes: an empty block
      ASSERT_TRUE(fb->read_all(block));
      EXPECT_EQ(block, (Bytes{4, 0, 4, 0}));
    }
    if (!implemented(m.channel, m.id)) {
      EXPECT_EQ(rd16(r, 4), 1u);
      le16(r, 4, 0);
      EXPECT_EQ(r, sent);
    }
  }
  // Still in step on both channels.
  EXPECT_EQ(rd32(get_user(*sys, 1), 8), 0u);
  Bytes info = fb_record(846, 3, session);
  ASSERT_TRUE(exchange(*fb, info));
  EXPECT_EQ(rd16(info, 4), 0u);
}

TEST_F(ProtocolTest, SessionIdsAreNonZeroAndUnique) {
  auto a = faxbios();
  auto b = faxbios();
  // Golden FB_OPEN_SESSION request: length 138, id 1, status 0, session 0, zero body, copy 138.
  Bytes r = {0x8a, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The 8 bytes above are filled with zeros up to 136, and the two bytes of the length copy make
  // 138, which is 0x8a.
  r.resize(136, 0);
  r.push_back(0x8a);
  r.push_back(0x00);
  ASSERT_TRUE(exchange(*a, r));
  EXPECT_EQ(rd16(r, 4), 0u);
  const u16 s1 = rd16(r, 6);
  // A further session does not replace the first: s2 must still work below after s1 is closed.
  const u16 s2 = open_session(*a);  // a second session on the same channel
  const u16 s3 = open_session(*b);
  EXPECT_NE(s1, 0);
  EXPECT_NE(s2, 0);
  EXPECT_NE(s3, 0);
  EXPECT_NE(s1, s2);
  EXPECT_NE(s1, s3);
  EXPECT_NE(s2, s3);

  // Requests need a session open on their own connection.
  Bytes info = fb_record(846, 3, s3);
  ASSERT_TRUE(exchange(*a, info));
  EXPECT_EQ(rd16(info, 4), 10u);
  Bytes close = fb_record(20, 2, s1);
  ASSERT_TRUE(exchange(*a, close));
  EXPECT_EQ(rd16(close, 4), 0u);
  // The request is built afresh because exchange() put the reply, with its status 10, into the
  // same buffer.
  info = fb_record(846, 3, s1);
  ASSERT_TRUE(exchange(*a, info));
  EXPECT_EQ(rd16(info, 4), 10u) << "closed session";
  info = fb_record(846, 3, s2);
  ASSERT_TRUE(exchange(*a, info));
  EXPECT_EQ(rd16(info, 4), 0u);
}

TEST_F(ProtocolTest, ServerInfoGivesBothPathsEndingInABackslash) {
  auto fb = faxbios();
  const u16 s = open_session(*fb);
  Bytes r = fb_record(846, 3, s);
  ASSERT_TRUE(exchange(*fb, r));
  EXPECT_EQ(rd16(r, 4), 0u);
  // The first path field runs from 12 to 572, where the second begins. That one ends at 844, and
  // the length copy brings the record to 846.
  EXPECT_EQ(str_at(r, 12, 560), "C:\\BRIVON\\DATA\\");
  EXPECT_EQ(str_at(r, 572, 272), "C:\\BRIVON\\PHONE\\");
}

// One badly framed request. The flag picks the channel, and the function builds the bytes once the
// session id is known; system cases are passed 0 and ignore it.
struct BadFraming {
  const char* name;
  bool faxbios;
  Bytes (*request)(u16 session);
};

// Each of these closes the connection (and is logged); the server goes on serving others.
TEST_F(ProtocolTest, BadFramingClosesTheConnection) {
  const BadFraming cases[] = {
      {"system_unknown_id", false, [](u16) { return sys_record(68, 51); }},
      {"system_wrong_length", false, [](u16) { return sys_record(68, 4); }},  // SYS_GET_USER is 152
      {"system_length_zero", false, [](u16) { Bytes r = sys_record(68, 0); le32(r, 0, 0); return r; }},
      {"faxbios_unknown_id", true, [](u16 s) { return fb_record(24, 58, s); }},
      {"faxbios_unknown_second_group_id", true, [](u16 s) { return fb_record(24, 0xE00B, s); }},
      {"faxbios_wrong_length", true, [](u16 s) { Bytes r = fb_record(24, 25, s); le16(r, 0, 26); r.resize(26); return r; }},
      {"faxbios_bad_length_copy", true, [](u16 s) { Bytes r = fb_record(24, 25, s); le16(r, 22, 25); return r; }},
      {"write_block_too_long", true,
       [](u16 s) {
         Bytes r = fb_record(32, 0xE004, s);
         // The block's own lengths agree, so it is the payload of 4097 bytes that must be refused,
         // not the framing.
         Bytes block = transfer_block(Bytes(4097, 1));
         r.insert(r.end(), block.begin(), block.end());
         return r;
       }},
      {"write_block_shorter_than_its_frame", true,
       [](u16 s) {
         Bytes r = fb_record(32, 0xE004, s);
         // The two length fields alone take 4 bytes, so a length of 3 is impossible. Nothing
         // follows it: the server has to decide from the length and not wait for more.
         r.insert(r.end(), {3, 0});
         return r;
       }},
      {"write_block_bad_copy", true,
       [](u16 s) {
         Bytes r = fb_record(32, 0xE004, s);
         Bytes block = transfer_block(Bytes(10, 1));
         // Ten bytes of data make a block of 2 + 10 + 2 = 14. The length copy sits at 12 and 13,
         // so this changes it from 14 to 0.
         block[12] = 0;
         r.insert(r.end(), block.begin(), block.end());
         return r;
       }},
      {"read_more_than_a_chunk", true, [](u16 s) { Bytes r = fb_record(32, 0xE003, s); le16(r, 20, 4097); return r; }},
      {"id_list_length_not_matching_count", true,
       [](u16 s) {
         Bytes r = fb_record(28, 53, s);
         // The record announces 2 ids, which needs a block of 2 * 2 + 4 = 8 bytes. The block sent
         // is well formed in itself, but is 6 bytes long and holds one id.
         le16(r, 14, 2);
         r.insert(r.end(), {6, 0, 1, 0, 6, 0});
         return r;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto ch = c.faxbios ? faxbios() : system();
    // With a valid session open, a Faxbios case cannot be refused merely for lacking one.
    const u16 s = c.faxbios ? open_session(*ch) : 0;
    Bytes r = c.request(s);
    ASSERT_TRUE(ch->write_all(r));
    EXPECT_TRUE(closed_by_peer(*ch));
  }
  // 0x33 is 51, the unknown system id of the first case.
  EXPECT_TRUE(logged("unknown message id 0x33"));
  EXPECT_TRUE(logged("badly framed block"));
  auto ch = system();
  EXPECT_EQ(logon(*ch, "admin", kAdminPassword), 0u);
}

TEST_F(ProtocolTest, ARequestCutShortEndsTheConnectionQuietly) {
  auto ch = system();
  Bytes r = logon_request("admin", kAdminPassword);
  // The record stops after 40 bytes and the connection is then closed, so the rest of the logon
  // never comes. A new connection must still be served.
  r.resize(40);
  ASSERT_TRUE(ch->write_all(r));
  ch->close();
  auto again = system();
  EXPECT_EQ(logon(*again, "admin", kAdminPassword), 0u);
}

}  // namespace
}  // namespace brivon::emulator::testing
