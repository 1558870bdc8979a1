// Where the fax monitor's captured print jobs come from: the print monitor's capture socket
// (prnwatch32), or PORTCAP16's registration in this process (prnwatch16). Events arrive on the
// source's own thread (the socket's reader, or the thread that printed); the window moves them
// to its thread.
#pragma once

#include <functional>
#include <memory>

#include "brivon/base/result.h"
#include "brivon/capture/capture_socket.h"

namespace brivon::faxmonitor {

struct CaptureEvents {
  std::function<void(capture::CapturedJob)> captured;
  // The printing program deleted its job (only PORTCAP16 tells).
  std::function<void()> cancelled;
};

class CaptureSource {
 public:
  virtual ~CaptureSource() = default;
  // Starts delivering; a source that cannot start says why (and delivers nothing).
  virtual Status start(CaptureEvents events) = 0;
  // Stops delivering; no event comes after it returns.
  virtual void stop() = 0;
  // Whether jobs can reach the program now (the socket is connected; the window is registered).
  virtual bool connected() const = 0;
};

// The capture socket's client, reconnecting every two seconds while the host is away.
std::unique_ptr<CaptureSource> make_socket_capture_source(capture::CaptureClientOptions options);

// PORTCAP16: registers at start (the error "Could not register window!" when the interceptions
// cannot be installed) and unregisters at stop.
inline constexpr const char* kRegisterFailed = "Could not register window!";
inline constexpr const char* kRegisterCaption = "gdiHookRegister";
std::unique_ptr<CaptureSource> make_portcap16_capture_source();

}  // namespace brivon::faxmonitor
