/*
 * Gives byte access by offset to a disk file or a memory block behind one interface, with buffers
 * over it for sequential work. InBuffer fetches a block at a time up to a fixed end; OutBuffer
 * gathers bytes and hands full blocks to write_at. A failed write also sets write_failed_, so it
 * can be noticed after the call.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brivon::imaging {
namespace {

// Owns the descriptor and closes it when destroyed. size_ is kept here rather than asked of the
// system again, so growth of the file by others is not seen.
class DiskStore final : public Store {
 public:
  DiskStore(int fd, u64 size, bool writable) : fd_(fd), size_(size), writable_(writable) {}
  ~DiskStore() override { ::close(fd_); }

  u64 size() const override { return size_; }
  bool writable() const override { return writable_; }

  size_t read_at(u64 at, std::span<u8> out) const override {
    size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(at + done));
      // A signal can interrupt the call before it moves a byte, so it is retried. A result of zero
      // is the end of the file, and the count so far is returned.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    return done;
  }

  bool write_at(u64 at, std::span<const u8> in) override {
    size_t done = 0;
    while (writable_ && done < in.size()) {
      const ssize_t n = ::pwrite(fd_, in.data() + done, in.size() - done, off_t(at + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    // A write that stops halfway still counts the bytes that got in.
    size_ = std::max(size_, at + done);
    if (done != in.size()) write_failed_ = true;
    return done == in.size();
  }

 private:
  int fd_;
  u64 size_;
  bool writable_;
};

class MemoryStore final : public Store {
 public:
  MemoryStore(std::vector<u8> bytes, bool writable) : bytes_(std::move(bytes)), writable_(writable) {}

  u64 size() const override { return bytes_.size(); }
  bool writable() const override { return writable_; }

  size_t read_at(u64 at, std::span<u8> out) const override {
    if (at >= bytes_.size()) return 0;
    const size_t n = size_t(std::min<u64>(out.size(), bytes_.size() - at));
    std::copy_n(bytes_.begin() + ptrdiff_t(at), n, out.begin());
    return n;
  }

  bool write_at(u64 at, std::span<const u8> in) override {
    // A memory store stands in for fuzzing and tests; it never grows past 256 MiB.
    if (!writable_ || at + in.size() > (u64(1) << 28)) {
      write_failed_ = true;
      return false;
    }
    // A write past the end fills the gap with zeros: at offset 10 in a 4-byte store, bytes 4 to 9
    // become 0.
    if (at + in.size() > bytes_.size()) bytes_.resize(size_t(at + in.size()));
    std::copy(in.begin(), in.end(), bytes_.begin() + ptrdiff_t(at));
    return true;
  }

 private:
  std::vector<u8> bytes_;
  bool writable_;
};

}  // namespace

Result<std::unique_ptr<Store>> open_disk_store(const std::string& path, OpenMode mode) {
  int flags = O_RDONLY;
  if (mode == OpenMode::kReadWrite) flags = O_RDWR;
  if (mode == OpenMode::kCreate) flags = O_RDWR | O_CREAT | O_TRUNC;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) {
    return make_error(mode == OpenMode::kCreate ? kErrCreate : kErrOpen,
                      mode == OpenMode::kCreate ? "cannot create file" : "cannot open file", std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return make_error(kErrOpen, "not a regular file");
  }
  return std::unique_ptr<Store>(new DiskStore(fd, u64(st.st_size), mode != OpenMode::kRead));
}

std::unique_ptr<Store> make_memory_store(std::vector<u8> bytes, bool writable) {
  return std::make_unique<MemoryStore>(std::move(bytes), writable);
}

// False also when either path cannot be looked up, as for a destination not yet made.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The end is fixed here; bytes added to the store later are not read.
InBuffer::InBuffer(const Store& store, u64 at, u64 end) : store_(store), base_(at), end_(std::min(end, store.size())) {}

bool InBuffer::refill() {
  // Steps over the whole last block, so unread bytes in it would be skipped.
  base_ += fill_;
  pos_ = fill_ = 0;
  if (base_ >= end_) return false;
  const size_t want = size_t(std::min<u64>(kFileBufferSize, end_ - base_));
  fill_ = store_.read_at(base_, std::span(buf_.data(), want));
  return fill_ > 0;
}

void OutBuffer::put(std::span<const u8> bytes) {
  while (!bytes.empty()) {
    const size_t n = std::min(kFileBufferSize - std::min(buf_.size(), kFileBufferSize), bytes.size());
    buf_.insert(buf_.end(), bytes.begin(), bytes.begin() + ptrdiff_t(n));
    bytes = bytes.subspan(n);
    // A full block goes out at once, and a remainder waits for flush().
    if (buf_.size() >= kFileBufferSize) flush();
  }
}

bool OutBuffer::flush() {
  if (buf_.empty()) return true;
  const bool ok = store_.write_at(base_, buf_);
  // Moves on even when the write failed, so later bytes keep their places in the store.
  base_ += buf_.size();
  buf_.clear();
  return ok;
}

}  // namespace brivon::imaging
