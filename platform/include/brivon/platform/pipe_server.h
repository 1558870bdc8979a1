// The server end of a pipe: a listening Unix-domain socket at the path a pipe maps to.
// Used by the emulator (and by tests that stand in for a server).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/pipe_path.h"

namespace brivon::platform {

class PipeListener {
 public:
  // Creates root/<server>/ (mode 0700) as needed and listens on the socket for pipe_path
  // ("\\SERVER\pipe\NAME"). A stale socket file left by a dead server is replaced; a live one
  // (something accepts connections on it) is an error.
  static Result<std::unique_ptr<PipeListener>> listen(std::string_view pipe_path, std::string_view root);

  virtual ~PipeListener() = default;
  // Blocks until a client connects; an error after shutdown() or on failure.
  virtual Result<std::unique_ptr<Channel>> accept() = 0;
  // Wakes a blocked accept() and makes later ones fail; callable from any thread. Removes the socket file.
  virtual void shutdown() = 0;
  virtual const std::string& socket_path() const = 0;
};

// A transport that opens pipes as the sockets under a root (the direct transport of every build).
std::unique_ptr<Transport> make_socket_transport(std::string root = pipe_root());

}  // namespace brivon::platform
