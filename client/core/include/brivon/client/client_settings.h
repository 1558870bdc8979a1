// The client's per-user settings under "Software\Keldan\Brivon\Settings": their built-in defaults,
// reading (a missing value keeps its default), the first-run key, Save Settings and the values the
// Preferences dialog writes at once.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/platform/settings.h"

namespace brivon::client {

namespace setting {
inline constexpr std::string_view kToolbar = "Toolbar";
inline constexpr std::string_view kStatusBar = "StatusBar";
inline constexpr std::string_view kShowErrors = "Show Errors";
inline constexpr std::string_view kExpandAll = "Expand All";
inline constexpr std::string_view kSaveSettings = "Save Settings";
inline constexpr std::string_view kSounds = "Sounds";  // "Enable System Sounds": kept and edited, no other effect
inline constexpr std::string_view kNotify = "Notify";  // tell the user when new faxes arrive
inline constexpr std::string_view kRefresh = "Refresh";
inline constexpr std::string_view kRefreshInterval = "Refresh Interval";
inline constexpr std::string_view kLogoff = "Logoff";
inline constexpr std::string_view kLogoffInterval = "Logoff Interval";
inline constexpr std::string_view kShowActive = "Show Active";  // device activity lists busy devices only
inline constexpr std::string_view kReverseLog = "Reverse Log";  // folders are read newest entry first
inline constexpr std::string_view kBlood = "Blood";  // the other icon set for users and accounts (user_bitmaps)
inline constexpr std::string_view kConfirmation = "Confirmation";
inline constexpr std::string_view kToolbarStyle = "Toolbar Style";  // look of the tool-bar buttons: 1, 2 or other
inline constexpr std::string_view kWindowPlacement = "Window Placement";
inline constexpr std::string_view kPreferredServer = "Preferred Server";
}  // namespace setting

// "Confirmation" bits.
inline constexpr u32 kConfirmCancel = 0x1;
inline constexpr u32 kConfirmDelete = 0x2;

inline constexpr u32 kMinInterval = 1;
inline constexpr u32 kMaxInterval = 60;

// One window's saved placement: 44 bytes, as the platform's window placement record lays it out.
struct Placement {
  enum Show : u32 { Normal = 1, Minimised = 2, Maximised = 3 };
  u32 flags = 0;
  u32 show = Normal;
  i32 min_x = -1, min_y = -1;  // icon position
  i32 max_x = -1, max_y = -1;
  i32 left = 0, top = 0, right = 0, bottom = 0;  // normal position
  bool operator==(const Placement&) const = default;
};
inline constexpr size_t kPlacementSize = 44;
inline constexpr size_t kWindowPlacementSize = 3 * kPlacementSize;

// Main window, send folder window, receive folder window.
struct WindowPlacements {
  Placement main, send, receive;
  bool operator==(const WindowPlacements&) const = default;
};
std::vector<u8> encode_placements(const WindowPlacements& p);
// Null unless the value is exactly 132 bytes and each record states its own length 44.
std::optional<WindowPlacements> decode_placements(std::span<const u8> bytes);

struct ClientSettings {
  bool toolbar = true;
  bool status_bar = true;
  bool show_errors = true;
  bool expand_all = false;
  bool save_settings = false;
  bool sounds = false;
  bool notify = false;
  bool refresh = false;
  u32 refresh_interval = 5;
  bool logoff = false;
  u32 logoff_interval = 15;
  bool show_active = false;
  bool reverse_log = false;
  bool blood = false;
  u32 confirmation = kConfirmCancel | kConfirmDelete;
  u32 toolbar_style = 0;
  std::optional<WindowPlacements> placements;  // none: cascade and save at once
};

// Reads every value over the defaults. Switches are text; an interval outside 1 to 60 is taken as
// the nearest bound.
ClientSettings read_settings(const platform::SettingsStore& store);

// The first-run step: when the key does not exist, creates it with "Confirmation" 3 and
// "Preferred Server" ".". True when it had to.
Result<bool> ensure_settings_key(platform::SettingsStore& store);

// Save Settings: "Toolbar", "StatusBar", "Show Errors", "Expand All", "Save Settings",
// "Show Active" and "Window Placement" (when s.placements is set). Nothing is written when the key
// does not exist.
Status save_settings(platform::SettingsStore& store, const ClientSettings& s);

// The Preferences dialog's values.
struct Preferences {
  bool confirm_delete = true;  // "Confirmation" bit 1
  bool confirm_cancel = true;  // "Confirmation" bit 0
  bool notify = false;
  bool sounds = false;
  bool refresh = false;
  u32 refresh_interval = 5;
  bool logoff = false;
  u32 logoff_interval = 15;
  bool operator==(const Preferences&) const = default;
};
Preferences preferences_of(const ClientSettings& s);
// Puts the values into s (other bits of "Confirmation" kept) and writes them to the store at once,
// whatever "Save Settings" says. Nothing is written when the key does not exist.
Status apply_preferences(platform::SettingsStore& store, ClientSettings& s, const Preferences& p);

// The user icons drawn in rows: status bar, user-account lists, routing lists.
struct UserBitmaps {
  int status_bar, account, routing;
};
constexpr UserBitmaps user_bitmaps(bool blood) { return blood ? UserBitmaps{20, 52, 22} : UserBitmaps{19, 50, 21}; }

}  // namespace brivon::client
