// The server end of a pipe: a listening Unix-domain socket at the path a pipe maps to.
// Used by the emulator (and by tests that stand in for a server).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/settings.h"

namespace brivon::platform {

// The process at the other end of a connection, as the system reports it.
struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The server end of one accepted connection. close() may be called from any thread: it wakes a
// read or write blocked in another one, and every later one fails. The descriptor itself is
// released only by the destructor, so no other thread can be handed the same number meanwhile.
class ServerChannel : public Channel {
 public:
  // Empty when the system does not tell.
  virtual std::optional<PeerCredentials> peer() const = 0;
  // Whether bytes are there to read without waiting (a client sent requests ahead).
  virtual bool input_waiting() const { return false; }
};

class PipeListener;
struct AcceptedPipe {
  size_t listener = 0;  // index into the listeners given to accept_any()
  std::unique_ptr<ServerChannel> channel;
};

class PipeListener {
 public:
  // Creates root/<server>/ (mode 0700) as needed and listens on the socket for pipe_path
  // ("\\SERVER\pipe\NAME"). A stale socket file left by a dead server is replaced; a live one
  // (something accepts connections on it) is an error.
  static Result<std::unique_ptr<PipeListener>> listen(std::string_view pipe_path, std::string_view root);

  virtual ~PipeListener() = default;
  // Blocks until a client connects; an error after shutdown() (kErrShutDown) or on failure.
  virtual Result<std::unique_ptr<ServerChannel>> accept() = 0;
  // Wakes a blocked accept() and makes later ones fail; callable from any thread. Removes the socket file.
  virtual void shutdown() = 0;
  virtual const std::string& socket_path() const = 0;
  // The port of a listen_loopback() listener; 0 for a pipe's.
  virtual u16 tcp_port() const { return 0; }

  // Listens on 127.0.0.1:port (0: a free one), never on another address, for a forwarder that
  // carries pipes from another transport; socket_path() is "127.0.0.1:PORT". accept_any() takes
  // it with the pipe listeners. Accepted channels tell no peer credentials.
  static Result<std::unique_ptr<PipeListener>> listen_loopback(u16 port);

  // Serves several pipes from one thread: blocks until a client connects to any of the listeners
  // (all made by listen()) and accepts it. When several have connections waiting, the first
  // listener's goes first, so a client that opens one pipe and then the next is accepted in that
  // order when they are given in that order. kErrShutDown once any of them is shut down.
  static Result<AcceptedPipe> accept_any(std::span<PipeListener* const> listeners);
};

// What a client's socket transport trusts and how long it waits.
struct SocketTransportOptions {
  // The accounts a server process may run as. A pipe served by any other account is refused before
  // anything is sent: a socket in a folder another local account made could collect passwords.
  std::vector<uid_t> trusted_uids = default_trusted_uids();
  // Longest wait for each read or write of a request; zero waits for ever.
  std::chrono::milliseconds reply_timeout = kDefaultReplyTimeout;
  // No read or write goes on past this moment, whatever the reply timeout (a command's own limit).
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Requests a link sends ahead of their replies (Transport::pipeline_depth()).
  size_t pipeline_depth = kDefaultPipelineDepth;

  static constexpr std::chrono::milliseconds kDefaultReplyTimeout{60'000};
  // This process's user and root.
  static std::vector<uid_t> default_trusted_uids();
};

// Client settings (in kClientSettingsKey) of the transport: one more account a server may run as
// (a user name), and the reply timeout in seconds (a number or its text; 0 waits for ever).
inline constexpr std::string_view kServerAccountValue = "Server Account";
inline constexpr std::string_view kReplyTimeoutValue = "Reply Timeout";
inline constexpr unsigned kMaxReplyTimeoutSeconds = 86'400;
// Requests sent ahead of their replies on flows that do not wait for them: 1 to kMaxPipelineDepth.
inline constexpr std::string_view kPipelineDepthValue = "Pipeline Depth";

// A client setting that holds a number, as a number or as its text; empty when absent or unreadable.
std::optional<u32> settings_number(const SettingsStore& settings, std::string_view value);
// "Pipeline Depth" when it is 1 to kMaxPipelineDepth, else base.
size_t pipeline_depth_from(const SettingsStore& settings, size_t base);

// base as those settings (and "Pipeline Depth") change it. A "Server Account" no account of this system has adds nothing;
// an unreadable or too large "Reply Timeout" keeps base's.
SocketTransportOptions transport_options_from(const SettingsStore& settings, SocketTransportOptions base = {});

// A transport that opens pipes as the sockets under a root (the direct transport of every build).
// Each open checks the server's credentials (kErrUntrustedPeer, naming the account, for a server
// not trusted); channels it opens time out as the options say (Channel::timed_out()). Accepted
// server channels never time out.
std::unique_ptr<Transport> make_socket_transport(std::string root = pipe_root(), SocketTransportOptions options = {});

}  // namespace brivon::platform
