// The plug-in's entry points over one PipeBridge, one request at a time.
#include <memory>
#include <mutex>

#include "brivon/pipebridge/pipe_bridge.h"

namespace {

using brivon::pipebridge::PipeBridge;

// Held for the whole of each call, waits included, because the driver allows one thread at a time.
// A read waiting for its reply therefore holds up the other entry points.
std::mutex g_mutex;
std::unique_ptr<PipeBridge> g_bridge;
// Counts successful loads; g_bridge is set exactly while this is above zero.
int g_loads = 0;

}  // namespace

extern "C" {

// The first load builds the bridge, later ones just count. A refused load leaves the count at 0,
// so the next call tries again from the start.
__attribute__((visibility("default"))) int FXLOAD(void) {
  std::lock_guard lock(g_mutex);
  if (g_loads == 0) {
    const auto port = brivon::pipebridge::hub_port_from_environment();
    if (!port) return -1;
    const brivon::platform::IniFile ini(brivon::platform::IniFile::default_path());
    auto bridge = PipeBridge::load(*port, brivon::pipebridge::read_settings(ini));
    if (!bridge) return -1;
    g_bridge = std::move(*bridge);
  }
  ++g_loads;
  return 0;
}

__attribute__((visibility("default"))) void FXUNLOAD(void) {
  std::lock_guard lock(g_mutex);
  // The last unload destroys the bridge, which closes its socket; a surplus unload is ignored.
  if (g_loads > 0 && --g_loads == 0) g_bridge.reset();
}

__attribute__((visibility("default"))) int FXOPEN(const char* path, int mode) {
  std::lock_guard lock(g_mutex);
  return g_bridge ? g_bridge->open(path, mode) : -1;
}

__attribute__((visibility("default"))) int FXREAD(int handle, void* buffer, int count) {
  std::lock_guard lock(g_mutex);
  return g_bridge ? g_bridge->read(handle, buffer, count) : -1;
}

__attribute__((visibility("default"))) int FXWRITE(int handle, const void* buffer, int count) {
  std::lock_guard lock(g_mutex);
  return g_bridge ? g_bridge->write(handle, buffer, count) : -1;
}

__attribute__((visibility("default"))) int FXCLOSE(int handle) {
  std::lock_guard lock(g_mutex);
  return g_bridge ? g_bridge->close(handle) : -1;
}

}  // extern "C"
