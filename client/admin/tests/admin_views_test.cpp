// The administration windows' view rules: list choices that never run past a table, speed and
// address lists from a device type, and the selection after a removal.
#include "brivon/client/admin_views.h"

#include <gtest/gtest.h>

#include "brivon/records/admin.h"
#include "brivon/records/link.h"

namespace brivon::client::admin {
namespace {

TEST(AdminViews, StoredValuesOutsideATableSelectNothing) {
  EXPECT_EQ(table_index(2, 3), 2);
  EXPECT_EQ(table_index(3, 3), std::nullopt);
  EXPECT_EQ(table_index(0xFFFFFFFF, 3), std::nullopt);
  // Attached image format: codes 0, 2, 3, 4 in list order; 1 is no entry.
  EXPECT_EQ(fax_image_index(0), 0);
  EXPECT_EQ(fax_image_index(3), 2);
  EXPECT_EQ(fax_image_index(4), 3);
  EXPECT_EQ(fax_image_index(1), std::nullopt);
  EXPECT_EQ(right_text(link::kRightSchedulePriority), "Schedule w/Priority");
}

TEST(AdminViews, ModemSpeedsUpToTheChosenOne) {
  // A type offering 2400 to 14400 (bits 0 to 5); the device allows up to 9600 (bits 0 to 3).
  const auto choices = modem_speed_choices(0x3F);
  ASSERT_EQ(choices, (std::vector<u32>{2400, 4800, 7200, 9600, 12000, 14400}));
  EXPECT_EQ(modem_speed_index(choices, 0x0F), 3);
  EXPECT_EQ(modem_speed_bits(choices, 4), 0x1Fu);
  // Gaps in the type's speeds stay gaps.
  const auto gapped = modem_speed_choices(0b101001);  // 2400, 9600, 14400
  EXPECT_EQ(modem_speed_bits(gapped, 1), 0b1001u);
  EXPECT_EQ(modem_speed_index(gapped, 0b10), std::nullopt);  // 4800 is not offered
  EXPECT_EQ(modem_speed_index(choices, 0), std::nullopt);
  EXPECT_EQ(modem_speed_bits(choices, 6), 0u);
  EXPECT_EQ(link::kHostSpeeds[host_speed_index(38400)], 38400u);
  EXPECT_EQ(link::kHostSpeeds[host_speed_index(115200)], 19200u);
}

TEST(AdminViews, AddressListsFromTheTypesChoices) {
  brivon::admin::Capabilities caps;
  caps.flags = link::kCapAddressList;
  caps.address_flags = link::kAddressRelative;
  caps.base_address = 0x200;
  caps.addresses = {0x40, 0x80};
  AddressList list = address_list(caps, 0x280, false);
  EXPECT_EQ(list.texts, (std::vector<std::string>{"40", "80"}));  // shown without the base
  EXPECT_EQ(list.values, (std::vector<u32>{0x240, 0x280}));       // read back with it
  EXPECT_EQ(list.selected, 1);
  EXPECT_TRUE(list.enabled);

  caps = {};
  caps.flags = link::kCapParagraphList;
  caps.paragraphs = {0x2E, 0x3E};
  list = address_list(caps, 0x3E0, false);
  EXPECT_EQ(list.texts, (std::vector<std::string>{"2E0", "3E0"}));
  EXPECT_EQ(list.selected, 1);
  EXPECT_EQ(address_list(caps, 0x300, false).selected, std::nullopt);

  // A board's further line with fixed addresses: only its own address, disabled.
  caps = {};
  caps.flags = link::kCapAddressList;
  caps.address_flags = link::kAddressFixedFurtherLines;
  caps.addresses = {0x40};
  list = address_list(caps, 0x2A8, true);
  EXPECT_EQ(list.texts, (std::vector<std::string>{"2A8"}));
  EXPECT_EQ(list.selected, 0);
  EXPECT_FALSE(list.enabled);
  EXPECT_TRUE(address_list(caps, 0x40, false).enabled);  // the first line chooses
  EXPECT_FALSE(address_list({}, 0x300, false).enabled);
}

TEST(AdminViews, SelectionAfterRemovalAndSortedInsert) {
  EXPECT_EQ(index_after_removal(1, 3), 1);
  EXPECT_EQ(index_after_removal(3, 3), 2);
  EXPECT_EQ(index_after_removal(0, 0), std::nullopt);
  const std::vector<std::string> names{"admin", "Bo", "smith"};
  EXPECT_EQ(sorted_position(names, "carl"), 2u);
  EXPECT_EQ(sorted_position(names, "BO"), 2u);
  EXPECT_EQ(sorted_position(names, "Zed"), 3u);
  EXPECT_EQ(sorted_position({}, "a"), 0u);
}

}  // namespace
}  // namespace brivon::client::admin
