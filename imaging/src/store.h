// Random-access byte stores (a file on disk, or bytes in memory) and the buffered reader and
// writer that all container bytes and coded data pass through.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "errors.h"

namespace brivon::imaging {

class Store {
 public:
  virtual ~Store() = default;
  virtual u64 size() const = 0;
  // Bytes behind the end are not delivered: the result is the number of bytes read.
  virtual size_t read_at(u64 at, std::span<u8> out) const = 0;
  virtual bool write_at(u64 at, std::span<const u8> in) = 0;
  virtual bool writable() const = 0;

  bool read_exact(u64 at, std::span<u8> out) const { return read_at(at, out) == out.size(); }
  // Remembers a failed write; write errors are not reported through the exports.
  bool write_ok() const { return !write_failed_; }

 protected:
  bool write_failed_ = false;
};

enum class OpenMode { kRead, kReadWrite, kCreate };

// kCreate replaces an existing file.
Result<std::unique_ptr<Store>> open_disk_store(const std::string& path, OpenMode mode);
std::unique_ptr<Store> make_memory_store(std::vector<u8> bytes, bool writable);

// Both paths name one existing file (a copy onto its own source would destroy it).
bool same_file(const std::string& a, const std::string& b);

constexpr size_t kFileBufferSize = 4096;

// Sequential reads from [at, end) through a 4096-byte buffer.
class InBuffer {
 public:
  InBuffer(const Store& store, u64 at, u64 end);
  // The next byte, or -1 behind the end of the range or the file.
  int get() {
    if (pos_ == fill_ && !refill()) return -1;
    return buf_[pos_++];
  }
  u64 position() const { return base_ + pos_; }

 private:
  bool refill();

  const Store& store_;
  u64 base_;  // file offset of buf_[0]
  u64 end_;
  size_t pos_ = 0;
  size_t fill_ = 0;
  std::array<u8, kFileBufferSize> buf_{};
};

// Appends at a file offset through a 4096-byte buffer.
class OutBuffer {
 public:
  OutBuffer(Store& store, u64 at) : store_(store), base_(at) { buf_.reserve(kFileBufferSize); }
  ~OutBuffer() { flush(); }
  OutBuffer(const OutBuffer&) = delete;
  OutBuffer& operator=(const OutBuffer&) = delete;

  void put(std::span<const u8> bytes);
  void put(u8 b) {
    buf_.push_back(b);
    if (buf_.size() >= kFileBufferSize) flush();
  }
  bool flush();
  u64 position() const { return base_ + buf_.size(); }

 private:
  Store& store_;
  u64 base_;  // file offset of buf_[0]
  std::vector<u8> buf_;
};

}  // namespace brivon::imaging
