/*
 * Lets a shared library carry the pipe traffic in place of the built-in sockets.
 * load_plugin_transport opens the library, looks up its entry points, runs its optional start-up
 * call and wraps it in a PluginTransport, whose open() hands out PluginChannels. The transport and
 * its channels share ownership of one Library, so the code stays loaded until the last of them
 * goes. The functions that start from a setting or an INI file choose between the plug-in and the
 * socket transport.
 */
#include "brivon/platform/plugin_transport.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>

#include "brivon/base/text.h"
#include "brivon/platform/pipe_server.h"

namespace brivon::platform {
namespace {

using FxOpenFn = int (*)(const char*, int);
using FxReadFn = int (*)(int, void*, int);
using FxWriteFn = int (*)(int, const void*, int);
using FxCloseFn = int (*)(int);
using FxLoadFn = int (*)();
using FxUnloadFn = void (*)();

// Larger transfers are split; records are far smaller than this.
constexpr size_t kMaxCall = size_t(1) << 30;

// Raised once per successful dlopen and lowered in ~Library, so it counts Library objects with an
// open handle, not distinct files.
std::atomic<size_t> g_held{0};

// The loaded library; unloaded when the transport and its last channel are gone.
struct Library {
  // Null until dlopen succeeds; the destructor then has nothing to undo.
  void* handle = nullptr;
  FxOpenFn open = nullptr;
  FxReadFn read = nullptr;
  FxWriteFn write = nullptr;
  FxCloseFn close = nullptr;
  FxUnloadFn unload = nullptr;

  // The library's own unload call must come before dlclose, after which the function pointers may
  // point at unmapped code.
  ~Library() {
    if (!handle) return;
    if (unload) unload();
    ::dlclose(handle);
    --g_held;
  }
};

// dlerror gives its text once and then clears it, so it is called a single time and the result
// copied.
std::string dl_error() {
  const char* e = ::dlerror();
  return e ? e : "unknown reason";
}

// Tries the name as given, then upper and lower case: FxOpen, FXOPEN, fxopen. dlsym is
// case-sensitive, and plug-ins may export any of these.
void* find_entry(void* handle, std::string_view mixed) {
  for (const std::string& name : {std::string(mixed), to_upper_ascii(mixed), to_lower_ascii(mixed)})
    if (void* sym = ::dlsym(handle, name.c_str())) return sym;
  return nullptr;
}

class PluginChannel final : public Channel {
 public:
  PluginChannel(std::shared_ptr<const Library> lib, int handle) : lib_(std::move(lib)), handle_(handle) {}
  // Runs while lib_ is still alive, so the handle is closed before this channel can release the
  // library.
  ~PluginChannel() override { close(); }

  bool write_all(std::span<const u8> bytes) override {
    if (!valid()) return false;
    while (!bytes.empty()) {
      const size_t n = std::min(bytes.size(), kMaxCall);
      // The entry point reports only failure: any result but -1 counts as the whole piece
      // transferred, and the loop moves on by n, not by the returned value. kMaxCall keeps n
      // within an int.
      if (lib_->write(handle_, bytes.data(), int(n)) == -1) return false;
      bytes = bytes.subspan(n);
    }
    return true;
  }

  bool read_all(std::span<u8> bytes) override {
    if (!valid()) return false;
    while (!bytes.empty()) {
      const size_t n = std::min(bytes.size(), kMaxCall);
      // As in write_all, the plug-in has to fill the whole piece before it returns; the return
      // value is not taken as a byte count.
      if (lib_->read(handle_, bytes.data(), int(n)) == -1) return false;
      bytes = bytes.subspan(n);
    }
    return true;
  }

  bool whole_records() const override { return true; }

  void close() override {
    if (!valid()) return;
    lib_->close(handle_);
    // Marks the channel closed, so a second close(), including the destructor's, does nothing and
    // later reads and writes return false.
    handle_ = -1;
  }

 private:
  // The plug-in is never handed 0 or -1; we answer for it.
  bool valid() const { return handle_ != 0 && handle_ != -1; }

  std::shared_ptr<const Library> lib_;
  int handle_;
};

class PluginTransport final : public Transport {
 public:
  explicit PluginTransport(std::shared_ptr<const Library> lib) : lib_(std::move(lib)) {}

  Result<std::unique_ptr<Channel>> open(std::string_view pipe_path) override {
    const std::string path(pipe_path);
    const int h = lib_->open(path.c_str(), kPluginModeReadWrite);
    // Both values mean failure, matching what PluginChannel treats as no handle.
    if (h == -1 || h == 0) return make_error(kErrConnect, "platform: transport plug-in could not open pipe", path);
    return std::unique_ptr<Channel>(new PluginChannel(lib_, h));
  }

 private:
  std::shared_ptr<const Library> lib_;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// dlerror() is process-wide state; keep our load-and-look-up sequences from interleaving.
std::mutex& dl_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

std::string plugin_library_name(std::string_view transport_setting) {
  std::string name(trim(transport_setting));
  // A dot anywhere means the setting already names a file; otherwise kPluginSuffix is added.
  if (name.find('.') == std::string::npos) name += kPluginSuffix;
  return name;
}

Result<std::unique_ptr<Transport>> load_plugin_transport(const std::string& library_file) {
  // Declared before lib, so on an early return the Library is destroyed, and dlclose called, while
  // the lock is still held.
  std::lock_guard lock(dl_mutex());
  auto lib = std::make_shared<Library>();
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call; RTLD_LOCAL keeps the
  // plug-in's symbols from being used by libraries loaded afterwards.
  lib->handle = ::dlopen(library_file.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Saved before the second attempt, so the error describes the name as it was configured.
  std::string why = lib->handle ? std::string() : dl_error();
  if (!lib->handle) {
    // The name was written for a file system that ignores case.
    const size_t slash = library_file.rfind('/');
    // Only the file name is lowered: "/Opt/ABC.so" is retried as "/Opt/abc.so", as the folder's
    // case is taken to be right.
    const size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::string lower = library_file.substr(0, base) + to_lower_ascii(library_file.substr(base));
    if (lower != library_file) lib->handle = ::dlopen(lower.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  if (!lib->handle) return make_error(kErrPlugin, "platform: cannot load transport plug-in", why);
  // Counted as soon as the handle exists, because each return from here on runs ~Library, which
  // subtracts one.
  ++g_held;

  lib->open = reinterpret_cast<FxOpenFn>(find_entry(lib->handle, "FxOpen"));
  lib->read = reinterpret_cast<FxReadFn>(find_entry(lib->handle, "FxRead"));
  lib->write = reinterpret_cast<FxWriteFn>(find_entry(lib->handle, "FxWrite"));
  lib->close = reinterpret_cast<FxCloseFn>(find_entry(lib->handle, "FxClose"));
  for (auto [fn, name] : {std::pair{lib->open != nullptr, "FxOpen"}, std::pair{lib->read != nullptr, "FxRead"},
                          std::pair{lib->write != nullptr, "FxWrite"}, std::pair{lib->close != nullptr, "FxClose"}})
    if (!fn) return make_error(kErrPlugin, "platform: transport plug-in lacks an entry point", library_file + ": " + name);
  // The optional load call stands for the 16-bit library's start-up, which could refuse the load.
  if (auto load = reinterpret_cast<FxLoadFn>(find_entry(lib->handle, "FxLoad"))) {
    if (load() != 0) return make_error(kErrPlugin, "platform: transport plug-in refused to load", library_file);
  }
  // Looked up only after the load call succeeded, so a library that refused to start is closed
  // without its unload call.
  lib->unload = reinterpret_cast<FxUnloadFn>(find_entry(lib->handle, "FxUnload"));
  return std::unique_ptr<Transport>(new PluginTransport(std::move(lib)));
}

// An empty setting or a plug-in that fails to load both lead to the socket transport, and the load
// error is dropped. Callers that need the reason use load_plugin_transport directly. root matters
// only for sockets.
std::unique_ptr<Transport> make_plugin_transport(const std::string& transport_setting, std::string root) {
  if (trim(transport_setting).empty()) return make_socket_transport(std::move(root));
  auto plugin = load_plugin_transport(plugin_library_name(transport_setting));
  if (!plugin) return make_socket_transport(std::move(root));
  return std::move(*plugin);
}

std::unique_ptr<Transport> transport_from_ini(const IniFile& ini, std::string root) {
  return make_plugin_transport(ini.get_string(kIniNetworkSection, kIniTransportKey, "", kMaxTransportName),
                               std::move(root));
}

// Loads the file once and uses it for both the plug-in name and the settings store. Unlike
// make_plugin_transport it does not fall back to sockets: without a usable plug-in, that member is
// left unset.
Surroundings16 surroundings_16bit(std::string ini_path) {
  Surroundings16 s;
  IniFile ini(std::move(ini_path));
  s.settings_status = ini.status();
  const std::string name = ini.get_string(kIniNetworkSection, kIniTransportKey, "", kMaxTransportName);
  if (!trim(name).empty()) {
    if (auto plugin = load_plugin_transport(plugin_library_name(name))) s.plugin = std::move(*plugin);
  }
  // Must come last: ini is moved from here, so its status and the transport name are read above.
  s.settings = std::make_unique<IniSettingsStore>(std::move(ini));
  return s;
}

// The pointer form of dynamic_cast gives null, hence false, for another kind of transport instead
// of throwing.
bool is_plugin_transport(const Transport& transport) { return dynamic_cast<const PluginTransport*>(&transport); }

size_t held_plugin_libraries() { return g_held.load(); }

}  // namespace brivon::platform
