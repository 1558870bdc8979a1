// What the administration lists need beyond the administration module's own rules: the rights
// boxes' texts, where a list's selection goes after a removal, and where a new name goes in a
// sorted list. No widgets.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::client::admin {

// The text of a rights box ("Schedule Events", ...).
std::string_view right_text(u32 bit);

// The entry selected after the one at index was removed from a list now count long: the entry now
// at the same index, or the last one; none when the list became empty.
std::optional<int> index_after_removal(int index, int count);

// Where a name goes in a list sorted by name without regard to case (after equal names).
size_t sorted_position(const std::vector<std::string>& names, std::string_view name);

}  // namespace brivon::client::admin
