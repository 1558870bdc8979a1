// The administration lists' own rules: the rights boxes' texts, the selection after a removal and
// the place of a new name in a sorted list.
#include "brivon/client/admin_views.h"

#include <gtest/gtest.h>

#include "brivon/records/link.h"

namespace brivon::client::admin {
namespace {

TEST(AdminViews, RightTexts) {
  EXPECT_EQ(right_text(link::kRightSchedulePriority), "Schedule w/Priority");
  EXPECT_EQ(right_text(link::kRightAdministrator), "System Administrator Account");
  EXPECT_EQ(right_text(0x80000000), "");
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
