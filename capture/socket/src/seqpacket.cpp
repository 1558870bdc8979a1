/*
 * Makes and uses local Unix sockets that keep message boundaries, so each successful send is one
 * record for the receiver. Connecting and listening share one path check, and a listener first
 * connects to its own path to tell a live server from a leftover socket file. A failed connect
 * leaves its cause in errno, while the listener returns it as an Error. Descriptors returned by
 * either belong to the caller.
 */
#include "brivon/capture/seqpacket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brivon/base/bytes.h"

namespace brivon::capture::seqpacket {
namespace {

bool make_address(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too: in Linux's 108-byte sun_path, 107 characters pass and 108
  // do not.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

Error socket_error(const char* message, const std::string& path) {
  return make_error(errno ? errno : EINVAL, message, path + ": " + std::strerror(errno ? errno : EINVAL));
}

void make_folders(const std::string& path) {
  // Starting at 1 skips the leading slash. Results are ignored because existing folders are
  // normal; one that is really missing makes bind() fail.
  for (size_t at = 1; at < path.size(); ++at)
    if (path[at] == '/') ::mkdir(path.substr(0, at).c_str(), 0755);
}

}  // namespace

std::optional<uid_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
  return cred.uid;
}

int connect_seqpacket(const std::string& path) {
  sockaddr_un addr;
  if (!make_address(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    // close() may overwrite errno, which callers read for the cause.
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

Result<int> listen_seqpacket(const std::string& path, mode_t mode) {
  sockaddr_un addr;
  errno = ENAMETOOLONG;
  if (!make_address(path, addr)) return socket_error("capture: socket path does not fit", path);
  make_folders(path);
  if (const int probe = connect_seqpacket(path); probe >= 0) {
    ::close(probe);
    errno = EADDRINUSE;
    return socket_error("capture: a live server listens on the socket", path);
  }
  struct stat st{};
  // Nobody answered the probe, so a socket here is removed, or bind() would fail on it; anything
  // else is kept and reported.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      errno = EEXIST;
      return socket_error("capture: the socket path is taken by something else", path);
    }
    ::unlink(path.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return socket_error("capture: cannot make a socket", path);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path.c_str(), mode) != 0 ||
      ::listen(fd, 16) != 0) {
    const Error e = socket_error("capture: cannot listen", path);
    ::close(fd);
    return e;
  }
  return fd;
}

bool send_message(int fd, std::span<const u8> bytes) {
  for (;;) {
    // A full buffer or a departed peer gives false, without blocking or SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    return n == ssize_t(bytes.size());
  }
}

int wait_readable(int fd, int wake, int timeout_ms) {
  pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
  for (;;) {
    const int n = ::poll(p, wake >= 0 ? 2 : 1, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    // The wake descriptor wins when both are ready, so a stop is not delayed by traffic.
    if (wake >= 0 && p[1].revents) return 2;
    return 1;
  }
}

std::optional<size_t> recv_message(int fd, std::span<u8> buf) {
  for (;;) {
    // MSG_TRUNC returns the full message length even beyond the buffer, so callers must compare it
    // with their size; zero can mean the peer closed.
    const ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    return size_t(n);
  }
}

std::optional<u32> recv_u32(int fd) {
  u8 buf[8];
  for (;;) {
    // The buffer exceeds four bytes and the true length is returned, so only an exact four-byte
    // answer passes.
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n != 4) return std::nullopt;
    return get_u32le(buf, 0);
  }
}

}  // namespace brivon::capture::seqpacket
