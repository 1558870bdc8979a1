/*
 * Turns names from the 16-bit dialog into the form with two leading backslashes: in capitals for
 * the prefill, as typed for the caller's buffer.
 */
#include "brivon/serverpick/pick16_core.h"

#include <algorithm>
#include <cstring>

#include "brivon/base/text.h"
#include "brivon/serverpick/pick_core.h"

namespace brivon::serverpick {

std::string prefill16(std::string_view initial) {
  while (initial.starts_with('\\')) initial.remove_prefix(1);
  return "\\\\" + to_upper_ascii(initial);
}

std::uint32_t finish_ok16(std::string_view field, bool save_default, char* buffer, std::uint32_t* length) {
  if (buffer == nullptr || length == nullptr || *length == 0) return kSetupFailed;
  if (field.empty()) return kCancelled;
  std::string name = field.starts_with('\\') ? std::string(field) : "\\\\" + std::string(field);
  // One byte is kept for the terminator. \\faxé takes 7 bytes: capacity 7 gives n = 6, byte 6 is
  // the tail of é, and the loop steps back to 5.
  size_t n = std::min<size_t>(name.size(), *length - 1);
  // Never half a character of UTF-8.
  while (n > 0 && n < name.size() && (u8(name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  *length = std::uint32_t(n);
  return save_default ? kPickedSaveDefault : kPicked;
}

}  // namespace brivon::serverpick
