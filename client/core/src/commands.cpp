/*
 * Holds the client's commands as constant tables and answers from them which command may be used
 * when. Menus, tool bar, context menus and key bindings refer to commands by number, and
 * find_command turns a number into its row with the menu text, the folder it needs and the right
 * it needs. menu_enabled, tool_button_enabled, context_enabled and may_run all combine that row
 * with the user's rights, and all but context_enabled also look at the active folder. Nothing here
 * changes at run time, so the spans and pointers handed out stay valid for the whole program.
 */
#include "brivon/client/commands.h"

#include <algorithm>
#include <array>

#include "brivon/records/link.h"

namespace brivon::client {

namespace {

using link::kRightAdministrator;
// Short names that keep each row of the command table on one line.
constexpr auto Any = FolderNeed::Any;
constexpr auto Send = FolderNeed::Send;
constexpr auto Receive = FolderNeed::Receive;
constexpr auto Shell = Work::Shell;

// Each row gives the number, menu text, needed folder, needed right (0 for none), a flag set on
// the on/off commands, and the kind of work. In the text, & marks the access key and a tab
// precedes the shortcut shown; the shortcut itself works only through the key tables below. The
// array size is fixed, so a new row needs the count raised as well. Delete is listed under
// Receive, but menu_enabled and may_run treat it specially.
constexpr std::array<CommandInfo, 49> kCommands{{
    {kCmdScheduleFax, "&Schedule Fax...", Any, link::kRightSchedule, false, Shell},
    {kCmdRoute, "&Route...", Receive, 0, false, Shell},
    {kCmdForward, "&Forward...", Receive, link::kRightForward, false, Shell},
    {kCmdSave, "Save...", Receive, 0, false, Shell},
    {kCmdSetCoverPage, "Set Cover Page...", Any, link::kRightSetCoverPage, false, Shell},
    {kCmdPrint, "&Print...", Receive, 0, false, Shell},
    {kCmdPrinterSetup, "Printer Setup...", Any, 0, false, Shell},
    {kCmdLogoff, "&Logoff...", Any, 0, false, Shell},
    {kCmdExit, "E&xit\tAlt+F4", Any, 0, false, Shell},
    {kCmdDetails, "Details...\tEnter", Any, 0, false, Shell},
    {kCmdView, "&View...", Receive, 0, false, Shell},
    {kCmdReschedule, "&Re-schedule...", Send, link::kRightSchedule, false, Shell},
    {kCmdCancel, "&Cancel...", Send, link::kRightCancel, false, Shell},
    {kCmdDelete, "&Delete...", Receive, link::kRightDelete, false, Shell},
    {kCmdDeleteFolders, "Delete Folders...", Any, kRightAdministrator, false, Shell},
    {kCmdShowErrors, "Show &Errors", Any, 0, true, Shell},
    {kCmdExpandByDefault, "E&xpand by Default", Any, 0, true, Shell},
    {kCmdExpandEnvelope, "Expand Envelope\t+", Send, 0, false, Shell},
    {kCmdExpandAll, "Expand All\tCtrl+*", Send, 0, false, Shell},
    {kCmdCollapseEnvelope, "Collapse Envelope\t-", Send, 0, false, Shell},
    {kCmdToolbar, "&Toolbar", Any, 0, true, Shell},
    {kCmdStatusBar, "&Status Bar", Any, 0, true, Shell},
    {kCmdPreferences, "&Preferences...", Any, 0, false, Shell},
    {kCmdSaveOnExit, "Save Settings on E&xit", Any, 0, true, Shell},
    {kCmdSaveNow, "Save Settings &Now", Any, 0, false, Shell},
    {kCmdSelectDirectory, "&Select Directory...", Any, 0, false, Shell},
    {kCmdPersons, "&Persons...", Any, 0, false, Shell},
    {kCmdGroups, "&Groups...", Any, 0, false, Shell},
    {kCmdImportDirectory, "&Import...", Any, 0, false, Shell},
    {kCmdExportDirectory, "&Export...", Any, 0, false, Shell},
    {kCmdPrintDirectory, "P&rint Directory...", Any, 0, false, Shell},
    {kCmdUserProfiles, "&User Profiles...", Any, kRightAdministrator, false, Shell},
    {kCmdImportUsers, "&Import...", Any, 0, false, Shell},
    {kCmdSelectServer, "Select &Fax Server...", Any, 0, false, Shell},
    {kCmdChangePassword, "Change &Password...", Any, link::kRightChangePassword, false, Shell},
    {kCmdDeviceSetup, "&Device Setup...", Any, kRightAdministrator, false, Shell},
    {kCmdGatewaySetup, "&Gateway Setup...", Any, kRightAdministrator, false, Shell},
    {kCmdSystemConfiguration, "&System Configuration...", Any, kRightAdministrator, false, Shell},
    {kCmdMonitorActivity, "&Monitor Activity...", Any, link::kRightMonitor, false, Shell},
    {kCmdActivityReports, "Activity &Reports...", Any, link::kRightReporting, false, Shell},
    {kCmdCascade, "&Cascade\tShift+F5", Any, 0, false, Shell},
    {kCmdTile, "&Tile\tShift+F6", Any, 0, false, Shell},
    {kCmdTileVertically, "Tile &Vertically", Any, 0, false, Shell},
    {kCmdArrangeIcons, "&Arrange Icons", Any, 0, false, Shell},
    {kCmdRefresh, "&Refresh\tF5", Any, 0, false, Shell},
    {kCmdHelpContents, "&Contents", Any, 0, false, Shell},
    {kCmdHelpSearch, "&Search for Help on...", Any, 0, false, Shell},
    {kCmdHelpOnHelp, "&How to Use Help", Any, 0, false, Shell},
    {kCmdAbout, "&About Brivon...", Any, 0, false, Shell},
}};

// In this and the following item lists a 0 is no command but a break between groups.
constexpr int kFileItems[] = {kCmdScheduleFax, 0, kCmdRoute, kCmdForward, kCmdSave, kCmdSetCoverPage, 0,
                              kCmdPrint, kCmdPrinterSetup, 0, kCmdLogoff, kCmdExit};
constexpr int kEnvelopeItems[] = {kCmdDetails,     kCmdView,           kCmdReschedule,      kCmdCancel,
                                  kCmdDelete,      kCmdDeleteFolders,  0,                   kCmdShowErrors,
                                  kCmdExpandByDefault, 0, kCmdExpandEnvelope, kCmdExpandAll, kCmdCollapseEnvelope};
constexpr int kOptionsItems[] = {kCmdToolbar, kCmdStatusBar, 0, kCmdPreferences, 0, kCmdSaveOnExit, kCmdSaveNow};
constexpr int kPhoneItems[] = {kCmdSelectDirectory, 0, kCmdPersons, kCmdGroups, 0,
                               kCmdImportDirectory, kCmdExportDirectory, 0, kCmdPrintDirectory};
constexpr int kManagerItems[] = {kCmdUserProfiles, kCmdImportUsers, 0, kCmdSelectServer, kCmdChangePassword, 0,
                                 kCmdDeviceSetup, kCmdGatewaySetup, kCmdSystemConfiguration, 0,
                                 kCmdMonitorActivity, kCmdActivityReports};
constexpr int kWindowItems[] = {kCmdCascade, kCmdTile, kCmdTileVertically, kCmdArrangeIcons, 0, kCmdRefresh};
constexpr int kHelpItems[] = {kCmdHelpContents, kCmdHelpSearch, kCmdHelpOnHelp, 0, kCmdAbout};

constexpr std::array<PopupInfo, 7> kMenuBar{{
    {Popup::File, "&File", kFileItems},
    {Popup::Envelope, "&Envelope", kEnvelopeItems},
    {Popup::Options, "&Options", kOptionsItems},
    {Popup::Phone, "&Phone", kPhoneItems},
    {Popup::Manager, "&Manager", kManagerItems},
    {Popup::Window, "&Window", kWindowItems},
    {Popup::Help, "&Help", kHelpItems},
}};

// The last field asks for a gap after the button, which tool_button_x adds to the position of the
// buttons that follow. The order here is the order on the bar; the numbers beside the commands do
// not follow it, as 909 near the end shows.
constexpr std::array<ToolButtonInfo, 19> kToolBar{{
    {kCmdScheduleFax, 900, false},
    {kCmdRoute, 901, false},
    {kCmdSave, 902, false},
    {kCmdPrint, 903, true},
    {kCmdDetails, 904, false},
    {kCmdView, 905, false},
    {kCmdReschedule, 906, false},
    {kCmdCancel, 907, false},
    {kCmdDelete, 908, true},
    {kCmdExpandEnvelope, 910, false},
    {kCmdCollapseEnvelope, 911, false},
    {kCmdRefresh, 912, true},
    {kCmdPersons, 913, false},
    {kCmdGroups, 914, true},
    {kCmdUserProfiles, 915, false},
    {kCmdSelectServer, 916, false},
    {kCmdDeviceSetup, 917, false},
    {kCmdMonitorActivity, 909, false},
    {kCmdActivityReports, 918, false},
}};

// Delete is offered here too, although its table row names the receive folder; context_enabled
// does not look at the folder.
constexpr int kSendContext[] = {kCmdReschedule, kCmdCancel, kCmdDelete};
constexpr int kReceiveContext[] = {kCmdRoute, kCmdForward, kCmdSave, kCmdPrint, 0, kCmdView, kCmdDelete};

constexpr std::array<KeyBinding, 7> kMainKeys{{
    {"F1", kCmdHelpContents},
    {"F5", kCmdRefresh},
    {"Shift+F5", kCmdCascade},
    {"Shift+F6", kCmdTile},
    {"Ctrl+Num+*", kCmdExpandAll},
    {"+", kCmdExpandEnvelope},
    {"-", kCmdCollapseEnvelope},
}};
constexpr std::array<KeyBinding, 3> kSendKeys{{{"Return", kCmdDetails}, {"Ins", kCmdScheduleFax}, {"Del", kCmdDelete}}};
// The + of the number pad routes a fax here, while the main table binds a plain + to expanding an
// envelope.
constexpr std::array<KeyBinding, 3> kReceiveKeys{{{"Return", kCmdDetails}, {"Del", kCmdDelete}, {"Num++", kCmdRoute}}};

// Any is satisfied even when no folder is active; the other two need exactly their own folder.
bool folder_ok(FolderNeed need, Folder active) {
  switch (need) {
    case FolderNeed::Any: return true;
    case FolderNeed::Send: return active == Folder::Send;
    case FolderNeed::Receive: return active == Folder::Receive;
  }
  return false;
}

bool is_admin(u32 rights) { return (rights & kRightAdministrator) != 0; }

}  // namespace

std::span<const CommandInfo> command_table() { return kCommands; }

// Resolves aliases first, so the id of the row returned can differ from the id passed in; callers
// compare c->id for that reason. Null means that the number is not in the table.
const CommandInfo* find_command(int id) {
  id = canonical_command(id);
  auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const CommandInfo& c) { return c.id == id; });
  return it == kCommands.end() ? nullptr : &*it;
}

// Two commands have a second number. Mapping it here lets the table keep one row for each.
int canonical_command(int id) {
  if (id == kCmdRouteAlias) return kCmdRoute;
  if (id == kCmdUserProfilesAlias) return kCmdUserProfiles;
  return id;
}

std::span<const PopupInfo> menu_bar() { return kMenuBar; }

// A bit of 0 means no right is needed. The administrator bit stands in for every other right.
bool holds_right(u32 rights, u32 bit) { return bit == 0 || (rights & bit) != 0 || is_admin(rights); }

// Unknown numbers and kCmdImportUsers are disabled for everyone, administrators included.
bool menu_enabled(int id, Folder active, u32 rights) {
  const CommandInfo* c = find_command(id);
  if (!c || c->id == kCmdImportUsers) return false;
  // An administrator may delete in either folder. Other users fall through to the table row, which
  // needs the receive folder and the delete right.
  if (c->id == kCmdDelete && is_admin(rights)) return active != Folder::None;
  return folder_ok(c->folder, active) && holds_right(rights, c->right);
}

std::span<const ToolButtonInfo> tool_bar() { return kToolBar; }

// Adds up the advances and gaps of the buttons to the left. For index 4 that is the first x plus
// four advances plus one gap, the one after Print. An index past the end gives the x just behind
// the last button and its advance.
int tool_button_x(size_t index, u32 toolbar_style) {
  int x = kToolButtonFirstX;
  for (size_t i = 0; i < index && i < kToolBar.size(); ++i)
    x += tool_button_advance(toolbar_style) + (kToolBar[i].gap_after ? kToolButtonGap : 0);
  return x;
}

// A button follows its command's folder and right.
bool tool_button_enabled(int command, Folder active, u32 rights) { return menu_enabled(command, active, rights); }

// With no folder active the span is empty.
std::span<const int> context_menu(Folder folder) {
  if (folder == Folder::Send) return kSendContext;
  if (folder == Folder::Receive) return kReceiveContext;
  return {};
}

// Checks the right alone: the menu was already chosen by folder in context_menu.
bool context_enabled(int id, u32 rights) {
  const CommandInfo* c = find_command(id);
  return c && holds_right(rights, c->right);
}

// The check before a command is carried out, whichever way it was called. It differs from
// menu_enabled in one case: a user who is no administrator but holds the delete right may run
// Delete in the send folder, where the menu bar shows it disabled. The context menu and the Del
// key of that folder depend on this.
bool may_run(int id, Folder active, u32 rights) {
  const CommandInfo* c = find_command(id);
  if (!c || c->id == kCmdImportUsers) return false;
  if (!holds_right(rights, c->right)) return false;
  if (c->id == kCmdDelete) return active != Folder::None;
  return folder_ok(c->folder, active);
}

std::span<const KeyBinding> main_keys() { return kMainKeys; }

// These apply in addition to main_keys and differ by folder: Ins schedules a fax in the send
// folder only.
std::span<const KeyBinding> folder_keys(Folder folder) {
  if (folder == Folder::Send) return kSendKeys;
  if (folder == Folder::Receive) return kReceiveKeys;
  return {};
}

}  // namespace brivon::client
