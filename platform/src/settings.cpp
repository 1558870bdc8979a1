#include "brivon/platform/settings.h"

#include "brivon/base/text.h"

namespace brivon::platform {

std::optional<std::string> SettingsStore::get_text(std::string_view key, std::string_view name) const {
  auto v = get(key, name);
  if (!v || !std::holds_alternative<std::string>(*v)) return std::nullopt;
  return std::get<std::string>(std::move(*v));
}

std::optional<u32> SettingsStore::get_u32(std::string_view key, std::string_view name) const {
  auto v = get(key, name);
  if (!v || !std::holds_alternative<u32>(*v)) return std::nullopt;
  return std::get<u32>(*v);
}

std::optional<std::vector<u8>> SettingsStore::get_binary(std::string_view key, std::string_view name) const {
  auto v = get(key, name);
  if (!v || !std::holds_alternative<std::vector<u8>>(*v)) return std::nullopt;
  return std::get<std::vector<u8>>(std::move(*v));
}

bool parse_switch(std::string_view text) {
  // Stored as "1" or "0"; anything beginning with "1" reads as on, as do "yes" and "on".
  return (!text.empty() && text[0] == '1') || equals_ignore_case(text, "yes") || equals_ignore_case(text, "on");
}

}  // namespace brivon::platform
