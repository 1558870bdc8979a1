// The host's registry of print monitors (the spooler's monitor key): one key per monitor under
// kMonitorsKey, whose "Driver" value names its library. The host loads every registered monitor at
// start; capinstall registers and removes them. The monitors keep their own keys beside (Ports).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::capture {

inline constexpr std::string_view kMonitorsKey = "System\\CurrentControlSet\\Control\\Print\\Monitors";
inline constexpr std::string_view kDriverValue = "Driver";

// The print monitor of this system and its ports.
inline constexpr std::string_view kMonitorName = "Brivon Port";
// The persistent port list: one text value (empty) per port, named by the port name.
inline constexpr std::string_view kPortsKey = "System\\CurrentControlSet\\Control\\Print\\Monitors\\Brivon Port\\Ports";
inline constexpr size_t kMaxPortName = 127;

// System error codes the spooler interface reports.
inline constexpr u32 kErrorInsufficientBuffer = 122;
inline constexpr u32 kErrorNotSupported = 50;
inline constexpr u32 kErrorInvalidParameter = 87;
inline constexpr u32 kErrorFileNotFound = 2;
inline constexpr u32 kErrorInvalidHandle = 6;
inline constexpr u32 kErrorGenFailure = 31;

// The port for a server name as the server selection gives it ("\\NAME"): "\\NAME\Brivon".
std::string port_name_for(std::string_view server);
// The server of a port: without its last backslash and what follows, and without its first two
// characters ("\\FAXSRV\Brivon" -> "FAXSRV").
std::string server_of_port(std::string_view port);

// System error codes of the registration.
inline constexpr u32 kErrorUnknownPrintMonitor = 3000;
inline constexpr u32 kErrorPrintMonitorAlreadyInstalled = 3006;
inline constexpr u32 kErrorRegistryIo = 1016;  // the registry file cannot be read or written

struct RegistryError {
  u32 code = kErrorRegistryIo;
  std::string detail;
};

// $BRIVON_SPOOLD_STATE/registry.conf, else /var/lib/brivon-spoold/registry.conf.
std::string default_registry_path();

struct RegisteredMonitor {
  std::string name;
  std::string library;
};
Result<std::vector<RegisteredMonitor>, RegistryError> registered_monitors(const std::string& registry_path);
// kErrorPrintMonitorAlreadyInstalled when the name is registered already.
Result<void, RegistryError> add_monitor(const std::string& registry_path, std::string_view name, std::string_view library);
// kErrorUnknownPrintMonitor when it is not registered.
Result<void, RegistryError> delete_monitor(const std::string& registry_path, std::string_view name);

// Every value name of a key of a settings file, as first written (none when the file or key is missing).
Result<std::vector<std::string>, RegistryError> registry_value_names(const std::string& registry_path,
                                                                     std::string_view key);

}  // namespace brivon::capture
