// Pipes as Unix-domain stream sockets: the client channel, the socket transport and the listener.
#include "brivon/platform/pipe_server.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <vector>


#include "socket_util.h"

namespace brivon::platform {
namespace {

using Clock = std::chrono::steady_clock;

// What bounds one read or write of a client channel; accepted server channels wait for ever.
struct Limits {
  std::chrono::milliseconds per_call{0};  // zero: no bound of its own
  std::optional<Clock::time_point> deadline;

  std::optional<Clock::time_point> end_of_call() const {
    std::optional<Clock::time_point> end = deadline;
    if (per_call.count() > 0) {
      const Clock::time_point own = Clock::now() + per_call;
      if (!end || own < *end) end = own;
    }
    return end;
  }
};

// Milliseconds poll() may wait until end (rounded up, so a wait never ends early); -1 for none.
int poll_wait(const std::optional<Clock::time_point>& end) {
  if (!end) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*end - Clock::now()).count();
  return int(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// close() shuts the socket down rather than closing it: that wakes a read blocked in another thread,
// and the descriptor number cannot be reused while that thread may still be using it.
class SocketChannel final : public ServerChannel {
 public:
  explicit SocketChannel(int fd, Limits limits = {}) : fd_(fd), limits_(limits) {}
  ~SocketChannel() override { ::close(fd_); }
  SocketChannel(const SocketChannel&) = delete;
  SocketChannel& operator=(const SocketChannel&) = delete;

  bool write_all(std::span<const u8> bytes) override {
    const auto end = limits_.end_of_call();
    size_t done = 0;
    while (done < bytes.size()) {
      if (closed_.load() || !ready(POLLOUT, end)) return false;
      // MSG_NOSIGNAL: a peer that went away is a failed write, not SIGPIPE. MSG_DONTWAIT: the wait
      // is poll()'s, so that it keeps to the deadline.
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return false;
      }
      done += size_t(n);
    }
    return true;
  }

  bool read_all(std::span<u8> bytes) override {
    const auto end = limits_.end_of_call();
    size_t done = 0;
    while (done < bytes.size()) {
      if (closed_.load() || !ready(POLLIN, end)) return false;
      const ssize_t n = ::recv(fd_, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return false;
      }
      if (n == 0) return false;  // end of stream inside a record
      done += size_t(n);
    }
    return true;
  }

  void close() override {
    if (!closed_.exchange(true)) ::shutdown(fd_, SHUT_RDWR);
  }

  bool timed_out() const override { return timed_out_.load(); }

  bool input_waiting() const override {
    pollfd p{fd_, POLLIN, 0};
    return !closed_.load() && ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
  }

  std::optional<PeerCredentials> peer() const override {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
    return PeerCredentials{cred.pid, cred.uid, cred.gid};
  }

 private:
  // Waits until the socket can take or give bytes (or has failed: the send or recv then says so).
  // At the end of the wait the channel is closed and marked timed out.
  bool ready(short events, const std::optional<Clock::time_point>& end) {
    for (;;) {
      pollfd p{fd_, events, 0};
      const int n = ::poll(&p, 1, poll_wait(end));
      if (n > 0) return true;
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      timed_out_.store(true);
      close();
      return false;
    }
  }

  const int fd_;
  const Limits limits_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> timed_out_{false};
};

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string account_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
    return found->pw_name;
  return "an account without a name";
}

class SocketTransport final : public Transport {
 public:
  SocketTransport(std::string root, SocketTransportOptions options)
      : root_(std::move(root)), options_(std::move(options)) {}

  size_t pipeline_depth() const override { return options_.pipeline_depth; }
  Result<std::unique_ptr<Channel>> open(std::string_view pipe_path) override {
    auto fd = connect_pipe(pipe_path, root_);
    if (!fd) return fd.error();
    auto channel = std::make_unique<SocketChannel>(*fd, Limits{options_.reply_timeout, options_.deadline});
    // The credentials are those of the process that made the socket listen: known before it accepts.
    const auto peer = channel->peer();
    if (!peer) return make_error(kErrUntrustedPeer, "platform: the server of the pipe cannot be identified",
                                 std::string(pipe_path));
    const auto& trusted = options_.trusted_uids;
    if (std::find(trusted.begin(), trusted.end(), peer->uid) == trusted.end())
      return make_error(kErrUntrustedPeer, "platform: the server of the pipe runs as an account not trusted",
                        std::string(pipe_path) + " is served by " + account_name(peer->uid) + " (uid " +
                            std::to_string(peer->uid) + ")");
    return std::unique_ptr<Channel>(std::move(channel));
  }

 private:
  std::string root_;
  SocketTransportOptions options_;
};

// Creates each missing folder of path with mode 0700.
Status make_folders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return make_error(kErrIo, "platform: cannot create pipe folder", part + ": " + std::strerror(errno));
  }
  return {};
}

// The server folder is where our sockets live; refuse one that is not ours (a symlink or another user's).
Status check_own_folder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0)
    return make_error(kErrIo, "platform: cannot inspect pipe folder", folder + ": " + std::strerror(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return make_error(kErrIo, "platform: pipe folder is not a folder of this user", folder);
  return {};
}

class SocketListener final : public PipeListener {
 public:
  SocketListener(int listen_fd, int wake_read, int wake_write, std::string path, dev_t dev, ino_t ino,
                 u16 tcp_port = 0)
      : listen_fd_(listen_fd), wake_read_(wake_read), wake_write_(wake_write), path_(std::move(path)),
        dev_(dev), ino_(ino), tcp_port_(tcp_port) {}

  ~SocketListener() override {
    shutdown();
    ::close(listen_fd_);
    ::close(wake_read_);
    ::close(wake_write_);
  }

  Result<std::unique_ptr<ServerChannel>> accept() override {
    PipeListener* self = this;
    auto accepted = accept_any({&self, 1});
    if (!accepted) return accepted.error();
    return std::move(accepted->channel);
  }

  void shutdown() override {
    if (shut_.exchange(true)) return;
    // The wake pipe is never drained, so every later accept() sees it too.
    const char byte = 1;
    while (::write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
    }
    // Remove the socket file only while it is still the one this listener bound (a TCP one has none).
    struct stat st {};
    if (tcp_port_ == 0 && ::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
  }

  const std::string& socket_path() const override { return path_; }
  u16 tcp_port() const override { return tcp_port_; }

  int listen_fd() const { return listen_fd_; }
  int wake_fd() const { return wake_read_; }
  bool shut() const { return shut_.load(); }

 private:
  int listen_fd_;
  int wake_read_;
  int wake_write_;
  std::string path_;
  dev_t dev_;
  ino_t ino_;
  u16 tcp_port_;
  std::atomic<bool> shut_{false};
};

Error shut_down_error(const std::string& path) {
  return make_error(kErrShutDown, "platform: listener shut down", path);
}

}  // namespace

Result<AcceptedPipe> PipeListener::accept_any(std::span<PipeListener* const> listeners) {
  std::vector<SocketListener*> sockets;
  for (PipeListener* l : listeners) {
    auto* socket = dynamic_cast<SocketListener*>(l);
    if (!socket) return make_error(kErrIo, "platform: not a listener made by PipeListener::listen");
    sockets.push_back(socket);
  }
  if (sockets.empty()) return make_error(kErrIo, "platform: no listener to accept on");
  // Per listener: its socket, then its wake pipe (never drained, so a shut-down listener stays readable).
  std::vector<pollfd> fds;
  for (const SocketListener* l : sockets) {
    fds.push_back({l->listen_fd(), POLLIN, 0});
    fds.push_back({l->wake_fd(), POLLIN, 0});
  }
  for (;;) {
    for (const SocketListener* l : sockets)
      if (l->shut()) return shut_down_error(l->socket_path());
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return make_error(kErrIo, "platform: poll on listener failed", std::strerror(errno));
    }
    for (size_t i = 0; i < sockets.size(); ++i)
      if (fds[2 * i + 1].revents != 0) return shut_down_error(sockets[i]->socket_path());
    for (size_t i = 0; i < sockets.size(); ++i) {
      if (fds[2 * i].revents == 0) continue;
      // The listening socket is non-blocking: another thread may have taken this connection.
      const int fd = ::accept4(sockets[i]->listen_fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) continue;
        return make_error(kErrIo, "platform: accept failed", std::strerror(errno));
      }
      if (sockets[i]->tcp_port() != 0) {
        // Replies go out as they are made: waiting to fill a segment would stall a window of
        // requests on the peer's delayed acknowledgement.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      }
      return AcceptedPipe{i, std::make_unique<SocketChannel>(fd)};
    }
  }
}

Result<int> connect_pipe(std::string_view pipe_path, std::string_view root) {
  auto path = socket_path_for_pipe(pipe_path, root);
  if (!path) return path.error();
  auto addr = socket_address(*path);
  if (!addr) return addr.error();

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return make_error(kErrConnect, "platform: cannot create socket", std::strerror(errno));
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un));
  if (rc != 0 && errno == EINTR) {
    // The connect goes on in the background; wait for it and fetch its outcome.
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    errno = err;
    rc = err == 0 ? 0 : -1;
  }
  if (rc != 0) {
    const int err = errno;
    ::close(fd);
    // A socket that is there but closed to this account is not a missing server.
    if (err == EACCES || err == EPERM)
      return make_error(kErrPermission, "platform: no permission to open pipe",
                        std::string(pipe_path) + " (" + *path + "): " + std::strerror(err));
    return make_error(kErrConnect, "platform: cannot open pipe",
                      std::string(pipe_path) + " (" + *path + "): " + std::strerror(err));
  }
  return fd;
}

Result<sockaddr_un> socket_address(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path)
    return make_error(kErrBadPipePath, "platform: socket path longer than a Unix socket address holds",
                      path + " (" + std::to_string(path.size()) + " bytes, at most " +
                          std::to_string(sizeof addr.sun_path - 1) + ")");
  std::memcpy(addr.sun_path, path.data(), path.size());
  return addr;
}

std::vector<uid_t> SocketTransportOptions::default_trusted_uids() {
  std::vector<uid_t> uids{::geteuid()};
  if (uids.front() != 0) uids.push_back(0);
  return uids;
}

SocketTransportOptions transport_options_from(const SettingsStore& settings, SocketTransportOptions base) {
  SocketTransportOptions options = std::move(base);
  if (auto account = settings.get_text(kClientSettingsKey, kServerAccountValue)) {
    const std::string name(trim_spaces(*account));
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (!name.empty() && ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr)
      options.trusted_uids.push_back(found->pw_uid);
  }
  const std::optional<u32> seconds = settings_number(settings, kReplyTimeoutValue);
  if (seconds && *seconds <= kMaxReplyTimeoutSeconds) options.reply_timeout = std::chrono::seconds(*seconds);
  options.pipeline_depth = pipeline_depth_from(settings, options.pipeline_depth);
  return options;
}

std::optional<u32> settings_number(const SettingsStore& settings, std::string_view value) {
  if (auto number = settings.get_u32(kClientSettingsKey, value)) return number;
  auto text = settings.get_text(kClientSettingsKey, value);
  if (!text) return std::nullopt;
  const std::string_view t = trim_spaces(*text);
  u32 v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return std::nullopt;
  return v;
}

size_t pipeline_depth_from(const SettingsStore& settings, size_t base) {
  const std::optional<u32> depth = settings_number(settings, kPipelineDepthValue);
  return depth && *depth >= 1 && *depth <= kMaxPipelineDepth ? *depth : base;
}

std::unique_ptr<Transport> make_socket_transport(std::string root, SocketTransportOptions options) {
  return std::make_unique<SocketTransport>(std::move(root), std::move(options));
}

Result<std::unique_ptr<PipeListener>> PipeListener::listen(std::string_view pipe_path, std::string_view root) {
  auto path = socket_path_for_pipe(pipe_path, root);
  if (!path) return path.error();
  auto addr = socket_address(*path);
  if (!addr) return addr.error();

  const std::string folder = path->substr(0, path->rfind('/'));
  if (auto ok = make_folders(folder); !ok) return ok.error();
  if (auto ok = check_own_folder(folder); !ok) return ok.error();

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return make_error(kErrIo, "platform: cannot create socket", std::strerror(errno));
  auto fail = [&](int code, const char* message, std::string detail) -> Error {
    ::close(fd);
    return make_error(code, message, std::move(detail));
  };
  const auto* sa = reinterpret_cast<const sockaddr*>(&*addr);

  if (::bind(fd, sa, sizeof(sockaddr_un)) != 0) {
    if (errno != EADDRINUSE) return fail(kErrIo, "platform: cannot bind pipe socket", *path + ": " + std::strerror(errno));
    // Something is at the path. A socket nobody accepts on is left by a dead server: replace it.
    struct stat st {};
    if (::lstat(path->c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
      return fail(kErrIo, "platform: a file that is not a socket is in the way", *path);
    auto probe = connect_pipe(pipe_path, root);
    if (probe) {
      ::close(*probe);
      return fail(kErrPipeInUse, "platform: a server already listens on this pipe", *path);
    }
    if (::unlink(path->c_str()) != 0 && errno != ENOENT)
      return fail(kErrIo, "platform: cannot remove stale pipe socket", *path + ": " + std::strerror(errno));
    if (::bind(fd, sa, sizeof(sockaddr_un)) != 0)
      return fail(kErrIo, "platform: cannot bind pipe socket", *path + ": " + std::strerror(errno));
  }
  if (::listen(fd, SOMAXCONN) != 0) {
    const int err = errno;
    ::unlink(path->c_str());
    return fail(kErrIo, "platform: cannot listen on pipe socket", *path + ": " + std::strerror(err));
  }
  struct stat st {};
  if (::lstat(path->c_str(), &st) != 0) {
    return fail(kErrIo, "platform: pipe socket vanished", *path);
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int err = errno;
    ::unlink(path->c_str());
    return fail(kErrIo, "platform: cannot create wake pipe", std::strerror(err));
  }
  return std::unique_ptr<PipeListener>(new SocketListener(fd, wake[0], wake[1], *path, st.st_dev, st.st_ino));
}

Result<std::unique_ptr<PipeListener>> PipeListener::listen_loopback(u16 port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return make_error(kErrIo, "platform: cannot create TCP socket", std::strerror(errno));
  auto fail = [fd, port](const char* what) -> Error {
    const int err = errno;
    ::close(fd);
    return make_error(kErrIo, what, "127.0.0.1:" + std::to_string(port) + ": " + std::strerror(err));
  };
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // Loopback only: what arrives here claims a session, so nothing from another machine may.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) return fail("platform: cannot bind TCP port");
  if (::listen(fd, SOMAXCONN) != 0) return fail("platform: cannot listen on TCP port");
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return fail("platform: cannot read TCP port");
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail("platform: cannot create wake pipe");
  const u16 bound = ntohs(addr.sin_port);
  return std::unique_ptr<PipeListener>(
      new SocketListener(fd, wake[0], wake[1], "127.0.0.1:" + std::to_string(bound), 0, 0, bound));
}

}  // namespace brivon::platform
