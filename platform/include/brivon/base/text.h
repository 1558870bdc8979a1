// Text at the record boundary: wire text is Windows-1252 inside fixed-width, NUL-terminated fields;
// everywhere else in the program text is UTF-8.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"

namespace brivon {

// UTF-8 to Windows-1252. Characters with no Windows-1252 form become '?'; malformed UTF-8 bytes too.
std::string utf8_to_cp1252(std::string_view utf8);
// Windows-1252 to UTF-8. The five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+FFFD.
std::string cp1252_to_utf8(std::string_view cp1252);

// Text from a user's file as the fax font's Windows-1252 bytes. A leading UTF-8 byte-order mark is
// dropped. Text that is valid UTF-8 and holds non-ASCII characters is converted (characters
// outside Windows-1252 become '?'); any other text is taken as Windows-1252 already and kept.
std::string decode_user_text(std::string_view bytes);

// Writes UTF-8 text into a fixed-width wire field: converted, cut to width - 1 bytes (one byte is one
// character in Windows-1252, so a cut never splits a character), the rest of the field zero-filled.
// Returns false when the text had to be cut.
bool put_text(std::span<u8> record, size_t at, size_t width, std::string_view utf8);
// Reads a fixed-width wire field up to its first NUL or its width, as UTF-8.
std::string get_text(std::span<const u8> record, size_t at, size_t width);

// The same without conversion, for fields whose bytes are not text for people (paths, names the
// server made).
bool put_raw_text(std::span<u8> record, size_t at, size_t width, std::string_view bytes);
std::string get_raw_text(std::span<const u8> record, size_t at, size_t width);

// Cuts UTF-8 text to at most max_chars characters (never inside a character).
std::string utf8_prefix(std::string_view utf8, size_t max_chars);

// ASCII case-insensitive comparison, as the system compares names and passwords.
bool equals_ignore_case(std::string_view a, std::string_view b);
std::string to_lower_ascii(std::string_view s);
std::string to_upper_ascii(std::string_view s);
// Without the spaces and tabs at either end.
std::string_view trim_blanks(std::string_view s);

}  // namespace brivon
