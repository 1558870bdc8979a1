// String tables, tab lists and message boxes.
#include <gtest/gtest.h>

#include "brivon/link/message_service.h"
#include "brivon/link/string_table.h"
#include "brivon/link/testing/scripted_messages.h"

namespace brivon::link {
namespace {

using testing::ScriptedMessages;
using Parts = std::vector<std::string>;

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
  EXPECT_EQ(link_strings().text(9999), "");
}

TEST(FormatMessage, OneArgumentAtTheFirstPattern) {
  EXPECT_EQ(format_message("Route received fax to user %s?", "JSMITH"), "Route received fax to user JSMITH?");
  EXPECT_EQ(format_message("%s and %s", "a"), "a and %s");
  EXPECT_EQ(format_message("100%% of %s", "x"), "100% of x");
  // The argument is text, not a pattern.
  EXPECT_EQ(format_message("file %s", "%s%n%d"), "file %s%n%d");
  EXPECT_EQ(format_message("no pattern", "x"), "no pattern");
  EXPECT_EQ(format_message("%s", std::string(3000, 'a')).size(), kMaxMessageText);
}

TEST(Messages, LookUpTextsInTheInstalledTable) {
  ScriptedMessages messages;
  messages.answer_next(Answer::No);
  EXPECT_EQ(Message(kStrNoPreferredServer, kStrWarning, Buttons::YesNo, Icon::Question), Answer::No);
  EXPECT_EQ(Message(kStrError, kStrError, Buttons::YesNo, Icon::None), Answer::Yes);  // script used up

  StringTable own = link_strings();
  own.set(569, "Route received fax to user %s?");
  own.set(570, "Route Fax");
  set_string_table(&own);
  MessageWithText(569, 570, Buttons::YesNo, Icon::Question, "AB");
  set_string_table(nullptr);

  ASSERT_EQ(messages.calls().size(), 3u);
  const MessageRequest& first = messages.calls()[0];
  EXPECT_EQ(first.caption, "Warning");
  EXPECT_EQ(first.buttons, Buttons::YesNo);
  const MessageRequest& third = messages.calls()[2];
  EXPECT_EQ(third.text, "Route received fax to user AB?");
  EXPECT_EQ(third.caption, "Route Fax");
  EXPECT_EQ(third.argument, "AB");
  EXPECT_EQ(string_table().text(569), "");  // default table again
}

TEST(Messages, CaptionIsCutAndNothingInstalledGivesTheFirstButton) {
  {
    ScriptedMessages messages;
    MessageLiteral("/tmp/x", std::string(60, 'c'), Buttons::Ok, Icon::None);
    EXPECT_EQ(messages.calls().at(0).caption.size(), kMaxMessageCaption);
    EXPECT_EQ(messages.calls().at(0).text_id, 0);
  }
  EXPECT_EQ(message_service(), nullptr);
  EXPECT_EQ(Message(kStrError, kStrError, Buttons::RetryCancel, Icon::Error), Answer::Retry);
  EXPECT_EQ(Message(kStrError, kStrError, Buttons::OkCancel, Icon::Error), Answer::Ok);
}

}  // namespace
}  // namespace brivon::link
