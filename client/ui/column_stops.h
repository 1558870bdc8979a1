// The folder lists' column stops as the user widens them, and their text in the settings. Plain
// C++: the header band only measures the mouse and hands the new x here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/client/texts.h"

namespace brivon::client::ui {

// No column is dragged narrower than this.
inline constexpr int kMinColumnWidth = 12;

// Moves stop index (1 or more; stop 0 is the bitmap column's start) to x, and every later stop by
// the same amount, so the columns after it keep their widths. The column before it keeps at least
// kMinColumnWidth.
std::vector<ColumnStop> move_stop(std::vector<ColumnStop> stops, size_t index, int x);

// "5,35,90,...": the x of every stop.
std::string stops_text(const std::vector<ColumnStop>& stops);
// Stops read back from stops_text() over the defaults (which give the count and the alignments);
// nullopt for a text of another count, stops that do not increase, or not numbers.
std::optional<std::vector<ColumnStop>> parse_stops(std::string_view text, const std::vector<ColumnStop>& defaults);

// The main window's first-run size on a screen with this much room: four fifths of it, but not
// smaller than 760 x 520 where the screen has that room, and never larger than the screen.
struct ScreenRoom {
  int width;
  int height;
};
ScreenRoom first_run_size(ScreenRoom available);

}  // namespace brivon::client::ui
