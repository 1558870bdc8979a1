// Both settings parsers over the same bytes: the settings file (damage is reported, never a crash,
// and what parses formats back to itself) and brivon.ini (every line survives, writes read back).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "brivon/platform/ini_file.h"
#include "brivon/platform/settings.h"

using namespace brivon::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto store = parse_settings_text(text)) {
    const std::string formatted = format_settings_text(*store);
    auto again = parse_settings_text(formatted);
    if (!again || format_settings_text(*again) != formatted) std::abort();
  }

  IniFile ini = IniFile::parse(text);
  const std::string written = ini.text();
  if (IniFile::parse(written).text() != written) std::abort();
  for (const std::string& key : ini.keys("Brivon Settings")) {
    if (!ini.get("brivon settings", key)) std::abort();
  }
  (void)ini.get_string("Network", "Transport", "", 31);
  // A write into the memory copy reads back, and leaves a file that parses the same way.
  const std::string value(text.substr(0, text.find_first_of(std::string_view("\r\n\0", 3))));
  if (ini.write_string("Brivon Settings", "Fuzz", value)) {
    if (ini.get("Brivon Settings", "Fuzz") != value) std::abort();
    if (IniFile::parse(ini.text()).get("Brivon Settings", "Fuzz") != value) std::abort();
  }
  return 0;
}
