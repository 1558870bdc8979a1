/*
 * Does the arithmetic and text formatting for a listing page, with sizes in printer dots.
 * Character widths become cumulative column positions, which cell_box turns into drawing boxes,
 * while page_frame places the border, shadows and header band. Nothing here keeps state between
 * calls.
 */
#include "brivon/listings/page_layout.h"

#include <array>
#include <cstdio>

namespace brivon::listings {
namespace {

constexpr std::array<const char*, 7> kWeekdays{"Sunday", "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonths{"January", "February", "March",     "April",
                                              "May",     "June",     "July",      "August",
                                              "September", "October", "November", "December"};

}  // namespace

// Each inner entry is both the end of one column and the start of the next, so n widths give n + 1
// positions. At 20 dots per character, widths 19, 19 and 31 give 4, 424, 844 and 1504, each column
// having two characters to spare. The mask keeps the alignment flag bits clear.
std::vector<u16> column_positions(int char_width, std::span<const int> widths) {
  std::vector<u16> out{4};
  for (int w : widths) out.push_back(u16((out.back() + char_width * (w + 2)) & kPositionMask));
  return out;
}

bool columns_fit(int char_width, std::span<const int> widths, int page_width) {
  // The last column ends at 12 + its end position (counted unmasked here); the frame's inner edge
  // is 12 dots in from the page's right side.
  long end = 4;
  for (int w : widths) end += long(char_width) * (w + 2);
  return 12 + end <= page_width - 12;
}

// Takes one character at a time from the widest narrowable column, the first one on a tie, so wide
// columns level out before narrow ones shrink. No column goes below 1 this way, so the result may
// still not fit.
std::vector<int> fit_widths(std::vector<int> widths, const std::vector<bool>& narrowable, int char_width,
                            int page_width) {
  while (!columns_fit(char_width, widths, page_width)) {
    size_t widest = widths.size();
    for (size_t i = 0; i < widths.size(); ++i)
      if (i < narrowable.size() && narrowable[i] && widths[i] > 1 && (widest == widths.size() || widths[i] > widths[widest]))
        widest = i;
    if (widest == widths.size()) break;
    --widths[widest];
  }
  return widths;
}

CellBox cell_box(std::span<const u16> positions, size_t column, int page_width, bool last_to_edge) {
  CellBox box;
  if (column + 1 >= positions.size()) return box;  // no such column
  const u16 p = positions[column];
  box.left = 12 + (p & kPositionMask) - 1;
  const bool last = column + 2 == positions.size();
  box.right = last && last_to_edge ? page_width : 12 + (positions[column + 1] & kPositionMask);
  // Right alignment wins if both flags are set, and ends 20 dots early to keep the text clear of
  // the next column.
  if (p & kAlignRight) {
    box.align = Align::Right;
    box.right -= 20;
  } else if (p & kAlignCentre) {
    box.align = Align::Centre;
  }
  return box;
}

PageFrame page_frame(const PageMetrics& m, bool with_captions) {
  const int W = m.width, H = m.height, LH = m.line_height;
  PageFrame f;
  f.frame = {8, 8, W - 8, H - LH};
  f.shadow_below = {12, H - LH, W - 3, H - LH + 6};
  f.shadow_right = {W - 8, 13, W - 3, H - LH + 4};
  const int band_bottom = with_captions ? LH / 2 + 3 * LH : LH / 2 + LH + 1;
  f.band = {8, 8, W - 8, band_bottom};
  if (with_captions) {
    f.divider_y = 2 * LH - LH / 4;
    f.text_row = {12, 8, W - 12, f.divider_y - 1};
    f.captions = {12, f.divider_y + 1, W, band_bottom};
    f.first_body_line = 4;
  } else {
    f.text_row = {12, 8, W - 12, band_bottom};
    f.first_body_line = 2;
  }
  return f;
}

std::string listing_date_time(const std::tm& t) {
  int hour = t.tm_hour;
  if (hour > 12) hour -= 12;  // 0 and 12 stay as they are
  char buf[96];
  // The unsigned modulo keeps both table lookups in range even for a negative or too large field.
  std::snprintf(buf, sizeof buf, "%s, %02d %s, %d  %d:%02d%s", kWeekdays[unsigned(t.tm_wday) % 7],
                t.tm_mday, kMonths[unsigned(t.tm_mon) % 12], t.tm_year + 1900, hour, t.tm_min,
                t.tm_hour >= 12 ? "pm" : "am");
  return buf;
}

std::string page_label(int page) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %03d", "Page", page);
  return buf;
}

// Lengths are in bytes: 31 pass unchanged, while 32 or more become 28 plus three dots, which is 31
// again.
std::string document_name(const std::string& title) {
  if (title.size() < 32) return title;
  return title.substr(0, 28) + "...";
}

std::string pages_printed_text(int pages) {
  if (pages <= 0) return "No pages printed.";
  if (pages == 1) return "1 page printed.";
  return std::to_string(pages) + " pages printed.";
}

}  // namespace brivon::listings
