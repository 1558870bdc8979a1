// The person record, the group record and the id block against bytes typed in from their tables.
#include <gtest/gtest.h>

#include "brivon/directory/id_block.h"
#include "brivon/directory/person.h"
#include "golden.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::directory {
namespace {

using testing::chars;
using testing::record;
using testing::same_bytes;

// A person as the server keeps it, the bytes the client does not use filled in.
const std::vector<u8> kPersonBytes = record(294, {
    {0, {0x02, 0x01}},                       // record id 0x0102
    {2, chars("Smith")},                     // Last Name char[20]
    {22, chars("Jane")},                     // First Name char[20]
    {42, chars("Keldan")},                   // Company char[32]
    {74, chars("VIP")},                      // Notes char[32]
    {106, chars("555-0100")},                // Fax Number char[32]
    {138, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9}},  // 10 bytes not used
    {148, chars("B42")},                     // Billing Data char[22]
    {170, chars("555-0199")},                // Voice Number char[32]
    {202, {0xB0}},                           // first of 52 bytes not used
    {253, {0xB1}},                           // last of them
    {254, {0x00, 0x80, 0x01, 0x10}},         // flags: polling, BFT, company in log
    {258, chars("PC1")},                     // Polling Code char[21]
    {279, {0xC0}},                           // first of 13 bytes not used
    {291, {0xC1}},                           // last of them
    {292, {0x34, 0x12}},                     // u16 carried from read to write
});

TEST(PersonRecord, DecodesEveryField) {
  const Person p = decode_person(kPersonBytes);
  EXPECT_EQ(p.id, 0x0102);
  EXPECT_EQ(p.last_name, "Smith");
  EXPECT_EQ(p.first_name, "Jane");
  EXPECT_EQ(p.company, "Keldan");
  EXPECT_EQ(p.notes, "VIP");
  EXPECT_EQ(p.fax_number, "555-0100");
  EXPECT_EQ(p.billing, "B42");
  EXPECT_EQ(p.voice_number, "555-0199");
  EXPECT_EQ(p.flags, kPersonPolling | kPersonBft | kPersonCompanyInLog);
  EXPECT_EQ(p.polling_code, "PC1");
}

TEST(PersonRecord, WriteKeepsTheBytesTheClientDoesNotUse) {
  Person p = decode_person(kPersonBytes);
  std::vector<u8> out(294);
  encode_person(p, out);
  EXPECT_TRUE(same_bytes(out, kPersonBytes));
}

TEST(PersonRecord, NewPersonIsZeroButForItsFieldsAndUnknownFlagsAreNotWritten) {
  Person p;
  p.first_name = "Ann";
  p.fax_number = "1";
  p.flags = kPersonBft | 0x00000001 | 0x80000000;
  std::vector<u8> out(294, 0xEE);
  encode_person(p, out);
  EXPECT_TRUE(same_bytes(out, record(294, {
                                  {22, chars("Ann")},               // First Name
                                  {106, chars("1")},                // Fax Number
                                  {254, {0x00, 0x00, 0x01, 0x00}},  // flags: BFT only
                              })));
}

TEST(PersonRecord, TextsAreCutToTheirWidthAndTravelAsWindows1252) {
  Person p;
  p.last_name = std::string(30, 'x');  // 19 characters fit
  p.company = "Caf\xC3\xA9";           // UTF-8 e-acute
  std::vector<u8> out(294);
  encode_person(p, out);
  std::vector<u8> last(19, 'x');
  EXPECT_TRUE(same_bytes(out, record(294, {
                                  {2, last},                         // Last Name, 19 + NUL
                                  {42, {'C', 'a', 'f', 0xE9}},       // Company in Windows-1252
                              })));
  EXPECT_EQ(decode_person(out).company, "Caf\xC3\xA9");
}

TEST(GroupRecord, Decodes) {
  const auto bytes = record(44, {
      {0, {0x09, 0x00}},       // group id 9
      {2, chars("Sales")},     // group name char[40]
      {42, {0x03, 0x00}},      // member count 3
  });
  const Group g = decode_group(bytes);
  EXPECT_EQ(g.id, 9);
  EXPECT_EQ(g.name, "Sales");
  EXPECT_EQ(g.member_count, 3);
}

TEST(PersonDisplayName, FollowsTheNameOrderAndFallsBack) {
  struct Row {
    const char* first;
    const char* last;
    const char* company;
    const char* fax;
    NameOrder order;
    const char* shown;
  };
  const Row rows[] = {
      {"Jane", "Smith", "Keldan", "1", NameOrder::LastFirst, "Smith, Jane"},
      {"Jane", "Smith", "Keldan", "1", NameOrder::FirstLast, "Jane Smith"},
      {"Jane", "", "Keldan", "1", NameOrder::LastFirst, "Jane"},
      {"", "Smith", "Keldan", "1", NameOrder::LastFirst, "Keldan"},
      {"", "Smith", "", "555", NameOrder::FirstLast, "555"},
  };
  for (const Row& r : rows) {
    Person p;
    p.first_name = r.first;
    p.last_name = r.last;
    p.company = r.company;
    p.fax_number = r.fax;
    EXPECT_EQ(person_display_name(p, r.order), r.shown) << r.first << "/" << r.last;
  }
}

TEST(IdBlock, ThreeIdsMakeTenBytes) {
  const std::vector<u16> ids = {0x0011, 0x0222, 0x3333};
  EXPECT_TRUE(same_bytes(build_id_block(ids), std::vector<u8>{
                                                  0x0A, 0x00,  // block length 10
                                                  0x11, 0x00,  // id 1
                                                  0x22, 0x02,  // id 2
                                                  0x33, 0x33,  // id 3
                                                  0x0A, 0x00,  // block length again
                                              }));
}

TEST(IdBlock, ParseChecksBothLengthWords) {
  const std::vector<u8> good = {0x08, 0x00, 0x05, 0x00, 0x06, 0x00, 0x08, 0x00};
  auto ids = parse_id_block(good, 2);
  ASSERT_TRUE(ids);
  EXPECT_EQ(*ids, (std::vector<u16>{5, 6}));

  std::vector<u8> bad_tail = good;
  bad_tail[6] = 0x0A;
  EXPECT_EQ(parse_id_block(bad_tail, 2).error().code, kErrMalformedReply);
  std::vector<u8> bad_head = good;
  bad_head[0] = 0x06;
  EXPECT_EQ(parse_id_block(bad_head, 2).error().code, kErrMalformedReply);
  EXPECT_EQ(parse_id_block(good, 3).error().code, kErrMalformedReply);  // too short for 3 ids
}

}  // namespace
}  // namespace brivon::directory
