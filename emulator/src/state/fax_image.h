// Received fax images: a little-endian TIFF with one IFD per page, written by the emulator when a
// fax reaches its own number (and for the demo content). Pages of a sent TIFF are copied as they
// were coded; pages the emulator draws itself are uncompressed bilevel pages of 1728 pixels at
// 204 x 98 dpi, with text shown as a block per character (no font is needed for that).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"

namespace brivon::emulator::state {

inline constexpr u32 kPageWidth = 1728;
inline constexpr u32 kRowLines = 12;                 // one text row at 98 lines per inch
inline constexpr u32 kPageLines = 89 * kRowLines;    // the blank row and 88 text rows

// A bilevel page, 1 = black, most significant bit leftmost, rows of (width + 7) / 8 bytes.
struct Bitmap {
  u32 width = kPageWidth;
  u32 lines = kPageLines;
  u32 y_res = 98;
  std::vector<u8> bits = std::vector<u8>((kPageWidth + 7) / 8 * kPageLines, 0);

  void fill(u32 x, u32 y, u32 w, u32 h);  // clipped to the page
};

// A page with the text lines drawn as the image library places them: a blank row on top, then one
// row per line, characters 12 pixels apart from pixel 50.
Bitmap text_page(const std::vector<std::string>& lines);

class FaxTiffBuilder {
 public:
  // Copies every page of a TIFF file; an error (and nothing added) when one cannot be copied
  // (tiled or damaged pages, strips past the end of the file).
  Status add_tiff_pages(std::span<const u8> file);
  void add_page(const Bitmap& page);
  size_t pages() const { return pages_.size(); }
  std::vector<u8> finish() const;

  struct Entry {
    u16 tag = 0;
    u16 type = 0;
    u32 count = 0;
    std::vector<u8> value;  // little-endian
  };
  struct Page {
    std::vector<Entry> entries;  // without the strip, page number and subfile entries
    std::vector<std::vector<u8>> strips;
  };

 private:
  std::vector<Page> pages_;
};

}  // namespace brivon::emulator::state
