/*
 * Connects to the host's socket, checks who serves it, then takes one capture record at a time.
 * connect() builds a client only once the peer's uid, the hello and a wake pipe are in order; from
 * then on the object owns the socket and both pipe ends. receive() waits on socket and pipe
 * together, decodes the record, tests its file through open_spool_file() and sends one
 * acknowledgement for it. shutdown() only writes to the pipe, which is how it reaches a receive()
 * blocked in another thread.
 */
#include "brivon/capture/capture_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "brivon/capture/seqpacket.h"

namespace brivon::capture {
namespace {

// How long connect() waits for the host's hello.
constexpr int kHelloWaitMs = 5'000;

CaptureError failure(CaptureFailure kind, std::string detail = {}) { return CaptureError{kind, std::move(detail)}; }

std::string env_or(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as not set.
  return v && *v ? v : fallback;
}

void put_ack(int fd, CaptureAck ack) {
  u8 bytes[kAckSize];
  put_u32le(bytes, 0, ack);
  seqpacket::send_message(fd, bytes);
}

}  // namespace

std::string default_capture_socket() { return env_or("BRIVON_CAPTURE_SOCKET", "/run/brivon-spoold/capture"); }
std::string default_spool_dir() { return env_or("BRIVON_SPOOL_DIR", "/var/spool/brivon-spoold"); }
std::string user_spool_dir(std::string_view spool_dir, uid_t uid) {
  return std::string(spool_dir) + "/" + std::to_string(uid);
}

Result<std::unique_ptr<CaptureClient>, CaptureError> CaptureClient::connect(CaptureClientOptions options) {
  const int fd = seqpacket::connect_seqpacket(options.socket_path);
  if (fd < 0) return failure(CaptureFailure::NoHost, options.socket_path + ": " + std::strerror(errno));
  // No CaptureClient owns the socket yet, so each failure from here on must pass through this to
  // close it.
  auto give_up = [fd](CaptureError e) -> CaptureError {
    ::close(fd);
    return e;
  };
  const auto host = seqpacket::peer_uid(fd);
  const auto& trusted = options.trusted_host_uids;
  // Checked before anything is read from the socket. A peer whose uid cannot be found out is
  // treated like one that is not trusted.
  if (!host || std::find(trusted.begin(), trusted.end(), *host) == trusted.end())
    return give_up(failure(CaptureFailure::UntrustedHost,
                           options.socket_path + ": served by uid " + (host ? std::to_string(*host) : "unknown")));
  // Bounds the wait, since recv_u32() alone would block on a host that accepts but stays silent.
  if (seqpacket::wait_readable(fd, -1, kHelloWaitMs) != 1)
    return give_up(failure(CaptureFailure::NoHost, options.socket_path + ": no answer"));
  const auto hello = seqpacket::recv_u32(fd);
  if (!hello) return give_up(failure(CaptureFailure::Disconnected, options.socket_path));
  if (*hello == kHelloBusy) return give_up(failure(CaptureFailure::Busy, "another fax monitor of this user is connected"));
  if (*hello != kHelloServed) return give_up(failure(CaptureFailure::Disconnected, "unknown hello"));
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return give_up(failure(CaptureFailure::Disconnected, "no pipe"));
  // The constructor is private, so make_unique cannot be used. The options are moved only now
  // because the failures above still need socket_path.
  return std::unique_ptr<CaptureClient>(new CaptureClient(fd, wake[0], wake[1], std::move(options)));
}

CaptureClient::CaptureClient(int fd, int wake_read, int wake_write, CaptureClientOptions options)
    : fd_(fd), wake_read_(wake_read), wake_write_(wake_write), options_(std::move(options)) {}

CaptureClient::~CaptureClient() {
  ::close(fd_);
  ::close(wake_read_);
  ::close(wake_write_);
}

void CaptureClient::shutdown() {
  const char b = 1;
  // Nothing reads this byte, so the pipe stays readable and later receive() calls end too. The
  // pipe does not block: when it is full the write fails, but it is readable already.
  [[maybe_unused]] ssize_t n = ::write(wake_write_, &b, 1);
}

Result<CapturedJob, CaptureError> CaptureClient::receive() {
  const int ready = seqpacket::wait_readable(fd_, wake_read_, -1);
  if (ready == 2) return failure(CaptureFailure::ShutDown);
  if (ready != 1) return failure(CaptureFailure::Disconnected, std::strerror(errno));
  // One byte more than a record, so a longer message shows as one (MSG_TRUNC gives its real size).
  u8 buf[kCaptureRecordSize + 1];
  ssize_t n;
  do {
    n = ::recv(fd_, buf, sizeof buf, MSG_TRUNC);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return failure(CaptureFailure::Disconnected, n < 0 ? std::strerror(errno) : "closed by the host");
  // n can exceed the buffer: a 600-byte message gives n = 600, while buf holds 517 bytes. The span
  // is cut to those 517, still one too many for a record of 516.
  auto job = decode_capture_record(std::span<const u8>(buf, std::min(size_t(n), sizeof buf)));
  if (!job) {
    put_ack(fd_, kAckRefused);
    return failure(CaptureFailure::BadRecord, job.error().text());
  }
  // Opened only to run the checks; the descriptor is closed again and the caller gets the job with
  // its path.
  auto file = open_spool_file(user_spool_dir(options_.spool_dir, options_.user), job->path, options_.user);
  if (!file) {
    put_ack(fd_, kAckRefused);
    return failure(CaptureFailure::BadRecord, file.error().text());
  }
  ::close(*file);
  put_ack(fd_, kAckTaken);
  return std::move(*job);
}

Result<int> open_spool_file(std::string_view folder, std::string_view path, uid_t owner) {
  const std::string where(path);
  auto refuse = [&](const char* why) -> Error { return make_error(EACCES, why, where); };
  if (folder.empty() || folder.front() != '/') return refuse("spool file: the spool folder is not absolute");
  // The slash is tested as well as the prefix. For the folder /s/7, the path /s/70/a has the same
  // first four characters but a 0 after them, and /s/7/ names nothing inside; both are refused.
  if (path.size() <= folder.size() + 1 || path.substr(0, folder.size()) != folder || path[folder.size()] != '/')
    return refuse("spool file: not inside the spool folder");
  std::string_view rest = path.substr(folder.size() + 1);
  int dir = ::open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return make_error(errno, "spool file: cannot open the spool folder", std::string(folder));
  for (;;) {
    const size_t slash = rest.find('/');
    const std::string part(rest.substr(0, slash));
    // Doubled and trailing slashes give an empty part and are refused here too.
    if (part.empty() || part == "." || part == "..") {
      ::close(dir);
      return refuse("spool file: path with an empty, . or .. component");
    }
    const bool last = slash == std::string_view::npos;
    // Each part is opened relative to the directory already held. For a/b.ps, a is opened as a
    // directory first, then b.ps within it as the file.
    const int next = ::openat(dir, part.c_str(), (last ? O_RDONLY | O_NONBLOCK : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
    // Saved at once, because the close that follows may change errno.
    const int e = errno;
    ::close(dir);
    if (next < 0) return make_error(e, "spool file: cannot open (links are not followed)", where);
    if (last) {
      struct stat st{};
      // Looks at the open descriptor, not the path, so the file checked is the very one returned.
      if (::fstat(next, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner) {
        ::close(next);
        return refuse("spool file: not a regular file of this user");
      }
      // Non-blocking only so that a planted FIFO could not hang the open.
      ::fcntl(next, F_SETFL, ::fcntl(next, F_GETFL) & ~O_NONBLOCK);
      // The caller owns the descriptor and must close it.
      return next;
    }
    // next becomes the directory for the following round, so only one descriptor is held between
    // rounds.
    dir = next;
    rest = rest.substr(slash + 1);
  }
}

}  // namespace brivon::capture
