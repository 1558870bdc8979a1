#include "brivon/client/admin_views.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "brivon/base/text.h"
#include "brivon/records/admin.h"
#include "brivon/records/link.h"

namespace brivon::client::admin {

std::optional<int> table_index(u32 stored, size_t count) {
  if (auto i = brivon::admin::choice_index(stored, count)) return int(*i);
  return std::nullopt;
}

std::string_view right_text(u32 bit) {
  for (const link::RightName& r : link::kRightNames)
    if (r.bit == bit) return r.text;
  return {};
}

std::optional<int> fax_image_index(u32 stored) {
  const auto& codes = link::kImageFormatCodes;
  const auto* it = std::find(std::begin(codes), std::end(codes), stored);
  if (it == std::end(codes)) return std::nullopt;
  return int(it - std::begin(codes));
}

std::optional<int> index_after_removal(int index, int count) {
  if (count <= 0) return std::nullopt;
  return std::min(index, count - 1);
}

size_t sorted_position(const std::vector<std::string>& names, std::string_view name) {
  const std::string key = to_lower_ascii(name);
  size_t at = 0;
  while (at < names.size() && to_lower_ascii(names[at]) <= key) ++at;
  return at;
}

namespace {
constexpr int kModemSpeedBits = 32;
}

std::vector<u32> modem_speed_choices(u32 type_bits) {
  std::vector<u32> out;
  for (int n = 0; n < kModemSpeedBits; ++n)
    if (type_bits & (u32(1) << n)) out.push_back(u32(n + 1) * 2400);
  return out;
}

std::optional<int> modem_speed_index(const std::vector<u32>& choices, u32 device_bits) {
  for (int n = kModemSpeedBits - 1; n >= 0; --n) {
    if (!(device_bits & (u32(1) << n))) continue;
    const auto it = std::find(choices.begin(), choices.end(), u32(n + 1) * 2400);
    if (it == choices.end()) return std::nullopt;
    return int(it - choices.begin());
  }
  return std::nullopt;
}

u32 modem_speed_bits(const std::vector<u32>& choices, int chosen) {
  if (chosen < 0 || size_t(chosen) >= choices.size()) return 0;
  u32 bits = 0;
  for (size_t i = 0; i <= size_t(chosen); ++i) bits |= u32(1) << (choices[i] / 2400 - 1);
  return bits;
}

int host_speed_index(u32 stored) {
  const auto& speeds = link::kHostSpeeds;
  const auto* it = std::find(std::begin(speeds), std::end(speeds), stored);
  if (it == std::end(speeds)) it = std::find(std::begin(speeds), std::end(speeds), u32(19200));
  return int(it - std::begin(speeds));
}

namespace {
std::string hex(u32 v, const char* suffix = "") {
  char text[16];
  std::snprintf(text, sizeof text, "%X%s", unsigned(v), suffix);
  return text;
}
}  // namespace

AddressList address_list(const brivon::admin::Capabilities& caps, u32 stored, bool further_line) {
  AddressList out;
  const bool fixed = further_line && (caps.address_flags & link::kAddressFixedFurtherLines);
  if (!fixed && caps.has(link::kCapAddressList)) {
    const u32 base = (caps.address_flags & link::kAddressRelative) ? caps.base_address : 0;
    for (u32 a : caps.addresses) {
      out.texts.push_back(hex(a));
      out.values.push_back(a + base);
    }
    out.enabled = true;
  } else if (!fixed && caps.has(link::kCapParagraphList)) {
    for (u32 p : caps.paragraphs) {
      out.texts.push_back(hex(p, "0"));
      out.values.push_back(p * 16);
    }
    out.enabled = true;
  } else {
    // A board's further line with a fixed address, or nothing to choose from: the address as stored.
    out.texts.push_back(hex(stored));
    out.values.push_back(stored);
  }
  const auto it = std::find(out.values.begin(), out.values.end(), stored);
  if (it != out.values.end()) out.selected = int(it - out.values.begin());
  return out;
}

}  // namespace brivon::client::admin
