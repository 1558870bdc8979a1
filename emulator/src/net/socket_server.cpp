/*
 * Serves local clients over Unix stream sockets that stand in for named pipes. Listener::listen
 * turns the pipe path into a socket path, prepares its folder, binds, and clears away a dead
 * server's socket if one is in the way. Each accepted connection becomes a ServerChannel, which
 * owns its descriptor and moves whole buffers or reports failure. Shutting a channel down and
 * releasing its descriptor are separate steps, so a blocked thread can be woken first.
 */
#include "net/socket_server.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brivon/emulator/status_codes.h"
#include "brivon/platform/pipe_path.h"

namespace brivon::emulator::net {
namespace {

// Reads errno, so it has to be called before any clean-up such as close or unlink can change it.
Error fail(const char* what, const std::string& detail) {
  return make_error(kErrListen, what, detail + ": " + std::strerror(errno));
}

Status make_own_folder(const std::string& path) {
  // Creates each prefix in turn: "/a/b" gives "/a" and then "/a/b". Starting at 1 skips the
  // leading slash, and a folder that already exists is no error.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return fail("emulator: cannot create pipe folder", part);
  }
  struct stat st {};
  // lstat does not follow a link, so a symbolic link in the folder's place fails the directory
  // test below.
  if (::lstat(path.c_str(), &st) != 0) return fail("emulator: cannot inspect pipe folder", path);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return make_error(kErrListen, "emulator: pipe folder is not a folder of this user", path);
  return {};
}

bool someone_listens(const sockaddr_un& addr) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool live = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return live;
}

}  // namespace

ServerChannel::~ServerChannel() { ::close(fd_); }

bool ServerChannel::write_all(std::span<const u8> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a vanished peer
    // into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

bool ServerChannel::read_all(std::span<u8> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::recv(fd_, bytes.data() + done, bytes.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The peer closed before the buffer was full; the part already read is not reported.
    if (n == 0) return false;
    done += size_t(n);
  }
  return true;
}

void ServerChannel::close() { ::shutdown(fd_, SHUT_RDWR); }

pid_t ServerChannel::peer_pid() const {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
  return cred.pid;
}

Result<std::unique_ptr<Listener>> Listener::listen(std::string_view pipe_path, std::string_view root) {
  auto path = platform::socket_path_for_pipe(pipe_path, root);
  if (!path) return make_error(kErrListen, path.error().message, path.error().detail);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // Equal length is refused too, which leaves room for the closing zero byte: with the 108 bytes
  // Linux has, 107 characters fit.
  if (path->size() >= sizeof addr.sun_path)
    return make_error(kErrListen, "emulator: socket path too long for a Unix socket", *path);
  std::memcpy(addr.sun_path, path->data(), path->size());
  if (auto ok = make_own_folder(path->substr(0, path->rfind('/'))); !ok) return ok.error();

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return fail("emulator: cannot create socket", *path);
  const auto* sa = reinterpret_cast<const sockaddr*>(&addr);
  if (::bind(fd, sa, sizeof addr) != 0) {
    struct stat st {};
    // Only a socket file may be replaced; anything else at that path stays and the bind error is
    // returned.
    if (errno != EADDRINUSE || ::lstat(path->c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
      Error e = fail("emulator: cannot bind pipe socket", *path);
      ::close(fd);
      return e;
    }
    if (someone_listens(addr)) {
      ::close(fd);
      return make_error(kErrListen, "emulator: a server already listens on this pipe", *path);
    }
    // Left by a server that died: replace it.
    if ((::unlink(path->c_str()) != 0 && errno != ENOENT) || ::bind(fd, sa, sizeof addr) != 0) {
      Error e = fail("emulator: cannot bind pipe socket", *path);
      ::close(fd);
      return e;
    }
  }
  struct stat st {};
  if (::listen(fd, SOMAXCONN) != 0 || ::lstat(path->c_str(), &st) != 0) {
    Error e = fail("emulator: cannot listen on pipe socket", *path);
    ::unlink(path->c_str());
    ::close(fd);
    return e;
  }
  // Device and inode identify the file just bound, so the destructor leaves alone a socket that
  // another server has since put at the same path.
  return std::unique_ptr<Listener>(new Listener(fd, *path, st.st_dev, st.st_ino));
}

Listener::~Listener() {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
  ::close(fd_);
}

std::unique_ptr<ServerChannel> Listener::accept() {
  for (;;) {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so channel
    // reads and writes block as their loops expect.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return std::make_unique<ServerChannel>(fd);
    // A client that gave up while queued must not hide the next one, so accept is tried again.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return nullptr;
  }
}

}  // namespace brivon::emulator::net
