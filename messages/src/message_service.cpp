/*
 * Builds a MessageRequest from string table numbers or literal texts and passes it to whichever
 * service is installed. The three public calls end in the local show(), which cuts both texts to
 * their limits and falls back on default_answer() when no service is set.
 */
#include "brivon/messages/message_service.h"

#include <atomic>

#include "brivon/base/text.h"
#include "brivon/link/string_table.h"

namespace brivon::link {
namespace {

// Not owned. The atomic guards the pointer alone, so whoever installs a service must keep it alive
// until it is uninstalled and no call is still inside it.
std::atomic<MessageService*> g_service{nullptr};

Answer show(MessageRequest request) {
  request.text = utf8_prefix(request.text, kMaxMessageText);
  request.caption = utf8_prefix(request.caption, kMaxMessageCaption);
  // Loaded once, so the null test and the call see the same pointer even if another thread swaps
  // it.
  MessageService* service = g_service.load();
  return service ? service->show(request) : default_answer(request.buttons);
}

}  // namespace

void set_message_service(MessageService* service) { g_service.store(service); }
MessageService* message_service() { return g_service.load(); }

Answer default_answer(Buttons buttons) {
  switch (buttons) {
    case Buttons::Ok:
    case Buttons::OkCancel: return Answer::Ok;
    case Buttons::YesNo:
    case Buttons::YesNoCancel: return Answer::Yes;
    case Buttons::RetryCancel: return Answer::Retry;
    case Buttons::YesNoDefaultNo: return Answer::No;
  }
  // Reached only by a value outside the enumerators.
  return Answer::Ok;
}

std::string format_message(std::string_view pattern, std::string_view argument) {
  std::string out;
  out.reserve(pattern.size() + argument.size());
  bool inserted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // A % before any other character, a second %s or a % at the end is copied as it stands.
    if (c == '%' && i + 1 < pattern.size()) {
      const char next = pattern[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next == 's' && !inserted) {
        out += argument;
        inserted = true;
        ++i;
        continue;
      }
    }
    out += c;
  }
  // Cut after the insertion, so a long argument counts towards the limit.
  return utf8_prefix(out, kMaxMessageText);
}

Answer Message(int text_id, int caption_id, Buttons buttons, Icon icon) {
  const StringTable& table = string_table();
  MessageRequest request;
  request.text_id = text_id;
  request.caption_id = caption_id;
  request.text = std::string(table.text(text_id));
  request.caption = std::string(table.text(caption_id));
  request.buttons = buttons;
  request.icon = icon;
  return show(std::move(request));
}

Answer MessageWithText(int text_id, int caption_id, Buttons buttons, Icon icon, std::string_view argument) {
  const StringTable& table = string_table();
  MessageRequest request;
  request.text_id = text_id;
  request.caption_id = caption_id;
  request.text = format_message(table.text(text_id), argument);
  request.caption = std::string(table.text(caption_id));
  request.buttons = buttons;
  request.icon = icon;
  request.argument = std::string(argument);
  return show(std::move(request));
}

Answer MessageLiteral(std::string_view text, std::string_view caption, Buttons buttons, Icon icon) {
  MessageRequest request;
  request.text = std::string(text);
  request.caption = std::string(caption);
  request.buttons = buttons;
  request.icon = icon;
  return show(std::move(request));
}

}  // namespace brivon::link
