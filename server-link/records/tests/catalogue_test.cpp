// The catalogue against its sizes typed in from the message tables.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "brivon/records/catalogue.h"

namespace brivon::link {
namespace {

// System channel, ids 0 to 50.
const u32 kSysSizes[51] = {
    68,  128, 156, 32,  152, 152, 96,  36,  36,  32,   // 0-9
    32,  300, 300, 36,  48,  40,  40,  40,  144, 244,  // 10-19
    32,  36,  36,  244, 244, 220, 220, 444, 436, 124,  // 20-29
    236, 32,  236, 236, 88,  112, 300, 300, 64,  60,   // 30-39
    32,  60,  60,  400, 396, 32,  396, 396, 68,  592,  // 40-49
    112,                                               // 50
};

// Faxbios channel, ids 1 to 57 (index 0 unused).
const u16 kFbSizes[58] = {
    0,   138, 20,  846, 332, 136, 190, 22,  322, 98,   // 0-9
    70,  34,  318, 66,  24,  24,  34,  26,  26,  22,   // 10-19
    320, 198, 358, 22,  24,  24,  24,  34,  438, 558,  // 20-29
    206, 30,  24,  24,  256, 104, 272, 200, 102, 22,   // 30-39
    26,  36,  22,  106, 32,  36,  32,  32,  22,  86,   // 40-49
    254, 254, 846, 28,  28,  32,  180, 24,             // 50-57
};

// Faxbios channel, ids 0xE000 to 0xE00A.
const u16 kFbSecondSizes[11] = {108, 24, 36, 32, 32, 100, 28, 28, 102, 102, 24};

// Names typed in by hand for the first and last ids of each range and a few between. The loop over
// the catalogue only shows that its names agree with the lookup functions, not that they are the
// intended ones.
const std::map<u32, std::string_view> kSysNamed = {
    {0, "SYS_LOGON"}, {4, "SYS_GET_USER"}, {5, "SYS_PUT_USER"}, {6, "SYS_FIND_USER"}, {50, "SYS_GET_COVER_PAGE"}};
const std::map<u32, std::string_view> kFbNamed = {
    {1, "FB_OPEN_SESSION"}, {25, "FB_OPEN_SEND_FOLDER"},  {56, "FB_CREATE_DIRECTORY"},
    {0xE000, "FB_FILE_OPEN"}, {0xE003, "FB_FILE_READ"}, {0xE00A, "FB_CONFIG_CHANGED"}};

// Walks the catalogue once, comparing each entry with the typed table and with the lookup
// functions, and collects the ids per channel to prove at the end that none is missing.
TEST(Catalogue, EverySizeMatchesTheTables) {
  std::set<u32> sys_ids, fb_ids;
  for (const MessageInfo& m : kCatalogue) {
    if (m.channel == Channel::System) {
      // Stops the test before an id outside the table is used as an index.
      ASSERT_LE(m.id, 50u) << m.name;
      EXPECT_EQ(m.size, kSysSizes[m.id]) << m.name;
      EXPECT_EQ(sys_size(m.id), m.size) << m.name;
      EXPECT_EQ(sys_name(m.id), m.name);
      EXPECT_TRUE(sys_ids.insert(m.id).second) << "duplicate " << m.name;
    } else {
      if (is_fb_second_group(m.id)) {
        ASSERT_LE(m.id, 0xE00Au) << m.name;
        EXPECT_EQ(m.size, kFbSecondSizes[m.id - 0xE000]) << m.name;
      } else {
        // Id 0 must fail here, because slot 0 of the table is only filler that lets ids index it
        // directly.
        ASSERT_TRUE(m.id >= 1 && m.id <= 57) << m.name;
        EXPECT_EQ(m.size, kFbSizes[m.id]) << m.name;
      }
      EXPECT_EQ(fb_size(m.id), m.size) << m.name;
      EXPECT_EQ(fb_name(m.id), m.name);
      EXPECT_TRUE(fb_ids.insert(m.id).second) << "duplicate " << m.name;
    }
  }
  // The ids are distinct and within range, so 51 of them must be exactly 0 to 50. The same
  // reasoning covers 57 plus 11 on the faxbios channel.
  EXPECT_EQ(sys_ids.size(), 51u);
  EXPECT_EQ(fb_ids.size(), 57u + 11u);
}

TEST(Catalogue, NamesAndUnknownIds) {
  for (const auto& [id, name] : kSysNamed) EXPECT_EQ(sys_name(id), name);
  for (const auto& [id, name] : kFbNamed) EXPECT_EQ(fb_name(id), name);
  for (u32 id : {51u, 0xFFFFFFFFu}) EXPECT_EQ(sys_size(id), 0u);
  // An unknown id has size 0. 58 and 0xE00B lie just past the two ranges; 0x0119 has the low byte
  // 25, a valid id, so a lookup that dropped the high byte would wrongly return 24.
  for (u32 id : {0u, 58u, 0x0119u, 0xE00Bu, 0xF000u}) EXPECT_EQ(fb_size(id), 0u);
}

}  // namespace
}  // namespace brivon::link
