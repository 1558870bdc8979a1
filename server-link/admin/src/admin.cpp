/*
 * Helpers that fit stored values to a list or range and build display names.
 */
#include "brivon/admin/admin.h"

namespace brivon::admin {

std::optional<size_t> choice_index(u32 stored, size_t count) {
  if (stored >= count) return std::nullopt;
  return size_t(stored);
}

// A value outside the range becomes its midpoint, rounded down: 1 to 10 gives 5.
u32 spin_value(u32 stored, u32 lo, u32 hi) {
  if (stored >= lo && stored <= hi) return stored;
  return lo + (hi - lo) / 2;
}

std::string name_with_detail(std::string_view name, std::string_view detail) {
  std::string s(name);
  if (!detail.empty()) s += " (" + std::string(detail) + ")";
  return s;
}

}  // namespace brivon::admin
