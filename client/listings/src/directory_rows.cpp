/*
 * Packs a person into a fixed-size row and unpacks such a row into eight texts. Both directions
 * step through the same slot sizes in field order, so a row carries no lengths or field marks.
 */
#include "brivon/listings/directory_rows.h"

#include <algorithm>
#include <cstring>

namespace brivon::listings {
namespace {

// Cuts UTF-8 text to at most max bytes without splitting a character.
std::string_view cut_utf8(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte dropped; stepping back over continuation bytes keeps characters whole.
  // With max 19 and a two-byte character at bytes 18 and 19, n becomes 18.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

std::array<const std::string*, kDirectoryFieldCount> fields_of(const directory::Person& p) {
  // Must follow the DirectoryField order, which also indexes the slot sizes.
  return {&p.last_name, &p.first_name, &p.company, &p.billing,
          &p.notes,     &p.fax_number, &p.voice_number, &p.polling_code};
}

}  // namespace

std::vector<u8> directory_row(const directory::Person& person) {
  std::vector<u8> row(kDirectoryRowSize, 0);
  size_t at = 0;
  const auto fields = fields_of(person);
  for (int f = 0; f < kDirectoryFieldCount; ++f) {
    // The byte held back stays zero from the fill above and ends the text for directory_cells.
    const std::string_view text = cut_utf8(*fields[f], kDirectorySlotSizes[f] - 1);
    std::memcpy(row.data() + at, text.data(), text.size());
    at += kDirectorySlotSizes[f];
  }
  return row;
}

std::string directory_key(const directory::Person& person, DirectorySort sort) {
  const std::string& k = sort == DirectorySort::Company ? person.company : person.last_name;
  return std::string(cut_utf8(k, kMaxKeyChars));
}

std::array<std::string, kDirectoryFieldCount> directory_cells(std::span<const u8> row) {
  std::array<std::string, kDirectoryFieldCount> out;
  size_t at = 0;
  for (int f = 0; f < kDirectoryFieldCount && at < row.size(); ++f) {
    // A short row gives a clipped last text and leaves the remaining cells empty.
    const size_t width = std::min(kDirectorySlotSizes[f], row.size() - at);
    const auto* b = reinterpret_cast<const char*>(row.data() + at);
    out[f].assign(b, strnlen(b, width));
    at += kDirectorySlotSizes[f];
  }
  return out;
}

std::string group_line(const std::string& name) { return "Group Name:  " + name; }

}  // namespace brivon::listings
