// PIPEBRIDGE: the transport plug-in that carries the two server pipes over SPX. The server is
// found with a SAP nearest-service query for type 0x05EC under the server name of the pipe path;
// each open pipe is one SPX connection to the server's socket 0x86F3, on which open, read, write
// and close requests travel (see pipe_bridge_peer.h for the server's side).
//
// The plug-in library (pipebridge.so) exports FXOPEN, FXREAD, FXWRITE and FXCLOSE over one
// PipeBridge, and FXLOAD / FXUNLOAD, which the loader calls once a load and before the unload.
// FXLOAD refuses the load (so that the pipes are opened directly) when no IPX driver is present:
// the emulated driver's hub is named by the UDP port in BRIVON_IPX_HUB. "Retries" and "Timeout"
// are read from section "Network" of brivon.ini at load.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/platform/ini_file.h"
#include "brivon/spx/driver.h"

namespace brivon::pipebridge {

inline constexpr const char* kHubEnvironment = "BRIVON_IPX_HUB";
inline constexpr int kMaxHandles = 32;
inline constexpr size_t kMaxPipePath = 80;       // paths must be shorter
inline constexpr size_t kMemoryBlockSize = 15'480;
inline constexpr unsigned kReplyWaitTicks = 180;
// The timer of the 16-bit platform: 18.2 ticks a second.
inline constexpr std::chrono::microseconds kTick{54'945};

struct Settings {
  unsigned retries = 5;         // server queries before giving up
  unsigned timeout_ticks = 18;  // how long each query's answers are awaited
};
// "Retries" and "Timeout" of section "Network"; absent, 0 or unreadable keep the defaults.
Settings read_settings(const platform::IniFile& ini);

// IsPipeName: the server name of "\\SERVER\pipe\NAME" ("pipe" in any case; shorter than 80
// characters); nullopt for anything else.
std::optional<std::string> pipe_server_name(std::string_view path);

class PipeBridge {
 public:
  // Attaches to the IPX driver (the hub at hub_port), opens the SPX socket and takes the memory
  // block; an error when any of it fails (the plug-in then refuses to load).
  static Result<std::unique_ptr<PipeBridge>> load(u16 hub_port, Settings settings, spx::DriverOptions driver = {});
  ~PipeBridge();

  // The plug-in contract: a handle 1 to 32 or -1; bytes received or -1; count or -1; 0.
  int open(const char* path, int mode);
  int read(int handle, void* buffer, int count);
  int write(int handle, const void* buffer, int count);
  int close(int handle);

  struct State;

 private:
  explicit PipeBridge(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The hub port named by BRIVON_IPX_HUB; nullopt when it is unset or not a port number.
std::optional<u16> hub_port_from_environment();

}  // namespace brivon::pipebridge
