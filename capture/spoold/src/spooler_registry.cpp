/*
 * Keeps the registered print monitors in a settings file and converts between server and port
 * names. Each query parses the file afresh, so nothing is cached between calls. Adding and
 * deleting a monitor first go through the listing to compare names, then open a FileSettingsStore
 * to change the file. A monitor counts as registered only while its key, directly below
 * kMonitorsKey, holds a string under kDriverValue.
 */
#include "brivon/capture/spooler_registry.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "brivon/base/text.h"
#include "brivon/platform/settings.h"

namespace brivon::capture {
namespace {

// Has three outcomes: a parsed store, an empty optional when the file cannot be opened, and an
// error when its text does not parse. Callers treat the empty optional as a registry without
// entries.
Result<std::optional<platform::MemorySettingsStore>, RegistryError> read_registry(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::optional<platform::MemorySettingsStore>();
  std::stringstream text;
  text << in.rdbuf();
  auto store = platform::parse_settings_text(text.str());
  if (!store) return RegistryError{kErrorRegistryIo, store.error().text()};
  return std::optional(std::move(*store));
}

std::string monitor_key(std::string_view name) { return std::string(kMonitorsKey) + "\\" + std::string(name); }

}  // namespace

std::string port_name_for(std::string_view server) { return std::string(server) + "\\Brivon"; }

// Cuts the last component, then two leading characters: \\faxsrv\Brivon gives faxsrv. The port
// part must be there, since \\faxsrv alone is cut at its second backslash and gives an empty
// string.
std::string server_of_port(std::string_view port) {
  const size_t last = port.rfind('\\');
  std::string_view s = port.substr(0, last == std::string_view::npos ? port.size() : last);
  return std::string(s.size() > 2 ? s.substr(2) : std::string_view());
}

std::string default_registry_path() {
  // An empty variable counts as unset.
  const char* v = std::getenv("BRIVON_SPOOLD_STATE");
  return std::string(v && *v ? v : "/var/lib/brivon-spoold") + "/registry.conf";
}

Result<std::vector<std::string>, RegistryError> registry_value_names(const std::string& registry_path,
                                                                     std::string_view key) {
  auto store = read_registry(registry_path);
  if (!store) return store.error();
  std::vector<std::string> names;
  if (!*store) return names;
  // The map is keyed by lower-case path, so the caller's spelling does not matter; the names
  // returned keep the spelling of the file.
  const auto it = (*store)->keys().find(to_lower_ascii(key));
  if (it != (*store)->keys().end())
    for (const auto& [lower, value] : it->second.values) names.push_back(value.name);
  return names;
}

Result<std::vector<RegisteredMonitor>, RegistryError> registered_monitors(const std::string& registry_path) {
  auto store = read_registry(registry_path);
  if (!store) return store.error();
  std::vector<RegisteredMonitor> monitors;
  if (!*store) return monitors;
  const std::string prefix = to_lower_ascii(kMonitorsKey) + "\\";
  for (const auto& [lower, key] : (*store)->keys()) {
    // Takes direct children only: a key such as Brivon Port passes, while Brivon Port\Ports has a
    // further backslash and is skipped.
    if (lower.rfind(prefix, 0) != 0 || lower.find('\\', prefix.size()) != std::string::npos) continue;
    const auto driver = key.values.find(to_lower_ascii(kDriverValue));
    if (driver == key.values.end()) continue;
    // A driver value that is not a string is passed over. The prefix length also fits key.path,
    // since ASCII lower-casing keeps the length.
    if (const auto* library = std::get_if<std::string>(&driver->second.value))
      monitors.push_back({key.path.substr(prefix.size()), *library});
  }
  return monitors;
}

// Names differing only in case are the same monitor; the error then carries the name as
// registered.
Result<void, RegistryError> add_monitor(const std::string& registry_path, std::string_view name, std::string_view library) {
  auto known = registered_monitors(registry_path);
  if (!known) return known.error();
  for (const auto& m : *known)
    if (equals_ignore_case(m.name, name)) return RegistryError{kErrorPrintMonitorAlreadyInstalled, m.name};
  platform::FileSettingsStore store(registry_path);
  if (!store.status()) return RegistryError{kErrorRegistryIo, store.status().error().text()};
  if (auto ok = store.set(monitor_key(name), kDriverValue, std::string(library)); !ok)
    return RegistryError{kErrorRegistryIo, ok.error().text()};
  return {};
}

Result<void, RegistryError> delete_monitor(const std::string& registry_path, std::string_view name) {
  auto known = registered_monitors(registry_path);
  if (!known) return known.error();
  for (const auto& m : *known) {
    if (!equals_ignore_case(m.name, name)) continue;
    platform::FileSettingsStore store(registry_path);
    if (!store.status()) return RegistryError{kErrorRegistryIo, store.status().error().text()};
    // Removing the driver value is enough, because registered_monitors skips a key without one.
    if (auto ok = store.remove(monitor_key(m.name), kDriverValue); !ok)
      return RegistryError{kErrorRegistryIo, ok.error().text()};
    return {};
  }
  return RegistryError{kErrorUnknownPrintMonitor, std::string(name)};
}

}  // namespace brivon::capture
