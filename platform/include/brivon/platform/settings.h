// The settings store: typed values (text, u32, binary) under key paths such as
// "Software\Keldan\Brivon\Settings". The registry stand-in keeps one file per user; tests use the
// in-memory store. Key paths and value names compare without regard to ASCII case and keep the
// spelling they were first written with, as the registry does.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
  // Removing a value that is not there is not an error.
  virtual Status remove(std::string_view key, std::string_view name) = 0;

  // Typed conveniences; a value of another type reads as absent. Stores that keep every value as
  // text (the ini store) override them to decode their text forms.
  virtual std::optional<std::string> get_text(std::string_view key, std::string_view name) const;
  virtual std::optional<u32> get_u32(std::string_view key, std::string_view name) const;
  virtual std::optional<std::vector<u8>> get_binary(std::string_view key, std::string_view name) const;
};

// The switch rule: text beginning with "1", and "yes" and "on" (any case), is on; everything else,
// "2" and "0" included, is off.
bool parse_switch(std::string_view text);

inline constexpr std::string_view kClientSettingsKey = "Software\\Keldan\\Brivon\\Settings";
inline constexpr std::string_view kFaxMonitorSettingsKey = "Software\\Keldan\\FaxMonitor";

// Key paths are one or more names joined by "\": no empty names, no control characters.
Status check_key_path(std::string_view key);

// Keys and their values, held in memory. Creating a key makes its parents exist too.
class MemorySettingsStore : public SettingsStore {
 public:
  struct Value {
    std::string name;  // as first written
    SettingValue value;
  };
  struct Key {
    std::string path;                     // as first written
    std::map<std::string, Value> values;  // by lower-case name
  };

  bool key_exists(std::string_view key) const override;
  Status create_key(std::string_view key) override;
  std::optional<SettingValue> get(std::string_view key, std::string_view name) const override;
  Status set(std::string_view key, std::string_view name, SettingValue value) override;
  Status remove(std::string_view key, std::string_view name) override;

  // Every key created or written, by lower-case path.
  const std::map<std::string, Key>& keys() const { return keys_; }

 private:
  std::map<std::string, Key> keys_;
};

// The registry stand-in: every key and value of one user in one text file,
//
//   # comment
//   [Software\Keldan\Brivon\Settings]
//   "Toolbar"="1"
//   "Refresh Interval"=u32:5
//   "Window Placement"=hex:2C000000...
//
// Names and text values are quoted with \\ \" \n \r \t and \xHH escapes (other control bytes);
// binary values are hexadecimal digits, two per byte. A file that does not read back exactly is
// damaged: load() says which line, the store stays empty and refuses every write until a load
// succeeds, so a damaged file is never replaced by a partial one.
//
// Every write re-reads the file, applies its one change and replaces the file atomically (a
// temporary file in the same folder, flushed to disk, renamed over it), holding an exclusive lock
// on the folder throughout, so programs writing at the same moment keep each other's changes.
class FileSettingsStore final : public SettingsStore {
 public:
  // $XDG_CONFIG_HOME/brivon/registry.conf, or ~/.config/brivon/registry.conf.
  static std::string default_path();

  // Both load at once; status() tells the outcome.
  FileSettingsStore();
  explicit FileSettingsStore(std::string path);
  ~FileSettingsStore() override;

  // Reads the file again; a missing file is an empty store.
  Status load();
  const Status& status() const { return status_; }
  const std::string& path() const { return path_; }

  bool key_exists(std::string_view key) const override;
  Status create_key(std::string_view key) override;
  std::optional<SettingValue> get(std::string_view key, std::string_view name) const override;
  Status set(std::string_view key, std::string_view name, SettingValue value) override;
  Status remove(std::string_view key, std::string_view name) override;

 private:
  template <typename Change>
  Status update(Change change);

  std::string path_;
  MemorySettingsStore data_;
  Status status_;
};

// The settings file's text form, for the store and its fuzz target.
Result<MemorySettingsStore> parse_settings_text(std::string_view text);
std::string format_settings_text(const MemorySettingsStore& store);

}  // namespace brivon::platform
