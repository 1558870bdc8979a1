// Replies to requests a client sent ahead go out together: while another request is already
// waiting, a reply is held (up to a bound) and written with the next ones, so that a window of
// requests costs the client one wake-up rather than one per reply. The bytes and their order
// are exactly those written one by one.
#pragma once

#include <vector>

#include "brivon/platform/pipe_server.h"

namespace brivon::emulator {

class ReplyBatch final : public platform::Channel {
 public:
  explicit ReplyBatch(platform::ServerChannel& channel) : channel_(channel) {}
  ~ReplyBatch() override { (void)flush(); }

  bool write_all(std::span<const u8> bytes) override {
    held_.insert(held_.end(), bytes.begin(), bytes.end());
    return held_.size() < kMaxHeld || flush();
  }
  bool read_all(std::span<u8> bytes) override {
    // Held replies wait only while the next request is already there.
    if (!held_.empty() && !channel_.input_waiting() && !flush()) return false;
    return channel_.read_all(bytes);
  }
  void close() override {
    (void)flush();
    channel_.close();
  }

  static constexpr size_t kMaxHeld = 64 * 1024;

 private:
  bool flush() {
    if (held_.empty()) return true;
    const bool ok = channel_.write_all(held_);
    held_.clear();
    return ok;
  }

  platform::ServerChannel& channel_;
  std::vector<u8> held_;
};

}  // namespace brivon::emulator
