/*
 * Supplies the client's texts and the arithmetic for laying out rows in columns. The strings are
 * merged into one table on first use and shared from then on. parse_row_text() splits a
 * tab-separated line into an optional bitmap number and its columns, while column_boxes() turns a
 * list of stops, such as the two folder layouts here, into the left and right edge of each column.
 * The only state kept is tables that are built once and then only read.
 */
#include "brivon/client/texts.h"

#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/client/event_texts.h"

namespace brivon::client {

namespace {

// Starts from the link library's strings and merges in the client's own and the event texts, so
// one table serves all three. The tabs in 508 and 509 separate column titles, so adding or
// dropping one changes the number of columns.
link::StringTable make_client_strings() {
  link::StringTable t = link::link_strings();
  t.merge(link::StringTable{
      // Status-bar help, one per command.
      {100, "Schedule fax files to selected destinations"},
      {101, "Route received faxes to other users"},
      {102, "Forward receive fax to remote locations"},
      {103, "Save received fax to file system"},
      {104, "Set cover page image file"},
      {105, "Print a fax image to the printer"},
      {106, "Configure your system printers"},
      {107, "Logoff from the current fax server"},
      {108, "Logoff and exit application"},
      {150, "Show details of the selected event"},
      {151, "View a received fax image"},
      {152, "Reschedule a fax event for another time"},
      {153, "Cancel a pending fax event"},
      {154, "Delete a fax event from folder"},
      {155, "Delete selected fax events from folders"},
      {156, "Toggle display of errors in folder"},
      {157, "Toggle default envelope expansion in folder"},
      {158, "Expand selected envelope"},
      {159, "Expand all envelopes in send folder"},
      {160, "Collapse seleced envelope"},
      {200, "Display/hide tool bar window"},
      {201, "Display/hide status bar window"},
      {202, "Setup user and application preferences"},
      {203, "Toggle save setings on exit"},
      {204, "Save current settings now"},
      {250, "Select and create phone directories"},
      {251, "Maintain phone directory users"},
      {252, "Maintain phone directory groups"},
      {253, "Import phone directory from file"},
      {254, "Export phone directory to file"},
      {255, "Print phone directory to printer"},
      {300, "Manage fax user profiles and routing options"},
      {301, "Import users from network"},
      {302, "Select current fax server"},
      {303, "Change user logon password"},
      {304, "Setup and configure hardware devices"},
      {305, "Setup and configure mail gateways"},
      {306, "Manage fax server system configuration"},
      {307, "Monitor fax device activity"},
      {308, "Create and run activity reports"},
      {350, "Cascade windows"},
      {351, "Tile windows horizontally"},
      {352, "Tile windows vertically"},
      {353, "Arrange icons in window"},
      {354, "Refresh selected folder"},
      {355, "Select send folder"},
      {356, "Select receive folder"},
      {400, "Help contents and tutorial"},
      {401, "Search for help on a specific topic"},
      {402, "How to use on-line help"},
      {403, "About Brivon application"},
      // Windows and folders.
      {504, "Send Folder"},
      {505, "Receive Folder"},
      {508, "Date\tTime\tUser\tJob Type\tStatus\tConnect\tPages\tRecipient"},
      {509, "Date\tTime\tOwner\tStatus\tConnect\tPages\tSender"},
      {575, "None"},
      {590, "Searching receive folder..."},
      {591, "Searching send folder..."},
      // View, Print, Save and Set Cover Page.
      {549, "Save Fax File"},
      {550, "Intel DCX\t*.dcx\tPaintbrush PCX\t*.pcx\tTIFF (Group 3)\t*.tif\tTIFF (Group 4)\t*.tif\t"},
      {551, "*.tif"},
      {552, "Saving file..."},
      {584, "The image or file you have selected is not supported by this application."},
      {585, "The selected file could not be retrieved from the remote fax server."},
      {586, "The viewing application associated with this file could not be started."},
      {617, "There is no viewing application associated with the given filename extension. Would you like to launch "
            "the default viewer?"},
      {627, "Set Cover Page"},
      {647, "The system cover page cannot be set because the default logo file has not been configured."},
      {651, "You cannot view a fax that has been received with errors."},
      {652, "You cannot print a fax that has been received with errors."},
      {655, "The image sub-system failed converting the selected file."},
      {648, "Fax Notification"},
      {649, "New faxes have been received."},
      {659, "Brivon for Windows"},
      {660, "Brivon for Linux"},
      // Help cards of the tool-bar buttons.
      {900, "Schedule Fax"},
      {901, "Route"},
      {902, "Save"},
      {903, "Print"},
      {904, "Details"},
      {905, "View"},
      {906, "Re-schedule"},
      {907, "Cancel"},
      {908, "Delete"},
      {909, "Monitor Activity"},
      {910, "Expand Envelope"},
      {911, "Collapse Envelope"},
      {912, "Refresh"},
      {913, "Persons"},
      {914, "Groups"},
      {915, "User Profiles"},
      {916, "Select Fax Server"},
      {917, "Device Setup"},
      {918, "Activity Reports"},
      // This build.
      {kStrNotInThisBuild, "\"%s\" is not available in this build of Brivon."},
      {kStrHelpNotFound, "The help page could not be found. It should be at:\n%s"},
      {kStrHelpNotOpened, "No program could be started to show the help page. Open it in a web browser:\n%s"},
      {kStrAboutTitle, "About Brivon"},
      {kStrAboutProduct, "Brivon Management Application for Linux"},
      {kStrAboutVersion, "Version 4.00.139"},
  });
  t.merge(event_strings());
  return t;
}

}  // namespace

const link::StringTable& client_strings() {
  // A function-local static is built once, on the first call, even if threads race for it; the
  // returned reference stays valid until the program's static objects are destroyed.
  static const link::StringTable table = make_client_strings();
  return table;
}

std::string clock_text(int hour24, int minute, std::string_view am, std::string_view pm) {
  // Midnight and noon both leave remainder 0 and must read 12: hour 0 with minute 5 gives "12:05"
  // with the am text, hour 13 gives 1 with the pm text.
  const int h12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
  const std::string suffix = to_upper_ascii(hour24 < 12 ? am : pm);
  char buf[32];
  // The minute is padded to two digits, the hour is not. A long suffix is cut so that the result
  // has at most 31 characters.
  std::snprintf(buf, sizeof buf, "%d:%02d %s", h12, minute, suffix.c_str());
  return buf;
}

// Empty fields are kept so that later columns hold their position: "a\t\tb" gives three columns,
// the middle one empty. Without a bitmap prefix, row.bitmap keeps the default RowText gives it.
RowText parse_row_text(std::string_view text) {
  RowText row;
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t tab = text.find('\t', start);
    parts.emplace_back(text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    // The part after the last tab is stored before the loop ends, so a trailing tab yields a final
    // empty column and an empty text still yields one part.
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  size_t first = 0;
  // "~12\tSmith" becomes bitmap 12 with the single column "Smith". A lone "~", or "~12a", stays as
  // ordinary text in the first column.
  if (!parts.empty() && parts[0].size() >= 2 && parts[0][0] == '~') {
    int n = 0;
    // Six characters allow at most five digits after the "~", so n reaches 99999 at most and
    // cannot overflow.
    bool digits = parts[0].size() <= 6;  // a bitmap number, not a long text beginning with "~"
    for (size_t i = 1; i < parts[0].size() && digits; ++i) {
      if (parts[0][i] < '0' || parts[0][i] > '9') digits = false;
      else n = n * 10 + (parts[0][i] - '0');
    }
    if (digits) {
      row.bitmap = n;
      first = 1;
    }
  }
  row.columns.assign(parts.begin() + long(first), parts.end());
  return row;
}

// Each column runs from its own stop to the next one, and the one at the last stop runs to width.
// With the send folder's stops and width 600, column 0 spans 5 to 35 and column 8 spans 460 to
// 600.
std::vector<ColumnBox> column_boxes(const std::vector<ColumnStop>& stops, size_t count, int width) {
  std::vector<ColumnBox> boxes;
  boxes.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // Columns beyond the stops get an empty box at the right edge, so the result has exactly count
    // boxes and can be indexed by column.
    if (i >= stops.size()) {
      boxes.push_back({width, width, false});
      continue;
    }
    const ColumnStop& s = stops[i];
    int right = width;
    // The next stop bounds the box even when count leaves that next column out. The margin comes
    // off right-aligned columns only, keeping their text clear of the column that follows.
    if (i + 1 < stops.size()) right = stops[i + 1].x - (s.right_aligned ? kRightColumnMargin : 0);
    // A window narrower than the last stop, or stops closer together than the margin, would put
    // the right edge before the left: at width 400 a last stop of 460 gives an empty box at 460.
    if (right < s.x) right = s.x;
    boxes.push_back({s.x, right, s.right_aligned});
  }
  return boxes;
}

// Nine stops, one more than the titles in string 508. The x positions must ascend, since
// column_boxes() takes each column's right edge from the following stop.
const std::vector<ColumnStop>& send_folder_stops() {
  static const std::vector<ColumnStop> stops{{5}, {35, true}, {90, true}, {140}, {220},
                                             {285}, {350, true}, {410, true}, {460}};
  return stops;
}

// Eight stops, again one more than the titles, here those of string 509.
const std::vector<ColumnStop>& receive_folder_stops() {
  static const std::vector<ColumnStop> stops{{0}, {35, true}, {90, true}, {140}, {220},
                                             {285, true}, {345, true}, {395}};
  return stops;
}

}  // namespace brivon::client
