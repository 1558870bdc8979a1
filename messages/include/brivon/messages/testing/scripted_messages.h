// A message service for tests: records every box and answers from a script.
#pragma once

#include <deque>
#include <vector>

#include "brivon/messages/message_service.h"

namespace brivon::link::testing {

// Records every message box; answers from the script in order, then the box's default answer.
// Installs itself as the process-wide service for its lifetime and restores the previous one.
class ScriptedMessages : public MessageService {
 public:
  ScriptedMessages();
  ~ScriptedMessages() override;
  ScriptedMessages(const ScriptedMessages&) = delete;
  ScriptedMessages& operator=(const ScriptedMessages&) = delete;

  void answer_next(Answer answer) { script_.push_back(answer); }
  Answer show(const MessageRequest& request) override;

  const std::vector<MessageRequest>& calls() const { return calls_; }
  // The text numbers shown, in order (0 for literal texts).
  std::vector<int> text_ids() const;
  void clear() { calls_.clear(); }

 private:
  std::deque<Answer> script_;
  std::vector<MessageRequest> calls_;
  MessageService* previous_;
};

}  // namespace brivon::link::testing
