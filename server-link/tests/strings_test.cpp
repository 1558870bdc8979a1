// String tables and tab lists.
#include <gtest/gtest.h>

#include "brivon/link/string_table.h"

namespace brivon::link {
namespace {

using Parts = std::vector<std::string>;

// A tab ends a part, and text after the last tab counts only when there is some. In "a\t\t" the
// first tab ends "a", the second ends an empty part and nothing is left over, which gives two
// parts.
TEST(SplitTabs, PartsInOrder) {
  EXPECT_EQ(split_tabs(""), Parts{});
  EXPECT_EQ(split_tabs("One"), Parts{"One"});
  EXPECT_EQ(split_tabs("a\tb"), (Parts{"a", "b"}));
  EXPECT_EQ(split_tabs("a\tb\t"), (Parts{"a", "b"}));         // a closing tab adds nothing
  EXPECT_EQ(split_tabs("a\t\tb"), (Parts{"a", "", "b"}));     // an empty part in the middle stays
  EXPECT_EQ(split_tabs("\ta"), (Parts{"", "a"}));
  EXPECT_EQ(split_tabs("a\t\t"), (Parts{"a", ""}));
}

TEST(LinkStrings, MonthsAndClockTexts) {
  const Parts months = link_strings().list(kStrMonths);
  // The size check must stop the test on failure, because the lines below index into the list.
  // Indexes start at 0, so 8 is September.
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months.front(), "Jan");
  EXPECT_EQ(months[8], "Sep");
  EXPECT_EQ(months.back(), "Dec");
  EXPECT_EQ(link_strings().text(kStrAm), "am");
  EXPECT_EQ(link_strings().text(kStrPm), "pm");
  EXPECT_EQ(link_strings().text(kStrWorking), "Working...");
  // The system's own wording, slip included.
  EXPECT_EQ(link_strings().text(kStrAccessDenied),
            "Your have been denied access to the system. Please see your system administrator.");
  EXPECT_EQ(link_strings().text(kStrNoPreferredServer),
            "The system could not find a preferred server setting within the registry.\nWould you like to "
            "select one now?");
  // An id without a text gives an empty string, not an error.
  EXPECT_EQ(link_strings().text(9999), "");
}

}  // namespace
}  // namespace brivon::link
