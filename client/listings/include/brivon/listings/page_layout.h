// Page geometry and texts of a printed listing, in printer dots; no drawing here, so the
// printed layout can be checked without a printer.
#pragma once

#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "brivon/base/bytes.h"

namespace brivon::listings {

// Column position flags.
inline constexpr u16 kAlignRight = 0x8000;  // right-aligned, right edge 20 dots further left
inline constexpr u16 kAlignCentre = 0x4000;
inline constexpr u16 kPositionMask = 0x3FFF;

struct PageMetrics {
  int line_height = 0;  // character height + external leading
  int char_width = 0;   // average character width
  int width = 0;        // page width in dots
  int height = 0;       // page height in dots
  int lines_per_page() const { return line_height > 0 ? height / line_height - 2 : 0; }
  // Line k covers the band from k * LH to (k + 1) * LH.
  int line_top(int line) const { return line * line_height; }
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class Align { Left, Right, Centre };

// Column positions for fields of the given widths (characters): 4, then each previous plus
// char_width * (width + 2). One more position than widths; flags are added by the caller.
std::vector<u16> column_positions(int char_width, std::span<const int> widths);

// Whether columns of these widths (characters) end inside the page frame.
bool columns_fit(int char_width, std::span<const int> widths, int page_width);
// The widths narrowed until the columns fit: a character at a time off the widest of the
// narrowable columns, none below one character. Widths that fit come back unchanged; when
// narrowing cannot make them fit, the narrowest it can do.
std::vector<int> fit_widths(std::vector<int> widths, const std::vector<bool>& narrowable, int char_width,
                            int page_width);

// Where column i is drawn: x from 12 + position(i) - 1 to 12 + position(i + 1); the last column
// runs to the page width when last_to_edge. Right-aligned columns end 20 dots further left.
struct CellBox {
  int left = 0, right = 0;
  Align align = Align::Left;
};
CellBox cell_box(std::span<const u16> positions, size_t column, int page_width, bool last_to_edge);

// The frame, its shadows and the header band of every page.
struct PageFrame {
  Rect frame;         // (8, 8) to (W - 8, H - LH)
  Rect shadow_below;  // 6 dots high under the frame, x 12 .. W - 3
  Rect shadow_right;  // 5 dots wide right of it, y 13 .. H - LH + 4
  Rect band;          // header band
  int divider_y = -1; // the caption divider, -1 without captions
  Rect text_row;      // date, title and page number, 4 dots in from the band's sides
  Rect captions;      // caption row (empty without captions)
  int first_body_line = 2;
};
PageFrame page_frame(const PageMetrics& m, bool with_captions);

// "Sunday, 25 December, 2026  12:30pm".
std::string listing_date_time(const std::tm& local);
// "Page 001".
std::string page_label(int page);
// The print job's name: the title, or its first 28 characters and "..." from 32 characters on.
std::string document_name(const std::string& title);
// "No pages printed.", "1 page printed.", "%d pages printed."
std::string pages_printed_text(int pages);

}  // namespace brivon::listings
