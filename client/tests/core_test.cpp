// The client core: command enabling by folder and right, settings defaults and writing, the
// housekeeping countdowns and the texts.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "brivon/client/client_settings.h"
#include "brivon/client/commands.h"
#include "brivon/client/housekeeping.h"
#include "brivon/client/texts.h"
#include "brivon/records/link.h"

namespace brivon::client {
namespace {

using link::kRightAdministrator;
using platform::kClientSettingsKey;
using platform::MemorySettingsStore;

// ---- commands

TEST(CommandTable, EveryMenuItemAndButtonIsACommandWithHelp) {
  // Collects the command ids found in the menus; a zero id is a separator and is skipped. insert()
  // reports false for an id already present, which exposes a command listed twice.
  std::set<int> in_menus;
  for (const PopupInfo& p : menu_bar())
    for (int id : p.items)
      if (id) {
        EXPECT_NE(find_command(id), nullptr) << id;
        EXPECT_TRUE(in_menus.insert(id).second) << "twice in the menus: " << id;
      }
  // With duplicates ruled out above, a command missing from the menus would leave this set smaller
  // than the table.
  EXPECT_EQ(in_menus.size(), command_table().size());
  // A command's id is also the number of its help text. Tool bar buttons carry a separate help
  // card number instead.
  for (const CommandInfo& c : command_table()) EXPECT_FALSE(client_strings().text(c.id).empty()) << c.id;
  for (const ToolButtonInfo& b : tool_bar()) {
    EXPECT_TRUE(in_menus.count(b.command)) << b.command;
    EXPECT_FALSE(client_strings().text(b.help_card).empty()) << b.help_card;
  }
  // 498 and 499 are aliases. find_command() resolves them too and returns the entry with the
  // canonical id, so code comparing ids should compare canonical ones.
  EXPECT_EQ(canonical_command(498), kCmdRoute);
  EXPECT_EQ(canonical_command(499), kCmdUserProfiles);
  EXPECT_EQ(find_command(498)->id, kCmdRoute);
}

// One command in one situation, with the answers of four separate functions. They can differ for
// the same input, so each has its own column.
struct EnableRow {
  const char* name;
  int command;
  Folder active;
  u32 rights;
  bool menu, button, context, runs;
};

class CommandEnabling : public testing::TestWithParam<EnableRow> {};

// context_enabled() takes no folder. It may therefore say yes where the run gate says no, as for
// Cancel with the receive folder active.
TEST_P(CommandEnabling, Rules) {
  const EnableRow& r = GetParam();
  EXPECT_EQ(menu_enabled(r.command, r.active, r.rights), r.menu) << "menu";
  EXPECT_EQ(tool_button_enabled(r.command, r.active, r.rights), r.button) << "tool bar";
  EXPECT_EQ(context_enabled(r.command, r.rights), r.context) << "context menu of its folder";
  EXPECT_EQ(may_run(r.command, r.active, r.rights), r.runs) << "run gate";
}

constexpr auto S = Folder::Send;
constexpr auto R = Folder::Receive;
constexpr auto N = Folder::None;
// The administrator bit alone. Rows using it show that an administrator passes without the
// command's own right.
constexpr u32 kAdmin = kRightAdministrator;

// Delete in the send folder shows why four columns are needed: with the delete right but no
// administrator bit, menu and button are grey while the context menu offers it and the run gate
// lets it through. The user row with 0xFFFF is refused an administrator command, so the
// administrator bit is not among the low sixteen. The names become test names and must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandEnabling,
    testing::Values(
        // Cancel needs the send folder and 0x2; administrators need no right.
        EnableRow{"CancelWithoutRight", kCmdCancel, S, link::kRightSchedule, false, false, false, false},
        EnableRow{"CancelWithRight", kCmdCancel, S, link::kRightCancel, true, true, true, true},
        EnableRow{"CancelAdministrator", kCmdCancel, S, kAdmin, true, true, true, true},
        EnableRow{"CancelInReceiveFolder", kCmdCancel, R, kAdmin, false, false, true, false},
        // Delete: the receive folder's command, offered in the send folder's context menu.
        EnableRow{"DeleteSendNonAdminWithRight", kCmdDelete, S, link::kRightDelete, false, false, true, true},
        EnableRow{"DeleteReceiveWithRight", kCmdDelete, R, link::kRightDelete, true, true, true, true},
        EnableRow{"DeleteReceiveWithoutRight", kCmdDelete, R, 0, false, false, false, false},
        EnableRow{"DeleteSendAdministrator", kCmdDelete, S, kAdmin, true, true, true, true},
        EnableRow{"DeleteNoFolderAdministrator", kCmdDelete, N, kAdmin, false, false, true, false},
        // Folder-bound commands without a right.
        EnableRow{"RouteInSend", kCmdRoute, S, kAdmin, false, false, true, false},
        EnableRow{"RouteInReceive", kCmdRoute, R, 0, true, true, true, true},
        EnableRow{"RouteAlias", kCmdRouteAlias, R, 0, true, true, true, true},
        EnableRow{"ExpandInSend", kCmdExpandEnvelope, S, 0, true, true, true, true},
        // Re-schedule keeps its right on the button too.
        EnableRow{"RescheduleWithoutRight", kCmdReschedule, S, 0, false, false, false, false},
        EnableRow{"Reschedule", kCmdReschedule, S, link::kRightSchedule, true, true, true, true},
        // Administrator-only and right-only commands in any folder.
        EnableRow{"UserProfilesUser", kCmdUserProfiles, S, 0xFFFF, false, false, false, false},
        EnableRow{"UserProfilesAdministrator", kCmdUserProfiles, N, kAdmin, true, true, true, true},
        EnableRow{"MonitorWithRight", kCmdMonitorActivity, R, link::kRightMonitor, true, true, true, true},
        EnableRow{"ReportsWithoutRight", kCmdActivityReports, R, link::kRightMonitor, false, false, false, false},
        EnableRow{"ChangePasswordWithRight", kCmdChangePassword, N, link::kRightChangePassword, true, true, true,
                  true},
        EnableRow{"ScheduleWithoutRight", kCmdScheduleFax, S, 0, false, false, false, false},
        // Import Users is always greyed.
        EnableRow{"ImportUsersAdministrator", kCmdImportUsers, S, kAdmin, false, false, true, false},
        EnableRow{"Unknown", 999, S, kAdmin, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandTable, LoggedOffShowsFolderCommandsGreyedAndTheRestEnabled) {
  // At logoff the held rights carry the administrator bit and no folder is active.
  for (const CommandInfo& c : command_table()) {
    // The administrator bit satisfies the rights, so the folder rule decides. Two commands are
    // excluded by id: Import Users is grey in any folder, and Delete needs an active folder even
    // for an administrator.
    const bool expected = c.folder == FolderNeed::Any && c.id != kCmdImportUsers && c.id != kCmdDelete;
    EXPECT_EQ(menu_enabled(c.id, Folder::None, kAdmin), expected) << c.id;
  }
}

TEST(CommandTable, ToolBarOrderAndPositions) {
  const int expected[] = {100, 101, 103, 105, 150, 151, 152, 153, 154, 158, 160, 354, 251, 252, 300, 302, 304, 307, 308};
  // Fatal on a mismatch, because the loop indexes expected by the tool bar's size.
  ASSERT_EQ(tool_bar().size(), std::size(expected));
  for (size_t i = 0; i < tool_bar().size(); ++i) EXPECT_EQ(tool_bar()[i].command, expected[i]);
  // The arguments are the button's index and the tool bar style. Buttons start at 5 and are 24
  // apart, or 23 in style 1, with 8 more for each gap before them. Button 4 is at 5 + 96 + 8 =
  // 109, or at 105 in style 1; the last button has four gaps before it and is at 469.
  EXPECT_EQ(tool_button_x(0, 0), 5);
  EXPECT_EQ(tool_button_x(3, 0), 5 + 3 * 24);
  EXPECT_EQ(tool_button_x(4, 0), 5 + 4 * 24 + 8);  // gap after Print
  EXPECT_EQ(tool_button_x(4, 1), 5 + 4 * 23 + 8);
  EXPECT_EQ(tool_button_x(18, 2), 5 + 18 * 24 + 4 * 8);
  EXPECT_EQ(tool_bar()[17].help_card, 909);
  EXPECT_EQ(client_strings().text(909), "Monitor Activity");
}

TEST(CommandTable, ContextMenus) {
  const auto send = context_menu(Folder::Send);
  EXPECT_EQ(std::vector<int>(send.begin(), send.end()), (std::vector<int>{152, 153, 154}));
  const auto recv = context_menu(Folder::Receive);
  // Order counts, and the zero is a separator.
  EXPECT_EQ(std::vector<int>(recv.begin(), recv.end()), (std::vector<int>{101, 102, 103, 105, 0, 151, 154}));
  EXPECT_TRUE(context_menu(Folder::None).empty());
}

// ---- settings

TEST(Settings, DefaultsWhenNothingIsStored) {
  MemorySettingsStore store;
  // Reading works without the key being there: each value falls back to its own default, and
  // placements stay unset rather than zero.
  const ClientSettings s = read_settings(store);
  EXPECT_TRUE(s.toolbar && s.status_bar && s.show_errors);
  EXPECT_FALSE(s.expand_all || s.save_settings || s.sounds || s.notify || s.refresh || s.logoff);
  EXPECT_FALSE(s.show_active || s.reverse_log || s.blood);
  EXPECT_EQ(s.refresh_interval, 5u);
  EXPECT_EQ(s.logoff_interval, 15u);
  EXPECT_EQ(s.confirmation, 3u);
  EXPECT_EQ(s.toolbar_style, 0u);
  EXPECT_FALSE(s.placements);
}

struct SwitchRow {
  const char* name;
  const char* text;
  bool on;
};

class SwitchReading : public testing::TestWithParam<SwitchRow> {};

// The same text goes into two switches with opposite defaults, the tool bar being on and Expand
// All off. Text that was ignored would leave one of them wrong, whichever result is expected.
TEST_P(SwitchReading, Toolbar) {
  MemorySettingsStore store;
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kToolbar, std::string(GetParam().text)));
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kExpandAll, std::string(GetParam().text)));
  const ClientSettings s = read_settings(store);
  EXPECT_EQ(s.toolbar, GetParam().on);
  EXPECT_EQ(s.expand_all, GetParam().on);
}

// "10" counts as on but "2" does not. The words are matched whole and without regard to case, so
// "YES" is on and "yess" is off. A stored empty text means off; it does not bring back the
// default.
INSTANTIATE_TEST_SUITE_P(Table, SwitchReading,
                         testing::Values(SwitchRow{"One", "1", true}, SwitchRow{"OneAndMore", "10", true},
                                         SwitchRow{"YesCapitals", "YES", true}, SwitchRow{"On", "On", true},
                                         SwitchRow{"Zero", "0", false}, SwitchRow{"Two", "2", false},
                                         SwitchRow{"Empty", "", false}, SwitchRow{"Yess", "yess", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Settings, NumbersIntervalsAndWrongTypes) {
  MemorySettingsStore store;
  // Intervals are brought into range rather than rejected: 0 becomes 1 and 500 becomes 60.
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kRefreshInterval, u32(0)));
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kLogoffInterval, u32(500)));
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kToolbarStyle, u32(2)));
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kConfirmation, u32(1)));
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kStatusBar, u32(0)));  // not text: default stays
  // One byte short of the 132 that three placement records take, so the value is dropped as a
  // whole.
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kWindowPlacement, std::vector<u8>(131)));  // damaged
  const ClientSettings s = read_settings(store);
  EXPECT_EQ(s.refresh_interval, 1u);
  EXPECT_EQ(s.logoff_interval, 60u);
  EXPECT_EQ(s.toolbar_style, 2u);
  EXPECT_EQ(s.confirmation, 1u);
  EXPECT_TRUE(s.status_bar);
  EXPECT_FALSE(s.placements);
}

// The outer result reports success, the inner one whether the key was created by this call.
// Defaults are written only on creation, so a second call leaves the chosen server in place.
TEST(Settings, FirstRunCreatesTheKeyOnce) {
  MemorySettingsStore store;
  auto first = ensure_settings_key(store);
  ASSERT_TRUE(first);
  EXPECT_TRUE(*first);
  EXPECT_EQ(store.get_u32(kClientSettingsKey, setting::kConfirmation), 3u);
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kPreferredServer), ".");
  ASSERT_TRUE(store.set(kClientSettingsKey, setting::kPreferredServer, std::string("faxsrv")));
  auto second = ensure_settings_key(store);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kPreferredServer), "faxsrv");
}

TEST(Settings, SaveWritesTheSevenValuesOnly) {
  MemorySettingsStore store;
  ClientSettings s;
  // Saving does not create the key. It reports failure and leaves the store empty, so
  // ensure_settings_key() or create_key() has to come first.
  EXPECT_FALSE(save_settings(store, s));  // no key: nothing written
  EXPECT_TRUE(store.keys().empty());
  ASSERT_TRUE(store.create_key(kClientSettingsKey));
  s.toolbar = false;
  s.show_active = true;
  // Refresh and blood are set away from their defaults but are not among the names checked below.
  // Saving must leave them out; refresh is written by apply_preferences() instead.
  s.refresh = true;
  s.blood = true;
  s.placements = WindowPlacements{};
  s.placements->send = {.show = Placement::Minimised, .left = 10, .top = 20, .right = 300, .bottom = 200};
  ASSERT_TRUE(save_settings(store, s));
  const auto& values = store.keys().begin()->second.values;
  std::set<std::string> names;
  // Names are taken from the stored values, not from the map's keys.
  for (const auto& [_, v] : values) names.insert(v.name);
  EXPECT_EQ(names, (std::set<std::string>{"Toolbar", "StatusBar", "Show Errors", "Expand All", "Save Settings",
                                          "Show Active", "Window Placement"}));
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kToolbar), "0");
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kShowActive), "1");
  const ClientSettings back = read_settings(store);
  ASSERT_TRUE(back.placements);
  EXPECT_EQ(*back.placements, *s.placements);
}

// Three records of 44 bytes each, in the order main, send, receive, starting at 0, 44 and 88.
// Numbers are 32-bit little-endian, and each record begins with its own length.
TEST(Settings, PlacementBytes) {
  WindowPlacements p;
  p.main = {.flags = 0, .show = Placement::Maximised, .left = -4, .top = 8, .right = 640, .bottom = 480};
  const std::vector<u8> b = encode_placements(p);
  ASSERT_EQ(b.size(), 132u);
  const std::vector<u8> main_head = {44, 0, 0, 0 /*length*/, 0, 0, 0, 0 /*flags*/, 3, 0, 0, 0 /*show*/};
  EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 12), main_head);
  // The rectangle starts at byte 28 of a record. A left edge of -4 is 0xFFFFFFFC, stored lowest
  // byte first; windows can lie partly off the screen, so the sign must survive.
  EXPECT_EQ(std::vector<u8>(b.begin() + 28, b.begin() + 32), (std::vector<u8>{0xFC, 0xFF, 0xFF, 0xFF}));  // left -4
  EXPECT_EQ(b[44], 44);  // the send folder's record starts at 44
  std::vector<u8> bad = b;
  bad[88] = 43;  // the receive folder's record has the wrong length
  // One bad record makes the whole value unusable; the two good ones are not returned on their
  // own.
  EXPECT_FALSE(decode_placements(bad));
  EXPECT_EQ(decode_placements(b), p);
}

TEST(Settings, PreferencesWriteAtOnceAndKeepOtherConfirmationBits) {
  MemorySettingsStore store;
  ASSERT_TRUE(ensure_settings_key(store));
  ClientSettings s;
  // 0x10 stands for a bit that Preferences does not carry. Clearing the cancel bit must turn 0x13
  // into 0x12, which works only if the new value is built from the old one.
  s.confirmation = 0x10 | kConfirmCancel | kConfirmDelete;
  Preferences p = preferences_of(s);
  EXPECT_TRUE(p.confirm_cancel && p.confirm_delete);
  p.confirm_cancel = false;
  p.refresh = true;
  p.refresh_interval = 7;
  p.logoff = true;
  p.logoff_interval = 1;
  p.notify = true;
  // Updates the settings in memory and the store in the same call, so nothing waits for
  // save_settings(). The key must already exist.
  ASSERT_TRUE(apply_preferences(store, s, p));
  EXPECT_EQ(s.confirmation, 0x10u | kConfirmDelete);
  EXPECT_EQ(store.get_u32(kClientSettingsKey, setting::kConfirmation), 0x12u);
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kRefresh), "1");
  EXPECT_EQ(store.get_u32(kClientSettingsKey, setting::kRefreshInterval), 7u);
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kLogoff), "1");
  EXPECT_EQ(store.get_u32(kClientSettingsKey, setting::kLogoffInterval), 1u);
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kNotify), "1");
  // Sounds was not changed, yet it is written too: the whole set of preferences is stored.
  EXPECT_EQ(store.get_text(kClientSettingsKey, setting::kSounds), "0");
  EXPECT_EQ(preferences_of(read_settings(store)), p);
}

// All three numbers change with the flag, so code showing a user must pass the same flag for each
// place.
TEST(Settings, UserBitmaps) {
  EXPECT_EQ(user_bitmaps(false).status_bar, 19);
  EXPECT_EQ(user_bitmaps(false).account, 50);
  EXPECT_EQ(user_bitmaps(false).routing, 21);
  EXPECT_EQ(user_bitmaps(true).status_bar, 20);
  EXPECT_EQ(user_bitmaps(true).account, 52);
  EXPECT_EQ(user_bitmaps(true).routing, 22);
}

// ---- housekeeping

int ticks_until(Housekeeping& h, bool TickAction::*what, int limit = 1000) {
  // Counts from one, so the result includes the tick on which the action fired. The ticks are
  // those of a logged-on session without the send folder active, and what selects the action to
  // wait for.
  for (int i = 1; i <= limit; ++i)
    if (h.tick(true, false).*what) return i;
  // The limit turns an action that never fires into a failed comparison instead of an endless
  // loop.
  return -1;
}

TEST(Housekeeping, AutomaticLogoffAfterFourTicksWithIntervalOne) {
  Housekeeping h;
  // The arguments are logoff on, its interval, refresh on and its interval. An interval counts
  // four ticks per unit, so 1 gives three quiet ticks and a logoff on the fourth.
  h.configure(true, 1, false, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.tick(true, false), TickAction{});
  EXPECT_EQ(h.tick(true, false), (TickAction{.logoff = true}));
  EXPECT_EQ(h.tick(true, false), TickAction{});  // fired once; idle until restarted
  h.restart_countdowns();
  // Mouse movement restarts the countdown.
  h.tick(true, false);
  h.tick(true, false);
  h.mouse_moved();
  // Two ticks had already been used up. Without the restart by the mouse the answer would be 2.
  EXPECT_EQ(ticks_until(h, &TickAction::logoff), 4);
}

TEST(Housekeeping, RefreshEveryTwentyTicksWithIntervalFive) {
  Housekeeping h;
  h.configure(false, 15, true, 5);
  // Five units make 20 ticks. Unlike the logoff, a refresh that fires starts its own countdown
  // again, so the second wait is as long as the first.
  EXPECT_EQ(ticks_until(h, &TickAction::refresh_folders), 20);
  EXPECT_EQ(ticks_until(h, &TickAction::refresh_folders), 20);  // the countdown restarted
  // A manual refresh restarts it too.
  for (int i = 0; i < 10; ++i) h.tick(true, false);
  // Ten of the 20 ticks are gone at this point; the full 20 afterwards shows the countdown was
  // reloaded, not continued.
  h.restart_refresh();
  EXPECT_EQ(ticks_until(h, &TickAction::refresh_folders), 20);
}

TEST(Housekeeping, OrderAndConditions) {
  Housekeeping h;
  h.configure(true, 1, true, 1);
  // Both reach zero on the fourth tick: logoff wins and nothing else happens.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.tick(true, true), (TickAction{.update_pending = true}));
  // Compares the whole action, so the refresh that is due and the pending update must both be
  // absent. A folder refresh is pointless once the session is about to end.
  EXPECT_EQ(h.tick(true, true), (TickAction{.logoff = true}));
  // Logged off: nothing counts.
  h.restart_countdowns();
  // Ten ticks are more than the four either countdown has, yet both are still at 4 afterwards.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(h.tick(false, true), TickAction{});
  EXPECT_EQ(h.logoff_remaining(), 4u);
  EXPECT_EQ(h.refresh_remaining(), 4u);
  // Without the send folder active there is no pending-row update.
  h.configure(false, 1, false, 1);
  EXPECT_EQ(h.tick(true, false), TickAction{});
  // Both countdowns are switched off here, so the pending update depends only on the session and
  // the send folder.
  EXPECT_EQ(h.tick(true, true), (TickAction{.update_pending = true}));
}

TEST(Housekeeping, ReconfigureRestartsFromTheNewIntervals) {
  Housekeeping h;
  h.configure(true, 15, true, 5);
  // After 30 ticks the logoff has 30 of its 60 left, and the refresh has fired once and has 10 of
  // its 20 left. Neither remainder is carried over: the new intervals give 2 x 4 = 8 and 3 x 4 =
  // 12.
  for (int i = 0; i < 30; ++i) h.tick(true, false);
  h.configure(true, 2, true, 3);
  EXPECT_EQ(h.logoff_remaining(), 8u);
  EXPECT_EQ(h.refresh_remaining(), 12u);
}

// ---- texts

TEST(Texts, Clock) {
  // Hours 0 and 12 both show as 12 and differ only in the suffix. Minutes are padded to two
  // digits, hours are not.
  EXPECT_EQ(clock_text(0, 15), "12:15 AM");
  EXPECT_EQ(clock_text(9, 5), "9:05 AM");
  EXPECT_EQ(clock_text(12, 0), "12:00 PM");
  EXPECT_EQ(clock_text(13, 59), "1:59 PM");
  EXPECT_EQ(clock_text(23, 1), "11:01 PM");
}

TEST(Texts, RowTextAndColumns) {
  // A leading tilde with a number names the row's bitmap and is cut from the text; the rest is
  // split at tabs.
  RowText user = parse_row_text("~19\tSMITH");
  EXPECT_EQ(user.bitmap, 19);
  EXPECT_EQ(user.columns, (std::vector<std::string>{"SMITH"}));
  // No number follows the tilde, so it stays part of the first column. The trailing tab yields an
  // empty last column, which keeps column positions intact.
  RowText plain = parse_row_text("~x\tb\t");
  EXPECT_FALSE(plain.bitmap);
  EXPECT_EQ(plain.columns, (std::vector<std::string>{"~x", "b", ""}));
  EXPECT_FALSE(parse_row_text("~").bitmap);

  // The arguments are the stops, the number of columns and the right edge. The second column's
  // next stop is at 90, and 90 - 7 = 83.
  const auto boxes = column_boxes(receive_folder_stops(), 8, 600);
  ASSERT_EQ(boxes.size(), 8u);
  EXPECT_EQ(boxes[1].left, 35);
  EXPECT_EQ(boxes[1].right, 83);  // right-aligned: 7 pixels before the next stop
  EXPECT_TRUE(boxes[1].right_aligned);
  EXPECT_EQ(boxes[3].right, 220);  // left-aligned: up to the next stop
  EXPECT_EQ(boxes[7].left, 395);
  EXPECT_EQ(boxes[7].right, 600);  // the last runs to the right edge
  // With two columns the second is the last one, yet it still ends before the next stop. Running
  // to the right edge applies when no stop follows.
  const auto few = column_boxes(receive_folder_stops(), 2, 600);
  EXPECT_EQ(few[1].right, 83);
}

TEST(Texts, StringTableHasTheLinkTextsToo) {
  // One table serves the texts of the link and of the client, so their numbers must not collide.
  EXPECT_EQ(client_strings().text(562), "Working...");
  EXPECT_EQ(client_strings().text(660), "Brivon for Linux");
  EXPECT_EQ(client_strings().text(160), "Collapse seleced envelope");
}

}  // namespace
}  // namespace brivon::client
