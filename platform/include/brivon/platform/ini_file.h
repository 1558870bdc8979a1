// "brivon.ini": the private profile file of the 16-bit builds. Sections in brackets, "key=value"
// lines; section and key names compare without regard to ASCII case; the first of two equal
// sections or keys is the one that counts; lines that are neither are kept as they stand. A write
// changes one line (or adds one, or a section at the end) and keeps every other line, and replaces
// the file atomically after re-reading it, since several programs share it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/platform/settings.h"

namespace brivon::platform {

inline constexpr std::string_view kIniSettingsSection = "Brivon Settings";
inline constexpr std::string_view kIniNetworkSection = "Network";
inline constexpr std::string_view kIniTransportKey = "Transport";

class IniFile {
 public:
  // $XDG_CONFIG_HOME/brivon/brivon.ini, or ~/.config/brivon/brivon.ini.
  static std::string default_path();

  // An ini file held in memory only (parse, tests); writes change the memory copy.
  IniFile() = default;
  // Loads at once; status() tells the outcome. A missing file is an empty one.
  explicit IniFile(std::string path);

  static IniFile parse(std::string_view text);
  std::string text() const;

  // Reads the file again (a no-op for one held in memory only).
  Status load();
  const Status& status() const { return status_; }
  const std::string& path() const { return path_; }

  // The value with surrounding blanks removed and one pair of matching quotes taken off; nullopt
  // when the section or key is missing.
  std::optional<std::string> get(std::string_view section, std::string_view key) const;
  // As the profile call: the value, or default_value when missing, cut to max_length characters
  // (the caller's buffer less its terminator).
  std::string get_string(std::string_view section, std::string_view key, std::string_view default_value,
                         size_t max_length) const;
  // Keys of a section in file order (first spelling of each).
  std::vector<std::string> keys(std::string_view section) const;
  bool has_section(std::string_view section) const;

  // Sets key=value. Values with a line break cannot be kept (kErrSettingsBadValue); values with
  // blanks at either end, or quotes at both, are written quoted so they read back unchanged.
  Status write_string(std::string_view section, std::string_view key, std::string_view value);
  Status remove_key(std::string_view section, std::string_view key);

 private:
  struct Line {
    enum Kind { kOther, kSection, kEntry } kind = kOther;
    std::string raw;
    std::string name;   // section name or key, trimmed
    std::string value;  // entries: the raw value, trimmed
  };

  static std::vector<Line> split(std::string_view text, bool& crlf);
  // Index of the section's header line, or lines_.size().
  size_t find_section(std::string_view section) const;
  // Index of the key's line in the section starting at header, or lines_.size().
  size_t find_key(size_t header, std::string_view key) const;
  template <typename Change>
  Status update(Change change);

  std::string path_;
  std::vector<Line> lines_;
  bool crlf_ = false;
  Status status_;
};

// A settings store over one section of an ini file, in the encodings of the 16-bit builds: text
// as it is, numbers as unsigned decimal text, binary as upper-case hexadecimal, two digits per
// byte. Every key path maps to that one section (one store per registry key it stands for);
// get() gives the stored text, get_u32()/get_binary() decode it (text that does not decode reads
// as absent, so the caller's default applies).
class IniSettingsStore final : public SettingsStore {
 public:
  IniSettingsStore(std::string path, std::string section = std::string(kIniSettingsSection));
  explicit IniSettingsStore(IniFile file, std::string section = std::string(kIniSettingsSection));

  const IniFile& file() const { return file_; }

  bool key_exists(std::string_view key) const override;
  Status create_key(std::string_view key) override;
  std::optional<SettingValue> get(std::string_view key, std::string_view name) const override;
  Status set(std::string_view key, std::string_view name, SettingValue value) override;
  Status remove(std::string_view key, std::string_view name) override;

  std::optional<std::string> get_text(std::string_view key, std::string_view name) const override;
  std::optional<u32> get_u32(std::string_view key, std::string_view name) const override;
  std::optional<std::vector<u8>> get_binary(std::string_view key, std::string_view name) const override;

 private:
  IniFile file_;
  std::string section_;
};

// The encodings, for callers that read brivon.ini themselves.
std::string ini_encode(const SettingValue& value);
std::optional<u32> ini_decode_u32(std::string_view text);
std::optional<std::vector<u8>> ini_decode_binary(std::string_view text);

}  // namespace brivon::platform
