/*
 * Cuts names out of tab-separated lists by position and picks a job file's display title out of
 * its fixed-width name field; the type and priority lookups just turn their input into an index
 * for the shared cutter.
 */
#include "brivon/events/codes.h"

#include <algorithm>

#include "brivon/base/text.h"

namespace brivon::events {

std::string_view tab_part(std::string_view list, size_t index) {
  for (; index > 0; --index) {
    const size_t tab = list.find('\t');
    if (tab == std::string_view::npos) return {};
    list.remove_prefix(tab + 1);
  }
  return list.substr(0, list.find('\t'));
}

std::string_view event_type_name(u16 job_flags) { return tab_part(kEventTypeNames, event_type(job_flags)); }

std::string_view priority_name(std::string_view priority_text) {
  if (priority_text.size() != 1 || priority_text[0] < '0' || priority_text[0] > '3') return {};
  return tab_part(kPriorityNames, size_t(priority_text[0] - '0'));
}

std::string file_title(std::span<const u8> name_field) {
  const auto end = name_field.end();
  const auto nul = std::find(name_field.begin(), end, u8(0));
  // nul + 1 is compared with end before nul[1] is read, so a zero in the field's last byte gives
  // the plain name.
  if (nul != end && nul + 1 != end && nul[1] == '~') {
    const auto title = nul + 2;
    const auto title_end = std::find(title, end, u8(0));
    return cp1252_to_utf8(std::string(title, title_end));
  }
  return cp1252_to_utf8(std::string(name_field.begin(), nul));
}

}  // namespace brivon::events
