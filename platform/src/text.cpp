/*
 * Converts text between UTF-8 and Windows-1252 and stores it in fixed-width, NUL-padded record
 * fields. Both directions share kHigh for bytes 0x80 to 0x9F, whose code points differ from their
 * byte values. put_text() and get_text() wrap the raw pair with that conversion. Characters that
 * cannot be converted become a replacement character instead of an error. The case helpers change
 * ASCII letters only, so the locale has no effect on them.
 */
#include "brivon/base/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace brivon {
namespace {

// Code points of bytes 0x80..0x9F in Windows-1252; 0 marks the unassigned ones.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Outside the kHigh range byte and code point are equal. Inside it the table index gives the byte:
// U+2122 is at index 25, so it becomes 0x99. U+0081 is in neither and becomes '?'.
char to_cp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
  for (size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] != 0 && kHigh[i] == cp) return char(0x80 + i);
  return '?';
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length (0 for a malformed byte).
size_t decode_utf8(std::string_view s, size_t i, char32_t& cp) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  if (len == 1) {
    cp = b;
    return 1;
  }
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For E2 82 AC, cp goes 0x2, 0x82, 0x20AC.
  cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past the Unicode range. C0 80, for instance,
  // decodes to 0, below the minimum of 0x80 for two bytes.
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::string utf8_to_cp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    char32_t cp = 0;
    const size_t len = decode_utf8(utf8, i, cp);
    if (len == 0) {
      out += '?';
      // Skips just one byte, so good text right after a bad byte survives: E2 41 gives "?A".
      ++i;
      continue;
    }
    out += to_cp1252(cp);
    i += len;
  }
  return out;
}

std::string decode_user_text(std::string_view bytes) {
  static constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (bytes.starts_with(kBom)) bytes.remove_prefix(kBom.size());
  bool ascii = true;
  for (size_t i = 0; i < bytes.size();) {
    char32_t cp = 0;
    const size_t len = decode_utf8(bytes, i, cp);
    // One malformed sequence means the whole text is taken as Windows-1252 already and returned
    // unchanged, apart from a removed byte order mark.
    if (len == 0) return std::string(bytes);
    ascii = ascii && len == 1;
    i += len;
  }
  return ascii ? std::string(bytes) : utf8_to_cp1252(bytes);
}

std::string cp1252_to_utf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size());
  for (char ch : cp1252) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b < 0xA0) {
      const char32_t cp = kHigh[b - 0x80];
      append_utf8(out, cp != 0 ? cp : 0xFFFD);
    } else {
      append_utf8(out, b);
    }
  }
  return out;
}

// Fills the whole field, so no old bytes remain, and always ends it with a NUL. Returns false when
// text was cut to fit: "abcd" in width 4 stores "abc". Text after an embedded NUL is dropped
// without counting as cut. The caller must ensure that at + width lies within record.
bool put_raw_text(std::span<u8> record, size_t at, size_t width, std::string_view bytes) {
  // Without this, width - 1 below would wrap round to a huge size.
  if (width == 0) return bytes.empty();
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  const size_t n = std::min(bytes.size(), width - 1);
  std::memcpy(record.data() + at, bytes.data(), n);
  std::memset(record.data() + at + n, 0, width - n);
  return n == bytes.size();
}

std::string get_raw_text(std::span<const u8> record, size_t at, size_t width) {
  const auto* p = reinterpret_cast<const char*>(record.data() + at);
  // A field filled to its last byte has no NUL, so the scan stops at width.
  return std::string(p, strnlen(p, width));
}

bool put_text(std::span<u8> record, size_t at, size_t width, std::string_view utf8) {
  return put_raw_text(record, at, width, utf8_to_cp1252(utf8));
}

std::string get_text(std::span<const u8> record, size_t at, size_t width) {
  return cp1252_to_utf8(get_raw_text(record, at, width));
}

// Counts code points, not bytes, and never splits a valid sequence; a malformed byte counts as one
// character.
std::string utf8_prefix(std::string_view utf8, size_t max_chars) {
  size_t i = 0, chars = 0;
  while (i < utf8.size() && chars < max_chars) {
    char32_t cp = 0;
    const size_t len = decode_utf8(utf8, i, cp);
    i += len == 0 ? 1 : len;
    ++chars;
  }
  return std::string(utf8.substr(0, i));
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

std::string to_lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string to_upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The result points into the caller's text and must not outlive it.
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace brivon
