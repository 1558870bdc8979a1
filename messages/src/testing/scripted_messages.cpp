/*
 * Keeps a copy of each request and takes answers from the front of a queue. Because the
 * constructor saves the service it replaces, nested instances must be destroyed in reverse order
 * of creation.
 */
#include "brivon/messages/testing/scripted_messages.h"

namespace brivon::link::testing {

ScriptedMessages::ScriptedMessages() : previous_(message_service()) { set_message_service(this); }

ScriptedMessages::~ScriptedMessages() { set_message_service(previous_); }

Answer ScriptedMessages::show(const MessageRequest& request) {
  calls_.push_back(request);
  if (script_.empty()) return default_answer(request.buttons);
  const Answer answer = script_.front();
  script_.pop_front();
  return answer;
}

std::vector<int> ScriptedMessages::text_ids() const {
  std::vector<int> ids;
  for (const auto& call : calls_) ids.push_back(call.text_id);
  return ids;
}

}  // namespace brivon::link::testing
