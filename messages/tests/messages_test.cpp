// Message boxes: texts from the installed string table, the argument, cut texts, default answers.
#include <gtest/gtest.h>

#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"
#include "brivon/messages/testing/scripted_messages.h"

namespace brivon::link {
namespace {

using testing::ScriptedMessages;

TEST(FormatMessage, OneArgumentAtTheFirstPattern) {
  EXPECT_EQ(format_message("Route received fax to user %s?", "JSMITH"), "Route received fax to user JSMITH?");
  EXPECT_EQ(format_message("%s and %s", "a"), "a and %s");
  EXPECT_EQ(format_message("100%% of %s", "x"), "100% of x");
  // The argument is text, not a pattern.
  EXPECT_EQ(format_message("file %s", "%s%n%d"), "file %s%n%d");
  EXPECT_EQ(format_message("no pattern", "x"), "no pattern");
  // 3000 characters are cut to the 2048 allowed.
  EXPECT_EQ(format_message("%s", std::string(3000, 'a')).size(), kMaxMessageText);
}

TEST(Messages, LookUpTextsInTheInstalledTable) {
  ScriptedMessages messages;
  // No differs from the YesNo default, so the first call shows that the script was used and the
  // second that it ran out.
  messages.answer_next(Answer::No);
  EXPECT_EQ(Message(kStrNoPreferredServer, kStrWarning, Buttons::YesNo, Icon::Question), Answer::No);
  EXPECT_EQ(Message(kStrError, kStrError, Buttons::YesNo, Icon::None), Answer::Yes);  // script used up

  // A copy with two more texts; the table is installed by address, so it must live until
  // set_string_table(nullptr) puts the default back.
  StringTable own = link_strings();
  own.set(569, "Route received fax to user %s?");
  own.set(570, "Route Fax");
  set_string_table(&own);
  MessageWithText(569, 570, Buttons::YesNo, Icon::Question, "AB");
  set_string_table(nullptr);

  ASSERT_EQ(messages.calls().size(), 3u);
  // calls() refers to the live vector; these references hold because no further box is shown.
  const MessageRequest& first = messages.calls()[0];
  EXPECT_EQ(first.caption, "Warning");
  EXPECT_EQ(first.buttons, Buttons::YesNo);
  const MessageRequest& third = messages.calls()[2];
  EXPECT_EQ(third.text, "Route received fax to user AB?");
  EXPECT_EQ(third.caption, "Route Fax");
  EXPECT_EQ(third.argument, "AB");
  // 569 was set only in own, so an empty text shows that lookups no longer go there.
  EXPECT_EQ(string_table().text(569), "");  // default table again
}

TEST(Messages, CaptionIsCutAndNothingInstalledGivesTheFirstButton) {
  {
    ScriptedMessages messages;
    MessageLiteral("/tmp/x", std::string(60, 'c'), Buttons::Ok, Icon::None);
    EXPECT_EQ(messages.calls().at(0).caption.size(), kMaxMessageCaption);
    EXPECT_EQ(messages.calls().at(0).text_id, 0);
  }
  // The recorder's destructor put back the earlier service, which is null as long as no other code
  // installed one. The two calls below therefore reach default_answer().
  EXPECT_EQ(message_service(), nullptr);
  EXPECT_EQ(Message(kStrError, kStrError, Buttons::RetryCancel, Icon::Error), Answer::Retry);
  EXPECT_EQ(Message(kStrError, kStrError, Buttons::OkCancel, Icon::Error), Answer::Ok);
}

}  // namespace
}  // namespace brivon::link
