// What the administration windows show and take back beyond the administration module's own rules:
// list choices that never index past a table, the device sheet's speed and address lists, the
// rights boxes' texts and where a list's selection goes after a removal. No widgets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/admin/admin.h"

namespace brivon::client::admin {

// A list's entry for a stored table value; none for a value beyond the table (shown as no choice,
// written back unchanged).
std::optional<int> table_index(u32 stored, size_t count);

// The text of a rights box ("Schedule Events", ...).
std::string_view right_text(u32 bit);

// Attached fax image format of a routing profile: entries map to the codes 0, 2, 3, 4; another
// stored code selects no entry.
std::optional<int> fax_image_index(u32 stored);

// The entry selected after the one at index was removed from a list now count long: the entry now
// at the same index, or the last one; none when the list became empty.
std::optional<int> index_after_removal(int index, int count);

// Where a name goes in a list sorted by name without regard to case (after equal names).
size_t sorted_position(const std::vector<std::string>& names, std::string_view name);

// ---- device sheet

// Modem speed bit n stands for (n + 1) * 2400 bits per second. One entry per speed the type
// supports, lowest first.
std::vector<u32> modem_speed_choices(u32 type_bits);
// The entry of the highest speed allowed in device_bits; none when that speed is not offered.
std::optional<int> modem_speed_index(const std::vector<u32>& choices, u32 device_bits);
// The bits of the chosen speed and of every lower speed in the list.
u32 modem_speed_bits(const std::vector<u32>& choices, int chosen);

// The host speed entry of a stored speed; one not in the list selects 19200.
int host_speed_index(u32 stored);

// The I/O address list of the General page.
struct AddressList {
  std::vector<std::string> texts;
  std::vector<u32> values;  // the address each entry stands for
  bool enabled = false;
  std::optional<int> selected;
};
AddressList address_list(const brivon::admin::Capabilities& caps, u32 stored, bool further_line);

}  // namespace brivon::client::admin
