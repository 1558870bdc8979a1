/*
 * Serves a DdeService over a Unix stream socket from one background thread. loop() polls a wake-up
 * pipe, the listening socket and the connected peers; a message read from a peer goes through
 * run() to answer(), either on this thread or through the caller's executor, and the reply returns
 * on the same connection. The bound topic is kept per connection, while the service behind it is
 * shared by all of them. start() has to claim the folder and the socket path before the thread
 * begins, and stop() detaches the service before it wakes and joins the thread.
 */
#include "brivon/dde/server.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "socket_address.h"

namespace brivon::dde {

// Turns one message into one reply. A Connect may bind the conversation by writing to topic; the
// other transactions only read it, so they are refused until a Connect has succeeded.
Message answer(DdeService& service, Topic& topic, const Message& m) {
  Message reply;
  reply.kind = Kind::Reply;
  reply.status = ReplyStatus::NotProcessed;
  // A message may carry fewer fields than its kind uses. A missing field reads as empty, so it
  // takes the same path as one sent empty.
  const auto field = [&m](size_t i) -> std::string_view { return i < m.fields.size() ? m.fields[i] : std::string_view(); };
  if (m.kind == Kind::Connect) {
    const auto pairs = service.connect(field(0), field(1));
    for (const ServiceTopic& p : pairs) reply.fields.insert(reply.fields.end(), {p.service, p.topic});
    // Only a connect that names both service and topic binds. A wildcard gets its list of pairs
    // and an Ack, but topic keeps the value it had, as it does after a refused name.
    const bool named = !field(0).empty() && !field(1).empty();
    if (named) {
      const Topic bound = DdeService::accept(field(0), field(1));
      if (bound == Topic::None) return reply;
      topic = bound;
    }
    reply.status = pairs.empty() ? ReplyStatus::NotProcessed : ReplyStatus::Ack;
    return reply;
  }
  if (m.kind == Kind::Reply) return reply;
  if (topic == Topic::None) {
    reply.status = ReplyStatus::NoConversation;
    return reply;
  }
  bool done = false;
  switch (m.kind) {
    case Kind::Request:
      if (auto text = service.request(topic, field(0), field(1))) {
        reply.fields.push_back(std::move(*text));
        done = true;
      }
      break;
    case Kind::Poke: done = service.poke(topic, field(0), field(1), field(2)); break;
    case Kind::Execute: done = service.execute(topic, field(0)); break;
    default: break;  // advise loops are refused
  }
  reply.status = done ? ReplyStatus::Ack : ReplyStatus::NotProcessed;
  return reply;
}

namespace {

constexpr int kPeerReadTimeoutSeconds = 10;

// Makes (or checks) the socket's folder: this user's own, not a link, not open to others.
Status prepare_folder(const std::string& folder) {
  // The error code is not looked at, because the lstat() check below decides whether a usable
  // folder is there.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return make_error(kErrUnsafeFolder, "dde: the socket folder is not this user's own folder", folder);
  // 077 masks the group and other bits: 0755 leaves 055 and is changed to 0700, while 0700 leaves
  // 0 and is not touched.
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return make_error(kErrUnsafeFolder, "dde: the socket folder cannot be closed to other users", folder);
  return {};
}

struct Completion {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  Message reply;
};

}  // namespace

struct DdeServer::Impl {
  // What work handed to the executor reaches; cleared by stop(), so late work does nothing.
  struct Shared {
    // Held for the whole of answer(), so stop() cannot clear the pointer in the middle of a
    // transaction; it waits for that one to end.
    std::mutex mutex;
    DdeService* service = nullptr;
  };

  std::string path;
  Executor executor;
  std::function<bool(uid_t)> peer_allowed;
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  int listen_fd = -1;
  // stop() writes to the second end to bring the thread out of a poll() that has no timeout.
  int wake[2] = {-1, -1};
  std::thread thread;
  std::mutex stop_mutex;
  std::condition_variable stop_cv;
  bool stopping = false;
  std::shared_ptr<Completion> waiting;  // the transaction the thread waits for

  ~Impl() {
    if (listen_fd >= 0) ::close(listen_fd);
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }

  bool allowed(int fd) const {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    // Without a callback, only a peer with this process's effective user id is let in.
    return peer_allowed ? peer_allowed(cred.uid) : cred.uid == ::geteuid();
  }

  // Runs one transaction where the service lives and waits for its reply; nullopt when stopped.
  std::optional<Message> run(Topic& topic, const Message& m) {
    auto c = std::make_shared<Completion>();
    // The conversation's topic travels with the work and comes back with the reply.
    auto topic_box = std::make_shared<Topic>(topic);
    // The work owns or shares all it touches, message included, because run() may have returned on
    // a stop long before the executor gets to it.
    auto work = [shared = shared, c, topic_box, m] {
      Message reply{.kind = Kind::Reply, .status = ReplyStatus::NotProcessed, .fields = {}};
      {
        std::lock_guard lock(shared->mutex);
        if (shared->service != nullptr) reply = answer(*shared->service, *topic_box, m);
      }
      std::lock_guard lock(c->mutex);
      c->reply = std::move(reply);
      c->done = true;
      c->done_cv.notify_all();
    };
    if (!executor) {
      work();
    } else {
      {
        // The stopping check and the store to waiting share one lock, so stop() either finds this
        // completion to wake or has already made run() give up.
        std::lock_guard lock(stop_mutex);
        if (stopping) return std::nullopt;
        waiting = c;
      }
      executor(work);
    }
    std::unique_lock lock(c->mutex);
    // A reply that is already there wins over a stop, and without an executor it is there before
    // the wait begins. The predicate takes stop_mutex while holding c->mutex, so no code may lock
    // the two in the opposite order.
    c->done_cv.wait(lock, [&] { return c->done || is_stopping(); });
    if (!c->done) return std::nullopt;
    topic = *topic_box;
    return c->reply;
  }

  bool is_stopping() {
    std::lock_guard lock(stop_mutex);
    return stopping;
  }

  void loop() {
    std::map<int, Topic> peers;  // descriptor -> the topic its conversation talks on
    while (!is_stopping()) {
      std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listen_fd, POLLIN, 0}};
      for (const auto& [fd, topic] : peers) fds.push_back({fd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) {
        // New peers are accepted before old ones are served and closed. A descriptor number still
        // listed in fds therefore cannot be handed out again within this round.
        const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          if (!allowed(fd)) {
            ::close(fd);
          } else {
            // One thread serves all peers, so a receive or send that blocks on a stalled peer has
            // to time out for the others to get their turn.
            timeval tv{kPeerReadTimeoutSeconds, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            peers.emplace(fd, Topic::None);
          }
        }
      }
      for (size_t i = 2; i < fds.size(); ++i) {
        if (fds[i].revents == 0) continue;
        const int fd = fds[i].fd;
        // The connection survives only a full round: a message read, a reply produced and that
        // reply written. A peer that hung up fails at the read and is dropped here.
        bool keep = false;
        if (auto m = read_message(fd)) {
          if (auto reply = run(peers[fd], *m)) keep = static_cast<bool>(write_message(fd, *reply));
        }
        if (!keep) {
          ::close(fd);
          peers.erase(fd);
        }
      }
    }
    for (const auto& [fd, topic] : peers) ::close(fd);
  }
};

DdeServer::DdeServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

DdeServer::~DdeServer() { stop(); }

const std::string& DdeServer::socket_path() const { return impl_->path; }

Result<std::unique_ptr<DdeServer>> DdeServer::start(DdeService& service, Options options) {
  auto impl = std::make_unique<Impl>();
  impl->path = options.socket_path;
  impl->executor = std::move(options.executor);
  impl->peer_allowed = std::move(options.peer_allowed);
  // Only the pointer is kept, so the service must outlive the server or at least its stop().
  impl->shared->service = &service;

  const auto address = socket_address(impl->path);
  if (!address) return make_error(kErrSocketPath, "dde: the socket path does not fit", impl->path);
  if (auto s = prepare_folder(std::filesystem::path(impl->path).parent_path().string()); !s) return s.error();

  // Another instance that still answers keeps its socket; a file nobody answers on is stale.
  struct stat st {};
  if (::lstat(impl->path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return make_error(kErrInUse, "dde: something other than a socket is in the way", impl->path);
    // A connect that succeeds proves a listener. A leftover file has to be removed, since bind()
    // fails on a path that exists.
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool live = probe >= 0 && ::connect(probe, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    if (probe >= 0) ::close(probe);
    if (live) return make_error(kErrInUse, "dde: the service already runs", impl->path);
    ::unlink(impl->path.c_str());
  }

  impl->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl->listen_fd < 0 || ::bind(impl->listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(impl->path.c_str(), 0600) != 0 || ::listen(impl->listen_fd, 16) != 0)
    return make_error(kErrListen, "dde: cannot listen", impl->path + ": " + std::strerror(errno));
  if (::pipe2(impl->wake, O_CLOEXEC) != 0) return make_error(kErrListen, "dde: cannot make the wake-up pipe");

  // The raw pointer stays valid when the unique_ptr moves into the DdeServer, whose destructor
  // joins the thread before the Impl is freed.
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->loop(); });
  return std::unique_ptr<DdeServer>(new DdeServer(std::move(impl)));
}

void DdeServer::stop() {
  // A second call, such as the destructor after an explicit stop(), finds the thread already
  // joined and does nothing.
  if (!impl_ || !impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->shared->mutex);
    impl_->shared->service = nullptr;
  }
  {
    std::lock_guard lock(impl_->stop_mutex);
    impl_->stopping = true;
  }
  std::shared_ptr<Completion> waiting;
  {
    std::lock_guard lock(impl_->stop_mutex);
    waiting = impl_->waiting;
  }
  // Taking the completion's mutex closes the gap between the thread's predicate check and its
  // sleep, so this notify cannot fall in between and be lost.
  if (waiting) {
    std::lock_guard lock(waiting->mutex);
    waiting->done_cv.notify_all();
  }
  const char byte = 0;
  [[maybe_unused]] const auto n = ::write(impl_->wake[1], &byte, 1);
  impl_->thread.join();
  ::unlink(impl_->path.c_str());
}

}  // namespace brivon::dde
