// The DDE service on its per-user socket: a thread accepts the connections of this user only (peer
// credentials), reads their frames and hands each transaction to the service through an executor,
// so that a program can run the service on its own main thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "brivon/base/result.h"
#include "brivon/dde/protocol.h"
#include "brivon/dde/service.h"

namespace brivon::dde {

// Error::code of DdeServer::start().
enum ServerError : int { kErrSocketPath = 10, kErrInUse = 11, kErrListen = 12, kErrUnsafeFolder = 13 };

class DdeServer {
 public:
  // Runs a piece of work where the service lives and returns at once (the work may run later). Empty:
  // on the server's thread.
  using Executor = std::function<void(std::function<void()>)>;

  struct Options {
    std::string socket_path = default_socket_path();
    Executor executor;
    // Which peers may talk to the service. Empty: only this process's own user.
    std::function<bool(uid_t)> peer_allowed;
  };

  // Listens (the socket 0600 in a folder 0700 of this user; a stale socket file is replaced, a live
  // one is kErrInUse) and starts the thread. service must outlive the server.
  static Result<std::unique_ptr<DdeServer>> start(DdeService& service, Options options);
  ~DdeServer();  // stop()
  DdeServer(const DdeServer&) = delete;
  DdeServer& operator=(const DdeServer&) = delete;

  // Closes every connection, joins the thread and removes the socket file. Work handed to the
  // executor and not yet run does nothing when it runs. Idempotent.
  void stop();
  const std::string& socket_path() const;

  struct Impl;

 private:
  explicit DdeServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A reply to one message on a conversation currently talking on topic (None: no conversation yet),
// the topic changed when a Connect binds one. What the server thread runs on the executor.
Message answer(DdeService& service, Topic& topic, const Message& message);

}  // namespace brivon::dde
