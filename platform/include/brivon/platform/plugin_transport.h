// The transport of the 16-bit builds: "Transport" in section "Network" of brivon.ini names a
// plug-in library that carries the pipe traffic; with no name, or a plug-in that cannot be used,
// the pipes are opened directly (the socket transport).
//
// Library names. A name without "." gets this platform's shared-library suffix, ".so", where the
// 16-bit builds appended ".dll"; a name with "." is taken as the exact file. A name without "/"
// is searched for as the dynamic loader searches (LD_LIBRARY_PATH, the program's run path, the
// system folders), never the current folder. Names in brivon.ini were written for a file system
// that ignores case, so when the name as written is not found the file name is tried in lower
// case.
//
// Plug-in interface (C linkage). Each entry point may be exported as FxOpen, FXOPEN or fxopen
// (the 16-bit export lookup ignored case; ours tries those three spellings):
//   int FxOpen(const char* pipe_path, int mode);      // "\\SERVER\pipe\NAME", mode 2 (read and
//                                                     // write) -> handle, or -1
//   int FxRead(int handle, void* buffer, int count);  // -1 failure, anything else success
//   int FxWrite(int handle, const void* buffer, int count);
//   int FxClose(int handle);
// Optional: int FxLoad(void), called once after the four are found (non-zero refuses the load,
// so that the pipes are opened directly), and void FxUnload(void), called before the unload.
// Read and write move a whole record in one call; their byte counts are not checked. Handles 0
// and -1 are never passed to read, write or close: an open that answers either is a failed open.
// The library stays loaded while the transport or any channel it opened is alive. Requests over a
// plug-in wait for their replies (pipeline depth 1), one record per call.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "brivon/base/result.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/ini_file.h"
#include "brivon/platform/pipe_path.h"

namespace brivon::platform {

inline constexpr std::string_view kPluginSuffix = ".so";
// Longest "Transport" value read from brivon.ini.
inline constexpr size_t kMaxTransportName = 31;
inline constexpr int kPluginModeReadWrite = 2;

// The file to load for a "Transport" value: the value itself if it holds ".", else value + ".so".
std::string plugin_library_name(std::string_view transport_setting);

// Loads the plug-in file and finds its four entry points; kErrPlugin saying why when it cannot.
Result<std::unique_ptr<Transport>> load_plugin_transport(const std::string& library_file);

// The transport to use for a "Transport" value: the plug-in when one is named and usable, else
// the socket transport under root.
std::unique_ptr<Transport> make_plugin_transport(const std::string& transport_setting, std::string root = pipe_root());

// The same, reading "Transport" in section "Network" of brivon.ini (at most 31 characters).
std::unique_ptr<Transport> transport_from_ini(const IniFile& ini, std::string root = pipe_root());

// What a program of the 16-bit builds starts with: its settings over section "Brivon Settings" of
// brivon.ini, and the plug-in transport "Transport" names there; plugin is null when none is
// named or usable (the program then opens the pipes directly, with its own transport options).
struct Surroundings16 {
  std::unique_ptr<IniSettingsStore> settings;
  Status settings_status;  // how reading brivon.ini went
  std::unique_ptr<Transport> plugin;
};
Surroundings16 surroundings_16bit(std::string ini_path = IniFile::default_path());

// Whether a transport from the functions above is a plug-in one.
bool is_plugin_transport(const Transport& transport);

// Plug-in libraries held open now by transports and their channels (each load counts once).
size_t held_plugin_libraries();

}  // namespace brivon::platform
