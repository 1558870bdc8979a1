// The settings store: typed values (text, u32, binary) under key paths such as
// "Software\Keldan\Brivon\Settings". The registry stand-in keeps one file per user; tests use the
// in-memory store.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::platform {

using SettingValue = std::variant<std::string, u32, std::vector<u8>>;

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual bool key_exists(std::string_view key) const = 0;
  virtual Status create_key(std::string_view key) = 0;
  virtual std::optional<SettingValue> get(std::string_view key, std::string_view name) const = 0;
  // Writes are durable when this returns ok (atomic replace of the backing file).
  virtual Status set(std::string_view key, std::string_view name, SettingValue value) = 0;
  virtual Status remove(std::string_view key, std::string_view name) = 0;

  // Typed conveniences; a value of another type reads as absent.
  std::optional<std::string> get_text(std::string_view key, std::string_view name) const;
  std::optional<u32> get_u32(std::string_view key, std::string_view name) const;
  std::optional<std::vector<u8>> get_binary(std::string_view key, std::string_view name) const;
};

// The switch rule: text beginning with "1", and "yes" and "on" (any case), is on; everything else,
// "2" and "0" included, is off.
bool parse_switch(std::string_view text);

inline constexpr std::string_view kClientSettingsKey = "Software\\Keldan\\Brivon\\Settings";
inline constexpr std::string_view kFaxMonitorSettingsKey = "Software\\Keldan\\FaxMonitor";

}  // namespace brivon::platform
