/*
 * Lookups for lists: the text of a right, the row to select after a removal, and the place of a
 * new name.
 */
#include "brivon/client/admin_views.h"

#include <algorithm>

#include "brivon/base/text.h"
#include "brivon/records/link.h"

namespace brivon::client::admin {

std::string_view right_text(u32 bit) {
  for (const link::RightName& r : link::kRightNames)
    if (r.bit == bit) return r.text;
  return {};
}

std::optional<int> index_after_removal(int index, int count) {
  if (count <= 0) return std::nullopt;
  return std::min(index, count - 1);
}

size_t sorted_position(const std::vector<std::string>& names, std::string_view name) {
  const std::string key = to_lower_ascii(name);
  // Stepping past equal keys puts a duplicate last: "Bob" into amy, bob, carl gives 2. The names
  // must already be sorted without regard to case.
  size_t at = 0;
  while (at < names.size() && to_lower_ascii(names[at]) <= key) ++at;
  return at;
}

}  // namespace brivon::client::admin
