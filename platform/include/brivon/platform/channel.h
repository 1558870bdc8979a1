// A byte channel to one server pipe, and the transport that opens them.
// The server link frames records over this; it never sees sockets or plug-ins.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::platform {

class Channel {
 public:
  virtual ~Channel() = default;
  // Writes every byte or fails. A peer that went away is a failure, never a signal.
  virtual bool write_all(std::span<const u8> bytes) = 0;
  // Reads exactly bytes.size() bytes, looping over short reads; false on end of stream or error.
  virtual bool read_all(std::span<u8> bytes) = 0;
  // Idempotent.
  virtual void close() = 0;
  // Whether a read or write failed because the peer did not answer in time. Such a channel is
  // closed: a late reply must not be taken for the answer to the next request.
  virtual bool timed_out() const { return false; }
  // Whether each write_all() and read_all() must carry exactly one record (a plug-in moves one
  // record per call); otherwise several records may go in one write and come back in one read.
  virtual bool whole_records() const { return false; }
};

// Opens channels by pipe path ("\\SERVER\pipe\NAME").
class Transport {
 public:
  virtual ~Transport() = default;
  virtual Result<std::unique_ptr<Channel>> open(std::string_view pipe_path) = 0;
  // How many independent requests a link over this transport sends ahead of their replies
  // ("Pipeline Depth"; 1 sends each only once the one before it is answered).
  virtual size_t pipeline_depth() const { return 1; }
};

// Longest window of requests sent ahead ("Pipeline Depth").
inline constexpr size_t kMaxPipelineDepth = 256;
// The window of the local sockets and of SMB unless the settings say otherwise.
inline constexpr size_t kDefaultPipelineDepth = 32;

// Error codes of the platform layer (Error::code).
enum PlatformError : int {
  kErrBadPipePath = 1,
  kErrBadServerName = 2,
  kErrConnect = 3,
  kErrPlugin = 4,
  kErrIo = 5,
  kErrSettingsDamaged = 6,
  kErrSettingsIo = 7,
  kErrPipeInUse = 8,          // a live server already listens on that pipe
  kErrSettingsBadName = 9,    // a key, section or value name the store cannot hold
  kErrSettingsBadValue = 10,  // a value the store's format cannot hold
  kErrShutDown = 11,          // the listener was shut down
  kErrUntrustedPeer = 12,     // the process serving the pipe runs as an account not trusted
  kErrPermission = 13,        // the pipe exists, but this account may not open it
  kErrSmbLogon = 14,          // the SMB server refused the logon (user, domain or password)
  kErrNoPipe = 15,            // the server answers, but has no such pipe
  kErrHostUnreachable = 16,   // nothing answers at the server's network address
};

}  // namespace brivon::platform
