// Test doubles of the link's channels: an in-memory server peer and a transport that opens it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/platform/channel.h"

namespace brivon::link::testing {

// An in-memory peer standing in for the server's end of one pipe. Everything the link writes is
// kept in written(); reads are served from queued reply bytes. A failure can be armed for the next
// write or read, or the peer can drop after a number of bytes.
class FakeChannel : public platform::Channel {
 public:
  bool write_all(std::span<const u8> bytes) override;
  bool read_all(std::span<u8> bytes) override;
  void close() override { closed_ = true; }
  bool whole_records() const override { return whole_records_; }
  // Makes the link move one record per write and read, as over a plug-in.
  void set_whole_records(bool on) { whole_records_ = on; }

  // Bytes the next reads deliver, in order.
  void queue_reply(std::span<const u8> bytes);
  // Called on every complete write with the bytes written; may queue replies (a scripted server).
  std::function<void(FakeChannel&, std::span<const u8>)> on_write;

  void fail_next_write() { fail_write_ = true; }
  void fail_next_read() { fail_read_ = true; }
  // Accepts this many more written bytes, then every write fails (a peer that went away).
  void drop_after_written(size_t bytes) { drop_after_ = written_.size() + bytes; }

  const std::vector<u8>& written() const { return written_; }
  // The separate write_all() calls, in order.
  const std::vector<std::vector<u8>>& writes() const { return writes_; }
  size_t pending_reply_bytes() const { return reply_.size(); }
  size_t reads() const { return reads_; }
  bool closed() const { return closed_; }

 private:
  std::vector<u8> written_;
  std::vector<std::vector<u8>> writes_;
  std::deque<u8> reply_;
  size_t reads_ = 0;
  size_t drop_after_ = SIZE_MAX;
  bool fail_write_ = false;
  bool fail_read_ = false;
  bool closed_ = false;
  bool whole_records_ = false;
};

// Opens FakeChannels by pipe path. A path can be made to fail; every opened channel stays
// reachable (the transport keeps a shared reference) so tests can inspect it after the link closed it.
class FakeTransport : public platform::Transport {
 public:
  Result<std::unique_ptr<platform::Channel>> open(std::string_view pipe_path) override;

  void fail_open(std::string_view pipe_path) { failing_.push_back(std::string(pipe_path)); }
  // Called with each channel as it is opened (to attach a scripted server).
  std::function<void(std::string_view pipe_path, FakeChannel&)> on_open;

  // Paths opened, in order (failed attempts included).
  const std::vector<std::string>& attempts() const { return attempts_; }
  // The most recent channel opened for a path, or null.
  FakeChannel* channel(std::string_view pipe_path) const;

 private:
  std::vector<std::string> failing_;
  std::vector<std::string> attempts_;
  std::vector<std::pair<std::string, std::shared_ptr<FakeChannel>>> opened_;
};

}  // namespace brivon::link::testing
