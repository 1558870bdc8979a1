/*
 * Turns each write on a fake channel into a recorded request and, if the next scripted answer has
 * the same id, into a queued reply. answer and refuse append to one queue and on_write takes from
 * its front, so a test must script in the order the link will ask. A mismatch is noted in
 * problems_ instead of thrown, and the answer stays in the queue.
 */
#include "scripted_server.h"

#include <algorithm>

#include "brivon/records/catalogue.h"

namespace brivon::testing {

std::vector<u8> le16(u16 v) { return {u8(v), u8(v >> 8)}; }
std::vector<u8> le32(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }
std::vector<u8> chars(std::string_view s) { return std::vector<u8>(s.begin(), s.end()); }

std::vector<u8> record(size_t size, std::initializer_list<Patch> patches) {
  std::vector<u8> r(size);
  for (const Patch& p : patches) std::copy(p.bytes.begin(), p.bytes.end(), r.begin() + std::ptrdiff_t(p.at));
  return r;
}

ScriptedServer::ScriptedServer(link::testing::FakeChannel& channel, Channel kind) : kind_(kind) {
  // The callback holds a plain this pointer, so the server must stay at its address while the
  // channel can still call it.
  channel.on_write = [this](link::testing::FakeChannel& c, std::span<const u8> bytes) { on_write(c, bytes); };
}

ScriptedServer& ScriptedServer::answer(u32 id, std::vector<Patch> fields, std::vector<u8> block) {
  script_.push_back(ScriptedAnswer{id, 0, std::move(fields), std::move(block)});
  return *this;
}

ScriptedServer& ScriptedServer::refuse(u32 id, u32 status) {
  script_.push_back(ScriptedAnswer{id, status, {}, {}});
  return *this;
}

std::vector<u32> ScriptedServer::ids() const {
  std::vector<u32> out;
  for (const auto& s : seen_) out.push_back(s.id);
  return out;
}

void ScriptedServer::on_write(link::testing::FakeChannel& channel, std::span<const u8> bytes) {
  // A data block carries no header, so it is taken before the id is read; otherwise its first
  // bytes would be treated as a new request.
  if (block_expected_) {
    block_expected_ = false;
    if (!seen_.empty()) seen_.back().block.assign(bytes.begin(), bytes.end());
    return;
  }
  const bool sys = kind_ == Channel::System;
  const u32 id = sys ? get_u32le(bytes, link::sys_header::kFunction) : get_u16le(bytes, link::fb_header::kFunction);
  seen_.push_back(SeenRequest{id, {bytes.begin(), bytes.end()}, {}});
  // The delete messages are followed by their id block before the reply is read.
  block_expected_ = !sys && (id == link::FB_DELETE_JOBS || id == link::FB_DELETE_RECEIVE_EVENTS);

  if (script_.empty()) {
    problems_.push_back("unexpected request " + std::to_string(id));
    return;
  }
  if (script_.front().id != id) {
    problems_.push_back("request " + std::to_string(id) + " where " + std::to_string(script_.front().id) +
                        " was expected");
    return;
  }
  ScriptedAnswer a = std::move(script_.front());
  script_.pop_front();
  std::vector<u8> reply(bytes.begin(), bytes.end());
  for (const Patch& p : a.fields) {
    if (p.at + p.bytes.size() > reply.size()) {
      problems_.push_back("answer field past the end of request " + std::to_string(id));
      continue;
    }
    std::copy(p.bytes.begin(), p.bytes.end(), reply.begin() + std::ptrdiff_t(p.at));
  }
  // The status is written after the patches, so a field that overlaps it cannot change the
  // scripted result.
  if (sys)
    put_u32le(reply, link::sys_header::kStatus, a.status);
  else
    put_u16le(reply, link::fb_header::kStatus, u16(a.status));
  channel.queue_reply(reply);
  if (!a.block.empty()) channel.queue_reply(a.block);
}

}  // namespace brivon::testing
