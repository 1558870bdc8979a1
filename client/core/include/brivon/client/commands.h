// The client's command table: every menu item, tool-bar button, key and context-menu item ends as
// one of these numbers. Which folder window must be active and which access right the user needs
// are data here; the main window asks the rule functions and only shows the answers.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "brivon/base/bytes.h"

namespace brivon::client {

enum Command : int {
  kCmdScheduleFax = 100,
  kCmdRoute = 101,
  kCmdForward = 102,
  kCmdSave = 103,
  kCmdSetCoverPage = 104,
  kCmdPrint = 105,
  kCmdPrinterSetup = 106,
  kCmdLogoff = 107,
  kCmdExit = 108,
  kCmdDetails = 150,
  kCmdView = 151,
  kCmdReschedule = 152,
  kCmdCancel = 153,
  kCmdDelete = 154,
  kCmdDeleteFolders = 155,
  kCmdShowErrors = 156,
  kCmdExpandByDefault = 157,
  kCmdExpandEnvelope = 158,
  kCmdExpandAll = 159,
  kCmdCollapseEnvelope = 160,
  kCmdToolbar = 200,
  kCmdStatusBar = 201,
  kCmdPreferences = 202,
  kCmdSaveOnExit = 203,
  kCmdSaveNow = 204,
  kCmdSelectDirectory = 250,
  kCmdPersons = 251,
  kCmdGroups = 252,
  kCmdImportDirectory = 253,
  kCmdExportDirectory = 254,
  kCmdPrintDirectory = 255,
  kCmdUserProfiles = 300,
  kCmdImportUsers = 301,
  kCmdSelectServer = 302,
  kCmdChangePassword = 303,
  kCmdDeviceSetup = 304,
  kCmdGatewaySetup = 305,
  kCmdSystemConfiguration = 306,
  kCmdMonitorActivity = 307,
  kCmdActivityReports = 308,
  kCmdCascade = 350,
  kCmdTile = 351,
  kCmdTileVertically = 352,
  kCmdArrangeIcons = 353,
  kCmdRefresh = 354,
  kCmdHelpContents = 400,
  kCmdHelpSearch = 401,
  kCmdHelpOnHelp = 402,
  kCmdAbout = 403,
  // Other numbers the program accepts for two of the above.
  kCmdRouteAlias = 498,
  kCmdUserProfilesAlias = 499,
};

// Help texts of the Window menu's list of the two folder windows.
inline constexpr int kStrSelectSendFolder = 355;
inline constexpr int kStrSelectReceiveFolder = 356;

// The active folder window, as UpdateCommandStates takes it.
enum class Folder : int { None = 0, Send = 1, Receive = 2 };
// Which folder window a command needs.
enum class FolderNeed { Any, Send, Receive };

// Whose work a command is: done by the shell itself, or by a module this build does not have yet.
enum class Work { Shell, Later };

enum class Popup { File, Envelope, Options, Phone, Manager, Window, Help };

struct CommandInfo {
  int id;
  std::string_view menu_text;  // with "&" and "\t" + the key, as the menu shows it
  FolderNeed folder;
  u32 right;       // 0 = none; kRightAdministrator = administrators only
  bool checkable;  // the menu item carries a tick
  Work work;
};

std::span<const CommandInfo> command_table();
const CommandInfo* find_command(int id);
// 498 and 499 as Route and User Profiles; every other number as it is.
int canonical_command(int id);

// The menu bar: each pop-up's items in order; 0 is a separator.
struct PopupInfo {
  Popup popup;
  std::string_view title;
  std::span<const int> items;
};
std::span<const PopupInfo> menu_bar();

// The user holds the right bit (0 = no right needed) or is an administrator.
bool holds_right(u32 rights, u32 bit);

// Enabled state of a menu item for the active folder and the held rights: the folder must be
// active (unless any), the right held. Delete is enabled for administrators in either folder;
// Import Users is always greyed.
bool menu_enabled(int id, Folder active, u32 rights);

// The tool bar, left to right.
struct ToolButtonInfo {
  int command;
  int help_card;   // string number of its help card
  bool gap_after;  // an 8-pixel gap follows
};
std::span<const ToolButtonInfo> tool_bar();
inline constexpr int kToolButtonSize = 24;
inline constexpr int kToolButtonFirstX = 5;
inline constexpr int kToolButtonGap = 8;
// Advance from one button to the next: 23 pixels with "Toolbar Style" 1, otherwise 24.
constexpr int tool_button_advance(u32 toolbar_style) { return toolbar_style == 1 ? 23 : 24; }
// x of each button in order, with the gaps.
int tool_button_x(size_t index, u32 toolbar_style);
bool tool_button_enabled(int command, Folder active, u32 rights);

// The context menus of the folder rows. 0 is a separator.
std::span<const int> context_menu(Folder folder);
// Items are enabled when their right is held (or the user is an administrator); the folder is the
// menu's own.
bool context_enabled(int id, u32 rights);

// The gate every command passes when it runs, whatever started it: the folder it needs must be the
// active one and the right must be held. Delete runs in either folder (it deletes in the active
// one) for a holder of its right, as its context menu offers it there.
bool may_run(int id, Folder active, u32 rights);

// Keys of the main window's key table.
struct KeyBinding {
  std::string_view key;  // portable key text: "F1", "Shift+F5", "Ctrl+Num+*", "+"
  int command;
};
std::span<const KeyBinding> main_keys();
// Keys the folder lists post themselves.
std::span<const KeyBinding> folder_keys(Folder folder);

}  // namespace brivon::client
