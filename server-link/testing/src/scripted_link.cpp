/*
 * Builds record bytes for tests and answers one wire of a scripted peer from a queue. answer() and
 * refuse() append to the queue, and each request that gets here is held against its front entry.
 * The script is the peer's fallback handler, so requests with a handler or a status fault of their
 * own never use up an entry.
 */
#include "brivon/link/testing/scripted_link.h"

#include <algorithm>

namespace brivon::testing {

std::vector<u8> le16(u16 v) { return {u8(v), u8(v >> 8)}; }
std::vector<u8> le32(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
std::vector<u8> chars(std::string_view s) { return std::vector<u8>(s.begin(), s.end()); }

std::vector<u8> record(size_t size, std::initializer_list<Patch> patches) {
  std::vector<u8> r(size);
  for (const Patch& p : patches) std::copy(p.bytes.begin(), p.bytes.end(), r.begin() + std::ptrdiff_t(p.at));
  return r;
}

AnswerScript::AnswerScript(link::testing::ScriptedPeer& peer, link::testing::Wire wire) : peer_(peer), wire_(wire) {
  // The handler holds this object's address, so the script must not move and must live as long as
  // the peer takes requests.
  peer_.otherwise(wire_, [this](link::testing::Exchange& e) { return next(e); });
}

AnswerScript& AnswerScript::answer(u32 id, std::vector<Patch> fields, std::vector<u8> block) {
  script_.push_back(Answer{id, 0, std::move(fields), std::move(block)});
  return *this;
}

AnswerScript& AnswerScript::refuse(u32 id, u32 status) {
  script_.push_back(Answer{id, status, {}, {}});
  return *this;
}

u32 AnswerScript::next(link::testing::Exchange& e) {
  // On a mismatch the front entry stays queued and still waits for its own id.
  if (script_.empty() || script_.front().id != e.id) {
    problems_.push_back(script_.empty() ? "unexpected request " + std::to_string(e.id)
                                        : "request " + std::to_string(e.id) + " where " +
                                              std::to_string(script_.front().id) + " was expected");
    e.reply.clear();
    return 0;
  }
  Answer a = std::move(script_.front());
  script_.pop_front();
  for (const Patch& p : a.fields) {
    // In a 20-byte reply a 4-byte field at 16 fits; at 17 it would end at 21, so it is reported
    // and skipped while the other fields still apply.
    if (p.at + p.bytes.size() > e.reply.size()) {
      problems_.push_back("answer field past the end of request " + std::to_string(e.id));
      continue;
    }
    std::copy(p.bytes.begin(), p.bytes.end(), e.reply.begin() + std::ptrdiff_t(p.at));
  }
  e.reply_block = std::move(a.block);
  return a.status;
}

}  // namespace brivon::testing
