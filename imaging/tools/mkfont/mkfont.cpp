// mkfont: renders a scalable monospaced font into a bitmap font file of the image library.
//
//   mkfont FONT.ttf OUT.fnt WIDTH HEIGHT
//
// Codes 32 to 255 are Windows-1252 characters. The horizontal size makes the advance exactly
// WIDTH pixels; the vertical size fits the font's ascender and descender into HEIGHT rows. Glyphs
// are hinted for one bit per pixel.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned kFirst = 32;
constexpr unsigned kLast = 255;

// Windows-1252 0x80..0x9F; 0 where the code page has no character.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Returns 0 for a code whose cell stays blank. Outside 0x80..0x9F the code page agrees with
// Unicode, so 0xE9 maps to itself, while 0x80 becomes 0x20AC through the table.
char32_t unicode_of(unsigned code) {
  if (code >= 0x80 && code < 0xA0) return kHighControls[code - 0x80];
  return code == 0xA0 ? 0 : char32_t(code);  // no-break space stays blank
}

// Stores the low byte first, so 300 (0x012C) becomes 2C 01. The caller must keep at + 1 inside b.
void put16(std::vector<unsigned char>& b, size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}

int fail(const std::string& what) {
  std::fprintf(stderr, "mkfont: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: mkfont FONT.ttf OUT.fnt WIDTH HEIGHT");
  // atoi gives 0 for text that is no number, and a negative number turns into a huge unsigned one;
  // the range check below refuses both.
  const unsigned width = unsigned(std::atoi(argv[3])), height = unsigned(std::atoi(argv[4]));
  if (width < 4 || width > 64 || height < 4 || height > 128) return fail("WIDTH 4..64, HEIGHT 4..128");

  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return fail("cannot start FreeType");
  if (FT_New_Face(lib, argv[1], 0, &face) != 0) return fail(std::string(argv[1]) + ": cannot read the font");
  if (!FT_IS_FIXED_WIDTH(face) || !FT_IS_SCALABLE(face)) return fail("the font is not monospaced and scalable");

  const double upem = face->units_per_EM;
  // With WIDTH 12, 2048 units per em and an advance of 1229 units, the horizontal size is 12 * 64
  // * 2048 / 1229, rounded to 1280, or 20 pixels per em.
  const double advance = face->max_advance_width;
  // FreeType gives the descender as a negative number below the baseline, so the subtraction adds
  // the two parts: 1638 - (-410) = 2048.
  const double extent = face->ascender - face->descender;
  // Sizes in 26.6 pixels (72 dpi makes points pixels).
  const FT_F26Dot6 x_ppem = FT_F26Dot6(std::lround(width * 64.0 * upem / advance));
  const FT_F26Dot6 y_ppem = FT_F26Dot6(std::lround(height * 64.0 * upem / extent));
  if (FT_Set_Char_Size(face, x_ppem, y_ppem, 72, 72) != 0) return fail("cannot set the size");
  // The cell row of the baseline, counted from the top: 1638 units at 16 pixels per em of 2048
  // units give 12.8, so row 13.
  const int baseline = int(std::lround(face->ascender * (y_ppem / 64.0) / upem));

  const unsigned row_bytes = (width + 7) / 8;
  const size_t glyph_bytes = size_t(row_bytes) * height;
  // Zero filling keeps skipped characters blank and the header text terminated. A 12x16 font has 2
  // bytes per row and 32 per glyph, so 224 glyphs and the 56-byte header take 7224 bytes.
  std::vector<unsigned char> out(56 + glyph_bytes * (kLast - kFirst + 1), 0);
  std::memcpy(out.data(), "\x1a" "GFT", 4);
  const std::string about = std::string(face->family_name) + " " + std::to_string(width) + "x" + std::to_string(height);
  // The text field runs from byte 4 to 47; copying at most 43 bytes leaves its last byte zero.
  std::memcpy(out.data() + 4, about.data(), std::min<size_t>(about.size(), 43));
  put16(out, 48, kFirst);
  put16(out, 50, kLast);
  put16(out, 52, width);
  put16(out, 54, height);

  for (unsigned code = kFirst; code <= kLast; ++code) {
    const char32_t u = unicode_of(code);
    if (u == 0 || u == ' ') continue;
    const FT_UInt index = FT_Get_Char_Index(face, FT_ULong(u));
    // Index 0 means that the font lacks the character; its cell stays blank instead of showing the
    // missing-glyph box.
    if (index == 0) continue;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return fail("cannot render a glyph");
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    unsigned char* glyph = out.data() + 56 + glyph_bytes * (code - kFirst);
    for (unsigned y = 0; y < bm.rows; ++y) {
      // bitmap_top counts upwards from the baseline while rows count downwards: baseline 13 and
      // top 10 put the first bitmap row in row 3.
      const int row = baseline - g->bitmap_top + int(y);
      // Ink outside the cell is dropped, because its offset would land in a neighbouring glyph or
      // outside the buffer.
      if (row < 0 || row >= int(height)) continue;
      for (unsigned x = 0; x < bm.width; ++x) {
        const int col = g->bitmap_left + int(x);
        if (col < 0 || col >= int(width)) continue;
        // The leftmost pixel is the highest bit in both bitmaps: x = 10 is byte 1, mask 0x20.
        // Source rows are pitch bytes apart, which can exceed the bytes their width needs.
        if (bm.buffer[y * unsigned(bm.pitch) + x / 8] & (0x80 >> (x % 8)))
          glyph[unsigned(row) * row_bytes + unsigned(col) / 8] |= static_cast<unsigned char>(0x80 >> (col % 8));
      }
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);

  const std::string temp = std::string(argv[2]) + ".tmp";
  std::ofstream f(temp, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  // Closing flushes the stream, so a late write error shows in the test of f before the rename
  // puts the file in place.
  f.close();
  if (!f || std::rename(temp.c_str(), argv[2]) != 0) return fail(std::string(argv[2]) + ": cannot write the file");
  return 0;
}
