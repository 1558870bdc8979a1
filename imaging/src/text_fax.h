// Text to fax pages with a fixed-pitch bitmap font: the line reader, the page geometry, and the
// conversions of a text file into pages and of one line into coded bytes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brivon/imaging/pixkit.h"
#include "container.h"
#include "font.h"
#include "image.h"
#include "store.h"

namespace brivon::imaging {

constexpr unsigned kTextColumns = 128;
constexpr unsigned kTextLeftMargin = 50;
// Pages hold the text rows (the blank top row included) whose full character heights fit here.
constexpr unsigned kTextPageLines = 2140;

// Builds text lines column by column: backspace blanks the column before and steps back, tab
// fills to the next multiple of 8, carriage return goes back to column 0 (later bytes overwrite),
// line feed ends the line, form feed ends the line and the page. A line also ends when it reaches
// 128 columns; the rest of the text line becomes the next line.
class TextLineReader {
 public:
  struct Line {
    std::string text;  // the columns up to the highest reached
    bool form_feed = false;
  };

  explicit TextLineReader(const Store& store) : in_(store, 0, store.size()) {}
  // nullopt when the text has ended (nothing at all was read for the line).
  std::optional<Line> next();

 private:
  InBuffer in_;
};

// Page geometry of both conversions.
struct TextGeometry {
  unsigned char_height = 0;
  bool half = false;  // IMGF_RESOLUTION with a y resolution of 100 or less: glyph rows ORed in pairs

  TextGeometry(const BitmapFont& font, const ImgParams& p)
      : char_height(font.height), half((p.flags & IMGF_RESOLUTION) && p.y_res <= 100) {}
  // Page lines of one text row.
  unsigned row_lines() const { return half ? (char_height + 1) / 2 : char_height; }
  // Text rows on a full page, the blank top row included (at least 2).
  unsigned rows_per_page() const { return std::max(2u, kTextPageLines / char_height); }
};

// Writes the text as pages into `dst` (a handle just created): a blank row at the top of each
// page, then one row per text line; a page ends after a form feed or when it is full. Pen x
// starts at 50; characters go on while they fit the page width, codes outside the font and
// spaces are skipped. The callback gets (text line number, rows on the page; 0 when the page was
// just ended) after every row. kErrEmpty for an empty text.
Status convert_text(const Store& text, Image& dst, const BitmapFont& font, const ImgParams& params,
                    ImgProgressProc callback);

// ImgConvertFile: loads the font, reads the text file, creates the destination.
Status convert_file(const std::string& dst_path, const std::string& text_path, int file_type,
                    const ImgParams& params, ImgProgressProc callback, Flavor flavor);

// Codes one text row of `text` (no control characters interpreted) into `out`: PCX run-length
// coding (compression 1, 6, 16, 17), MH, G3 (each row followed by an EOL, none in front) or G4
// (no EOFB) rows, nothing for 5 and 7. Bytes beyond out.size() are dropped; the result is the
// number stored.
Result<size_t> convert_line(std::string_view text, const ImgParams& params, const BitmapFont& font,
                            std::span<u8> out);

}  // namespace brivon::imaging
