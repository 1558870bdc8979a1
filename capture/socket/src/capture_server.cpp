#include "brivon/capture/capture_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "brivon/capture/seqpacket.h"

namespace brivon::capture {

// One thread serves the listening socket and every client: it is the only reader of the clients,
// so an acknowledgement and a client's close are seen in order. hand_over() posts the job and
// waits for that thread to finish it.
struct CaptureServer::Impl {
  CaptureServerOptions options;
  int listen_fd = -1;
  int wake_read = -1;
  int wake_write = -1;
  std::thread thread;

  struct Pending {
    uid_t user = 0;
    CaptureBytes record{};
    int sent_to = -1;  // the client the record went to, while its acknowledgement is awaited
    std::optional<HandOver> result;
  };

  mutable std::mutex mu;
  std::condition_variable done;
  bool stopping = false;
  std::map<int, uid_t> clients;  // fd -> user
  std::optional<Pending> pending;
  std::vector<int> to_drop;  // clients whose hand-over timed out
  std::mutex hand_over_mu;   // one hand-over at a time

  ~Impl() {
    for (const auto& [fd, user] : clients) ::close(fd);
    if (listen_fd >= 0) ::close(listen_fd);
    if (wake_read >= 0) ::close(wake_read);
    if (wake_write >= 0) ::close(wake_write);
  }

  void wake() {
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_write, &b, 1);
  }

  // mu held.
  void finish(HandOver result) {
    pending->result = result;
    pending->sent_to = -1;
    done.notify_all();
  }

  // mu held.
  void drop(int fd) {
    clients.erase(fd);
    ::close(fd);
    if (pending && pending->sent_to == fd && !pending->result) finish(HandOver::Broken);
  }

  // mu held.
  void start_pending() {
    if (!pending || pending->result || pending->sent_to >= 0) return;
    for (const auto& [fd, user] : clients) {
      if (user != pending->user) continue;
      if (!seqpacket::send_message(fd, pending->record)) {
        drop(fd);
        return;
      }
      pending->sent_to = fd;
      return;
    }
    finish(HandOver::NoMonitor);
  }

  // mu held.
  void accept_client() {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    const auto reported = seqpacket::peer_uid(fd);
    if (!reported) {
      ::close(fd);
      return;
    }
    const uid_t user = options.peer_uid_for_tests ? options.peer_uid_for_tests(*reported) : *reported;
    u8 hello[kHelloSize];
    for (const auto& [other, u] : clients) {
      if (u != user) continue;
      put_u32le(hello, 0, kHelloBusy);
      seqpacket::send_message(fd, hello);
      ::close(fd);
      return;
    }
    put_u32le(hello, 0, kHelloServed);
    if (!seqpacket::send_message(fd, hello)) {
      ::close(fd);
      return;
    }
    clients[fd] = user;
  }

  // mu held. A client has something: an acknowledgement, or its close.
  void read_client(int fd) {
    const auto ack = seqpacket::recv_u32(fd);
    if (!ack) {
      drop(fd);
      return;
    }
    if (pending && pending->sent_to == fd && !pending->result)
      finish(*ack == kAckTaken ? HandOver::Done : HandOver::Refused);
    // An acknowledgement nobody waits for (after a withdrawn hand-over) is ignored.
  }

  void run() {
    std::vector<pollfd> polled;
    for (;;) {
      {
        std::lock_guard lock(mu);
        if (stopping) return;
        for (int fd : to_drop)
          if (clients.contains(fd)) drop(fd);
        to_drop.clear();
        start_pending();
        polled.assign({{wake_read, POLLIN, 0}, {listen_fd, POLLIN, 0}});
        for (const auto& [fd, user] : clients) polled.push_back({fd, POLLIN, 0});
      }
      if (::poll(polled.data(), polled.size(), -1) < 0) continue;
      if (polled[0].revents) {
        char buf[64];
        while (::read(wake_read, buf, sizeof buf) > 0) {
        }
      }
      std::lock_guard lock(mu);
      if (polled[1].revents) accept_client();
      for (size_t i = 2; i < polled.size(); ++i)
        if (polled[i].revents && clients.contains(polled[i].fd)) read_client(polled[i].fd);
    }
  }
};

Result<std::unique_ptr<CaptureServer>> CaptureServer::start(CaptureServerOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->options = std::move(options);
  auto fd = seqpacket::listen_seqpacket(impl->options.socket_path, 0666);
  if (!fd) return fd.error();
  impl->listen_fd = *fd;
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) return make_error(errno, "capture: cannot make a pipe");
  impl->wake_read = wake[0];
  impl->wake_write = wake[1];
  Impl* m = impl.get();
  impl->thread = std::thread([m] { m->run(); });
  return std::unique_ptr<CaptureServer>(new CaptureServer(std::move(impl)));
}

CaptureServer::CaptureServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CaptureServer::~CaptureServer() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->stopping = true;
  }
  impl_->wake();
  impl_->thread.join();
  ::unlink(impl_->options.socket_path.c_str());
}

bool CaptureServer::connected(uid_t user) const {
  std::lock_guard lock(impl_->mu);
  for (const auto& [fd, u] : impl_->clients)
    if (u == user) return true;
  return false;
}

HandOver CaptureServer::hand_over(uid_t user, const CapturedJob& job, std::chrono::milliseconds timeout) {
  auto record = encode_capture_record(job);
  if (!record) return HandOver::Refused;
  std::lock_guard serial(impl_->hand_over_mu);
  std::unique_lock lock(impl_->mu);
  impl_->pending = Impl::Pending{user, *record, -1, std::nullopt};
  impl_->wake();
  const bool finished = impl_->done.wait_for(lock, timeout, [&] { return impl_->pending->result.has_value(); });
  HandOver result = HandOver::TimedOut;
  if (finished) {
    result = *impl_->pending->result;
  } else if (impl_->pending->sent_to >= 0) {
    // Withdrawn: a client that took the record but never answered is not served any more.
    impl_->to_drop.push_back(impl_->pending->sent_to);
    impl_->wake();
  }
  impl_->pending.reset();
  return result;
}

const std::string& CaptureServer::socket_path() const { return impl_->options.socket_path; }

}  // namespace brivon::capture
