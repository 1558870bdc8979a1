// The status, type and priority tables and the title rule.
#include <gtest/gtest.h>

#include "brivon/events/codes.h"
#include "brivon/link/testing/scripted_link.h"

namespace brivon::events {
namespace {

// A code within the table maps to string id 800 plus the code, so 35 gives 835. From 36 up, the id
// and both texts are those of code 11, so 40 and 0xFFFF give 811 rather than 840 or an id far
// outside the range.
TEST(StatusTexts, ShortAndLongTextsByCode) {
  struct Row {
    u16 code;
    int string_id;
    const char* short_text;
    const char* long_text;
  };
  const Row rows[] = {
      {0, 800, "Pending", "Waiting for service"},
      {1, 801, "Done", "Completed successfully"},
      {5, 805, "Fax errror", "Fax communications error"},
      {13, 813, "Error", "Invalid message receieved"},
      {15, 815, "No BFT", "Remote unit does not support BFT"},
      {23, 823, "Line busy", "Number dialed was busy"},
      {34, 834, "No answer", "No answer at destination"},
      {35, 835, "Canceled", "Canceled by user"},
      {36, 811, "Error", "Unknown error encountered"},  // past the table: shown as 11
      {40, 811, "Error", "Unknown error encountered"},
      {0xFFFF, 811, "Error", "Unknown error encountered"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(status_string_id(r.code), r.string_id) << r.code;
    EXPECT_EQ(status_text(r.code).short_text, r.short_text) << r.code;
    EXPECT_EQ(status_text(r.code).long_text, r.long_text) << r.code;
  }
  // Pending (0) and done (1) are not errors. Status 2 and up is, including 40, which lies past the
  // text table.
  EXPECT_FALSE(is_error_status(0));
  EXPECT_FALSE(is_error_status(1));
  EXPECT_TRUE(is_error_status(2));
  EXPECT_TRUE(is_error_status(40));
}

TEST(EventTypes, TopFourBitsOfTheFlagsNameTheType) {
  struct Row {
    u16 flags;
    const char* name;
  };
  // The low twelve bits must not affect the name: 0x1FFF >> 12 is 1, "Binary", and 0x5001 >> 12 is
  // 5. Types 6 and 15 have no name and give an empty text.
  const Row rows[] = {
      {0x0000, "Fax"},    {0x1FFF, "Binary"},  {0x2000, "Print"}, {0x3000, "Mail"},
      {0x4000, "At Work"}, {0x5001, "At Work (BFT)"}, {0x6000, ""}, {0xF000, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(event_type_name(r.flags), r.name) << r.flags;
}

TEST(Priorities, DecimalTextNamesThePriority) {
  EXPECT_EQ(priority_name("0"), "Low");
  EXPECT_EQ(priority_name("1"), "Normal");
  EXPECT_EQ(priority_name("2"), "High");
  EXPECT_EQ(priority_name("3"), "Urgent");
  EXPECT_EQ(priority_name("4"), "");
  EXPECT_EQ(priority_name(""), "");
  // The whole text has to match, so "12" is not taken for its first digit, "Normal".
  EXPECT_EQ(priority_name("12"), "");
}

TEST(ReceiveFlags, RoutingClearsViewedAndAtWorkAndSetsRouted) {
  EXPECT_EQ(routed_flags(0x0000), 0x0008);
  EXPECT_EQ(routed_flags(0x0017), 0x000C);  // 0x1, 0x2, 0x10 gone; printed stays
  EXPECT_EQ(routed_flags(0x0100), 0x0108);  // bits the client does not know stay
}

TEST(FileTitle, TextBehindTheNameWhenItStartsWithATilde) {
  using testing::record;
  struct Row {
    const char* name;
    std::vector<u8> field;
    std::string shown;
  };
  // A title that is present but empty wins over the name: "Q1", zero, "~" shows nothing, while a
  // missing tilde falls back to "Q1".
  const Row rows[] = {
      {"title", record(80, {{0, {'Q', '1', 0x00, '~', 'R', 'e', 'p'}}}), "Rep"},
      {"no tilde", record(80, {{0, {'Q', '1', 0x00, 'R', 'e', 'p'}}}), "Q1"},
      {"plain name", record(80, {{0, {'Q', '1'}}}), "Q1"},
      {"empty title", record(80, {{0, {'Q', '1', 0x00, '~'}}}), ""},
      // A title running to the end of the field is cut there, never read beyond it.
      {"title to the end", [] {
         // 'Q', the zero and the tilde take three of the 80 bytes, which leaves 77 for the title.
         std::vector<u8> f(80, 'T');
         f[0] = 'Q';
         f[1] = 0x00;
         f[2] = '~';
         return f;
       }(),
       std::string(77, 'T')},
      {"name fills the field", std::vector<u8>(80, 'N'), std::string(80, 'N')},
      {"zero at the last byte", [] {
         // The zero at index 79 ends the name with no byte behind it to test for a tilde, so the
         // 79 name bytes are shown.
         std::vector<u8> f(80, 'N');
         f[79] = 0x00;
         return f;
       }(),
       std::string(79, 'N')},
  };
  for (const Row& r : rows) EXPECT_EQ(file_title(r.field), r.shown) << r.name;
}

}  // namespace
}  // namespace brivon::events
