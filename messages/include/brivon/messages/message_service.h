// Message boxes: a text and a caption from the string table by number, a button and icon choice,
// and the answer. GUI programs install a Qt implementation; tests install ScriptedMessages
// (brivon/messages/testing/scripted_messages.h). Without one installed nothing is shown and the
// answer is the dialog's default (the first button).
//
// Only the layer that shows things uses this: the server link and the session return outcomes and
// cannot reach it (brivon_link does not link brivon_messages). The names stay in brivon::link, as
// the scheduling library's exported header declares them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivon::link {

// YesNoDefaultNo: Yes and No with No as the default button (questions whose Yes destroys something).
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, YesNoDefaultNo };
enum class Icon { None, Error, Warning, Question, Information };
enum class Answer { Ok, Cancel, Yes, No, Retry };

// Longest message text and caption shown, in characters.
inline constexpr size_t kMaxMessageText = 2048;
inline constexpr size_t kMaxMessageCaption = 48;

// One message box as asked for: the numbers (0 when the text or caption was given literally) and
// the final texts (argument already formatted in).
struct MessageRequest {
  int text_id = 0;
  int caption_id = 0;
  std::string text;
  std::string caption;
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::None;
  std::optional<std::string> argument;  // MessageWithText's argument
};

class MessageService {
 public:
  virtual ~MessageService() = default;
  // Shows the box modally and returns the button pressed.
  virtual Answer show(const MessageRequest& request) = 0;
};

// The process-wide service. The caller keeps ownership; null uninstalls.
void set_message_service(MessageService* service);
MessageService* message_service();

// Text text_id and caption caption_id from string_table() (brivon/link/string_table.h).
Answer Message(int text_id, int caption_id, Buttons buttons, Icon icon);
// The same with argument formatted into the text at its first "%s" ("%%" is a single "%"). The
// argument is inserted as it is, never read as a pattern.
Answer MessageWithText(int text_id, int caption_id, Buttons buttons, Icon icon, std::string_view argument);
// A box whose text and caption are given literally (caption may be empty: no caption of its own).
Answer MessageLiteral(std::string_view text, std::string_view caption, Buttons buttons, Icon icon);

// The text MessageWithText shows: pattern with argument at the first "%s", cut to kMaxMessageText.
std::string format_message(std::string_view pattern, std::string_view argument);

// The answer a box gives when nothing is installed (its default button).
Answer default_answer(Buttons buttons);

}  // namespace brivon::link
