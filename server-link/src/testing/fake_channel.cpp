/*
 * Plays a pipe channel and the transport that opens it, all in memory. A write is recorded and
 * handed to on_write, which can queue the reply that the following read takes; nothing waits, so a
 * read with too few bytes queued fails at once. The transport makes a new channel for each
 * successful open and lets on_open prepare it before the caller gets it.
 */
#include "brivon/link/testing/fake_channel.h"

#include <algorithm>

namespace brivon::link::testing {

// --- FakeChannel ---

bool FakeChannel::write_all(std::span<const u8> bytes) {
  if (closed_) return false;
  // This failure lasts for one write: the flag drops here, nothing is recorded, and the next write
  // goes through.
  if (fail_write_) {
    fail_write_ = false;
    return false;
  }
  // With a limit of 10 and 8 bytes written, a write of 5 records 2 and fails. Such a partial write
  // reaches neither writes_ nor on_write.
  if (written_.size() + bytes.size() > drop_after_) {
    // The peer took what fitted before it went away.
    const size_t room = drop_after_ > written_.size() ? drop_after_ - written_.size() : 0;
    written_.insert(written_.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
    return false;
  }
  written_.insert(written_.end(), bytes.begin(), bytes.end());
  writes_.emplace_back(bytes.begin(), bytes.end());
  // Called last, when the bytes are already recorded, so a reply the hook queues is in place
  // before the writer starts to read.
  if (on_write) on_write(*this, bytes);
  return true;
}

bool FakeChannel::read_all(std::span<u8> bytes) {
  ++reads_;
  if (closed_) return false;
  if (fail_read_) {
    fail_read_ = false;
    return false;
  }
  if (reply_.size() < bytes.size()) {
    // End of stream: what there was is delivered, then the read fails.
    std::copy(reply_.begin(), reply_.end(), bytes.begin());
    reply_.clear();
    return false;
  }
  std::copy_n(reply_.begin(), bytes.size(), bytes.begin());
  reply_.erase(reply_.begin(), reply_.begin() + std::ptrdiff_t(bytes.size()));
  return true;
}

void FakeChannel::queue_reply(std::span<const u8> bytes) { reply_.insert(reply_.end(), bytes.begin(), bytes.end()); }

// --- FakeTransport ---

namespace {

// The link owns what open() returns; the transport keeps the channel itself for inspection.
class SharedChannel : public platform::Channel {
 public:
  explicit SharedChannel(std::shared_ptr<FakeChannel> channel) : channel_(std::move(channel)) {}
  bool write_all(std::span<const u8> bytes) override { return channel_->write_all(bytes); }
  bool read_all(std::span<u8> bytes) override { return channel_->read_all(bytes); }
  void close() override { channel_->close(); }
  bool whole_records() const override { return channel_->whole_records(); }

 private:
  std::shared_ptr<FakeChannel> channel_;
};

}  // namespace

Result<std::unique_ptr<platform::Channel>> FakeTransport::open(std::string_view pipe_path) {
  // Noted before the failure check, so paths that fail to open count as attempts too.
  attempts_.emplace_back(pipe_path);
  if (std::find(failing_.begin(), failing_.end(), pipe_path) != failing_.end())
    return make_error(platform::kErrConnect, "fake transport: pipe not found", std::string(pipe_path));
  auto channel = std::make_shared<FakeChannel>();
  opened_.emplace_back(std::string(pipe_path), channel);
  if (on_open) on_open(pipe_path, *channel);
  return std::unique_ptr<platform::Channel>(std::make_unique<SharedChannel>(channel));
}

// Searches from the newest, so after a reconnect this gives the channel opened last for the path.
FakeChannel* FakeTransport::channel(std::string_view pipe_path) const {
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it)
    if (it->first == pipe_path) return it->second.get();
  return nullptr;
}

}  // namespace brivon::link::testing
