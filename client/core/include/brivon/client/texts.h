// The client program's string table (its user-visible texts by number), the clock text of the
// status bar and the row texts drawn with bitmaps and column stops.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/link/string_table.h"

namespace brivon::client {

enum ClientString : int {
  kStrSendFolder = 504,
  kStrReceiveFolder = 505,
  kStrSendHeader = 508,
  kStrReceiveHeader = 509,
  kStrNone = 575,
  kStrSearchingReceive = 590,
  kStrSearchingSend = 591,
  kStrTitle = 660,
  kStrTitle16 = 659,  // the title of the 16-bit build
  // Texts of this build.
  kStrNotInThisBuild = 3900,  // "%s" is the command's menu text
  kStrHelpNotFound = 3901,    // "%s" is where the help page should be
  kStrHelpNotOpened = 3902,   // "%s" is the help page that could not be shown
  kStrAboutTitle = 3910,
  kStrAboutProduct = 3911,
  kStrAboutVersion = 3912,
};

// The link's texts with the client's own merged in: command help (the command's number), help
// cards (900 to 918), window titles, folder headers.
const link::StringTable& client_strings();

// "%d:%02d %s": hour 1 to 12, minutes, "AM" or "PM" (the am and pm strings in capitals).
std::string clock_text(int hour24, int minute, std::string_view am = "am", std::string_view pm = "pm");

// A row or field text split at its tabs; a first part "~N" names bitmap N.
struct RowText {
  std::optional<int> bitmap;
  std::vector<std::string> columns;  // the parts after the bitmap (or all of them)
};
RowText parse_row_text(std::string_view text);

// Column stops: x from the row's left edge; a right-aligned column ends 7 pixels before the next
// stop; the last column runs to the right edge.
struct ColumnStop {
  int x;
  bool right_aligned = false;
};
inline constexpr int kRightColumnMargin = 7;

struct ColumnBox {
  int left, right;  // [left, right)
  bool right_aligned;
};
// Boxes for count parts laid on stops within a row width pixels wide; a row with fewer parts than
// stops keeps each part in its own column. Parts beyond the stops get an empty box at the right edge
// (not drawn).
std::vector<ColumnBox> column_boxes(const std::vector<ColumnStop>& stops, size_t count, int width);

// The folder windows' column stops (bitmap column first) and headers' stops (without it).
const std::vector<ColumnStop>& send_folder_stops();
const std::vector<ColumnStop>& receive_folder_stops();

}  // namespace brivon::client
