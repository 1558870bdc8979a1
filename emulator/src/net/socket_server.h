// The emulator's socket end of the pipes. The platform's listener hands out channels whose close()
// cannot wake a read blocked in another thread; a server that must stop while clients stay
// connected needs that, so connections here can be interrupted from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/platform/channel.h"

namespace brivon::emulator::net {

class ServerChannel final : public platform::Channel {
 public:
  explicit ServerChannel(int fd) : fd_(fd) {}
  ~ServerChannel() override;
  bool write_all(std::span<const u8> bytes) override;
  bool read_all(std::span<u8> bytes) override;
  // Ends the connection: blocked and later reads and writes fail. Any thread; idempotent. The
  // descriptor itself is released by the destructor, so no other thread can reuse it meanwhile.
  void close() override;
  // The process at the other end (0 when the system does not tell).
  pid_t peer_pid() const;

 private:
  const int fd_;
};

class Listener {
 public:
  // Listens on the socket the pipe path maps to under root (folders made with mode 0700 and
  // checked to be ours). A stale socket nobody accepts on is replaced; a live one is an error.
  static Result<std::unique_ptr<Listener>> listen(std::string_view pipe_path, std::string_view root);
  ~Listener();  // closes and removes the socket file (if it is still ours)
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return fd_; }
  // A waiting connection, or null when there is none (the socket is non-blocking).
  std::unique_ptr<ServerChannel> accept();
  const std::string& socket_path() const { return path_; }

 private:
  Listener(int fd, std::string path, dev_t dev, ino_t ino) : fd_(fd), path_(std::move(path)), dev_(dev), ino_(ino) {}
  int fd_;
  std::string path_;
  dev_t dev_;
  ino_t ino_;
};

}  // namespace brivon::emulator::net
