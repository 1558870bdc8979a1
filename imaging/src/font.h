// Bitmap font files for text drawing: the loader, the font search and glyph drawing.
//
// A font file is little-endian: the signature 1A 47 46 54 ("\x1aGFT"), 44 bytes not read, u16
// first and last character code, u16 character width (pixels) and height (rows), then one glyph
// per code from first to last, each `height` rows of (width + 7) / 8 bytes, most significant bit
// leftmost, a set bit black.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "errors.h"

namespace brivon::imaging {

constexpr const char* kDefaultFont = "cour12.fnt";
constexpr size_t kFontHeaderSize = 56;
// Larger characters make no sense on a fax page; such a header is taken as damage.
constexpr unsigned kMaxCharWidth = 256;
constexpr unsigned kMaxCharHeight = 256;

struct BitmapFont {
  unsigned first = 0;
  unsigned last = 0;
  unsigned width = 0;
  unsigned height = 0;
  std::vector<u8> glyphs;  // bits past the width cleared

  unsigned row_bytes() const { return (width + 7) / 8; }
  bool has(unsigned code) const { return code >= first && code <= last; }
  const u8* glyph(unsigned code) const { return glyphs.data() + size_t(code - first) * row_bytes() * height; }
};

// The file's bytes as a font. kErrBadFont: no signature, first code above the last, a width or
// height of 0 or above the limits, or fewer bytes than the glyph block needs.
Result<BitmapFont> parse_font(std::span<const u8> file);

// Loads `name` (empty: "cour12.fnt"): as given, else its file name part (behind the last '\',
// '/' or ':') in each directory of the search list in order:
//   1. the directories of PATH, separated by ':';
//   2. the font directory of set_font_directory();
//   3. the installed font folder found from the directory holding this library's code (the
//      shared library, or the program it is linked into): share/brivon beside lib/ and bin/;
//   4. the directory holding this library's code, where the build puts cour12.fnt;
//   5. the font folder of the configured install prefix.
// A directory and the name are joined with one '/' (a trailing '/' or '\' of the directory is
// dropped). kErrNoFont when no candidate opens.
Result<BitmapFont> load_font(std::string_view name);

// The candidates load_font() tries after the name as given, in order.
std::vector<std::string> font_candidates(std::string_view name);

// The process-wide font directory; null or empty clears it. Not to be changed while another
// thread loads a font.
void set_font_directory(const char* dir);

// ORs the glyph of `code` into a text row at pixel x: glyph row r goes to row r of the text row,
// or to row r / 2 in half mode; rows are `stride` bytes apart and the text row has `rows` rows
// (glyph rows below them are not drawn). The caller makes sure x + width fits the line.
void draw_glyph(const BitmapFont& font, unsigned code, u8* text_row, unsigned stride, unsigned rows, unsigned x,
                bool half);

}  // namespace brivon::imaging
