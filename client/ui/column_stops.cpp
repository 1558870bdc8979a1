/*
 * Column stop positions as plain values: moved by a drag, written as text for the settings, and
 * read back with checks. Nothing here keeps state, so the caller stores each result.
 */
#include "column_stops.h"

#include <algorithm>
#include <charconv>

namespace brivon::client::ui {

std::vector<ColumnStop> move_stop(std::vector<ColumnStop> stops, size_t index, int x) {
  if (index == 0 || index >= stops.size()) return stops;
  // Stops 5, 35, 90 with stop 1 dragged to 10: the limit is 5 + 12 = 17, delta is -18, and the
  // result is 5, 17, 72.
  const int delta = std::max(x, stops[index - 1].x + kMinColumnWidth) - stops[index].x;
  for (size_t i = index; i < stops.size(); ++i) stops[i].x += delta;
  return stops;
}

std::string stops_text(const std::vector<ColumnStop>& stops) {
  std::string out;
  for (const ColumnStop& s : stops) {
    if (!out.empty()) out += ',';
    out += std::to_string(s.x);
  }
  return out;
}

std::optional<std::vector<ColumnStop>> parse_stops(std::string_view text, const std::vector<ColumnStop>& defaults) {
  // Beyond any screen: a damaged value must not push the columns out of reach.
  constexpr int kMaxStop = 10000;
  std::vector<ColumnStop> stops = defaults;
  size_t count = 0;
  // With <= a trailing comma gives one more, empty part, so "5,35," is refused, as is an empty
  // text.
  for (size_t from = 0; from <= text.size();) {
    const size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view part = text.substr(from, comma - from);
    int x = 0;
    const auto [last, ec] = std::from_chars(part.data(), part.data() + part.size(), x);
    if (part.empty() || ec != std::errc() || last != part.data() + part.size() || x < 0 || x > kMaxStop)
      return std::nullopt;
    if (count >= stops.size() || (count > 0 && x <= stops[count - 1].x)) return std::nullopt;
    stops[count++].x = x;
    from = comma + 1;
  }
  if (count != stops.size()) return std::nullopt;
  return stops;
}

ScreenRoom first_run_size(ScreenRoom available) {
  // With least 760, room 1920 gives 1536; room 900 gives 720, raised to 760; room 640 stays 640.
  const auto fit = [](int room, int least) { return std::min(room, std::max(room * 4 / 5, least)); };
  return {fit(available.width, 760), fit(available.height, 520)};
}

}  // namespace brivon::client::ui
