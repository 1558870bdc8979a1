/*
 * Expands the escapes of a stamp text, ~x~ or ~x:width~, with fields of ImgStampInfo and the given
 * time. One pass from left to right copies plain characters and replaces each escape by its
 * letter's value, then pads it where a width applies. The helpers append and pad_to both stop at
 * kMaxExpanded, so long fields or widths cannot grow the result beyond it.
 */
#include "escapes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace brivon::imaging {
namespace {

// Stops at the array's end, so a field filled to its last byte needs no terminator. The view
// points into the record.
template <size_t N>
std::string_view field(const char (&f)[N]) {
  return {f, ::strnlen(f, N)};
}

// Upper case of Windows-1252 text, the code page of the default font.
char upper(char ch) {
  const u8 c = u8(ch);
  if (c >= 'a' && c <= 'z') return char(c - 32);
  // 0xE9 becomes 0xC9. 0xF7 is the division sign, and 32 below it lies the multiplication sign,
  // not a capital.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char(c - 32);
  switch (c) {
    case 0x9A: return char(0x8A);  // š
    case 0x9C: return char(0x8C);  // œ
    case 0x9E: return char(0x8E);  // ž
    case 0xFF: return char(0x9F);  // ÿ
    default: return ch;
  }
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return upper(c); });
  return s;
}

struct Width {
  size_t value = 0;
  bool zeros = false;  // numbers: pad with 0 (the width began with 0)
};

// Digits only; anything else is no width at all.
Width parse_width(std::string_view w) {
  Width out;
  if (w.empty() || !std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; })) return out;
  out.zeros = w.size() > 1 && w[0] == '0';
  // Capped at every digit, so a long run of digits cannot overflow.
  for (char c : w) out.value = std::min<size_t>(out.value * 10 + size_t(c - '0'), kMaxExpanded);
  return out;
}

}  // namespace

std::string expand_escapes(std::string_view text, const ImgStampInfo& info, const std::tm& now) {
  std::string out;
  auto append = [&](std::string_view s) { out.append(s.substr(0, kMaxExpanded - std::min(out.size(), kMaxExpanded))); };
  // Pads what was written since start and never shortens it; left puts the padding before the
  // value.
  auto pad_to = [&](size_t start, size_t width, char with, bool left) {
    const size_t have = out.size() - start;
    if (have >= width) return;
    const size_t add = std::min(width - have, kMaxExpanded - std::min(out.size(), kMaxExpanded));
    out.insert(left ? out.begin() + ptrdiff_t(start) : out.end(), add, with);
  };
  const std::string_view first = field(info.first_name), last = field(info.last_name), alt = field(info.alt_name),
                         f_text = field(info.f_text);
  bool name_is_f = false;
  // Takes the first and last name, else alt_name, else f_text, and records the last case in
  // name_is_f.
  auto name = [&]() -> std::string {
    name_is_f = false;
    if (!first.empty()) return std::string(first) + " " + std::string(last);
    if (!alt.empty()) return std::string(alt);
    name_is_f = true;
    return std::string(f_text);
  };

  size_t i = 0;
  while (i < text.size() && out.size() < kMaxExpanded) {
    const bool escape = text[i] == '~' && i + 2 < text.size() && (text[i + 2] == '~' || text[i + 2] == ':');
    if (!escape) {
      out.push_back(text[i++]);
      continue;
    }
    const char letter = text[i + 1];
    Width width;
    bool has_width = false;
    if (text[i + 2] == ':') {
      const size_t close = text.find('~', i + 3);
      if (close == std::string_view::npos) break;  // an unfinished escape ends the text
      // For ~p:05~ this takes "05", giving width 5 with zeros, so the number 7 becomes 00007.
      width = parse_width(text.substr(i + 3, close - i - 3));
      has_width = width.value > 0;
      i = close + 1;
    } else {
      i += 3;
    }
    const size_t start = out.size();
    switch (letter) {
      case 's': case 'S': append(field(info.s_text)); break;
      case 'n': append(name()); break;
      case 'N': append(upper(name())); break;
      case 'l': case 'L': {
        std::string s = name();
        // Reads name_is_f as the name() call just above left it; without the test a name taken
        // from f_text would appear twice, as "X @ X".
        if (!name_is_f) s += " @ " + std::string(f_text);
        append(letter == 'L' ? upper(s) : s);
        break;
      }
      case 'f': case 'F': append(f_text); break;
      case '&': append(field(info.amp_text)); break;
      case 'p': case 'P': {
        append(std::to_string(info.p_number));
        if (has_width) pad_to(start, width.value, width.zeros ? '0' : ' ', true);
        // The number is already padded on its left, so the common padding at the end must not run.
        has_width = false;
        break;
      }
      case 'd': case 'D': {
        char b[32];
        std::snprintf(b, sizeof b, "%02d/%02d/%d", now.tm_mon + 1, now.tm_mday, now.tm_year + 1900);
        append(b);
        has_width = false;
        break;
      }
      case 't': case 'T': {
        // Hour 13 becomes 01 with p and 12 stays 12 with p, while midnight is written 00 with a.
        const int h = now.tm_hour > 12 ? now.tm_hour - 12 : now.tm_hour;
        char b[32];
        std::snprintf(b, sizeof b, "%02d:%02d%c", h, now.tm_min, now.tm_hour < 12 ? 'a' : 'p');
        append(b);
        has_width = false;
        break;
      }
      // An unknown letter adds nothing, and its width is dropped too.
      default: has_width = false; break;
    }
    // Text values are filled with spaces on the right: "ab" at width 4 gets two.
    if (has_width) pad_to(start, width.value, ' ', false);
  }
  if (out.size() > kMaxExpanded) out.resize(kMaxExpanded);
  return out;
}

}  // namespace brivon::imaging
