// Server choice, logon and the session of the logged-on user, without any GUI: the dialogs and the
// main window reach this core through ServerChooser and LogonUi.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/link/link.h"
#include "brivon/platform/settings.h"
#include "brivon/records/catalogue.h"

namespace brivon::link {

inline constexpr size_t kMaxUserName = 15;
inline constexpr size_t kMaxPassword = 15;
inline constexpr size_t kMaxOldPassword = 31;  // the old-password field of Change Password

// Settings values of the session, in platform::kClientSettingsKey.
inline constexpr std::string_view kPreferredServerValue = "Preferred Server";
inline constexpr std::string_view kLoginValue = "Login";  // the user name last typed at logon, refused or not

// --- Server choice ---

// Results of the server selection dialog.
inline constexpr int kChooserCancelled = 1223;  // nothing chosen
inline constexpr int kChooserChosen = 0;        // a name, for this run
inline constexpr int kChooserChosenSaved = 1;   // a name, and "Save as default fax server" ticked

struct ServerChoice {
  int result = kChooserCancelled;
  std::string name;  // as the dialog gives it: "\\" and the machine name
};
// Runs the server selection dialog. current: the held server name, empty when it is "." or none.
using ServerChooser = std::function<ServerChoice(std::string_view current)>;

// --- Logon user interface ---

struct LogonEntry {
  std::string name;
  std::string password;
};

// The main window and the logon dialog as the logon core uses them. Every hook but the dialog has
// a no-op default.
class LogonUi {
 public:
  virtual ~LogonUi() = default;
  // Shows the logon dialog ("Brivon Logon") with the name field preset to initial_name and the
  // focus on the password. The entry on Ok, nullopt on Cancel.
  virtual std::optional<LogonEntry> run_logon_dialog(std::string_view initial_name) = 0;
  // The status bar's message field ("Working..." or empty) and user field ("~19\tNAME" or empty).
  virtual void set_status_message(std::string_view) {}
  virtual void set_status_user(std::string_view) {}
  // Re-read the send folder, then the receive folder.
  virtual void refresh_folders() {}
  // Empty both folder lists (at logoff).
  virtual void clear_folders() {}
  // Recompute the enabled commands for the active folder window (after logon) or for none (logoff).
  virtual void update_commands_for_active_folder() {}
  virtual void update_commands_for_no_folder() {}
  // Restart the refresh and automatic-logoff countdowns from their intervals.
  virtual void restart_countdowns() {}
  // Bitmap number of the logged-on user in the status bar (19, or 20 with "Blood" on).
  virtual int user_bitmap() const { return 19; }
};

// What the platform tells about this machine and its user. Empty functions take the defaults: the
// host name, and the account name of this process's user.
struct SessionEnvironment {
  std::function<std::string()> computer_name;
  std::function<std::string()> os_user_name;
};

// Outcome of one logon attempt (the logon dialog's Ok).
enum class LogonOutcome {
  LoggedOn,
  Refused,   // unknown name or wrong password (any other non-zero server status)
  Disabled,  // the server answered status 7
  Failed,    // the request never got an answer (broken pipe: 200 or 201)
};

// --- Session ---

class Session {
 public:
  // The session installs itself as link's no-server handler and turns the link's logon gate on.
  // link, settings and ui must outlive it.
  Session(Link& link, platform::SettingsStore& settings, LogonUi& ui, ServerChooser chooser,
          SessionEnvironment env = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Link& link() { return link_; }

  // ChooseServer: runs the chooser; false when cancelled (held name unchanged). A name equal to
  // this computer's name (ignoring case) becomes "."; result 1 stores it as "Preferred Server".
  // The open connection is not touched. A chosen name the link refuses counts as cancelled.
  bool choose_server();
  // The no-server step: takes "Preferred Server" when one is stored and valid (true). Otherwise
  // asks 522 and runs choose_server() on Yes, and returns false (the connect fails either way).
  bool read_server_name();

  // LogonProcedure: connects (offering the server choice when that fails), runs the logon dialog
  // up to three times, then fetches the session information and tells the window. True when the
  // user is logged on.
  bool logon_procedure();
  // One logon attempt with the typed name and password: stores "Login", sends SYS_LOGON and, when
  // accepted, SYS_GET_USER. The password is used for this request only and not kept.
  LogonOutcome logon(std::string_view name, std::string_view password);
  // Logoff: clears the session, disconnects, clears the window and runs logon_procedure() again;
  // returns its result (false: the program exits). While logged off the held rights show the
  // administrator bit, but the link refuses every request that is not part of logging on.
  bool logoff();

  bool logged_on() const { return logged_on_; }
  // How the last logon attempt ended, and the SYS_LOGON status it got.
  LogonOutcome last_logon_outcome() const { return last_outcome_; }
  u32 last_logon_status() const { return last_status_; }
  // Keeps a new default phone directory (after the directory store changed it on the server).
  void set_default_directory(std::string name) { default_directory_ = std::move(name); }
  const std::string& user_name() const { return user_name_; }
  u32 user_id() const { return link_.user_id(); }
  u32 rights() const { return rights_; }
  bool is_administrator() const;
  // The user holds bit, or is an administrator.
  bool has_right(u32 bit) const;
  // From the user record, with the directory-changed mark (top bit of the first byte) cleared.
  const std::string& default_directory() const { return default_directory_; }
  // The FB_GET_SERVER_INFO reply of the last logon (all zero when it failed or before a logon).
  std::span<const u8> server_info() const { return server_info_; }
  std::string server_data_path() const;
  std::string directory_path() const;

  // The status bar's user field text: "~%d\t%s".
  std::string status_user_text() const;

 private:
  bool logon_dialog_rounds();
  std::string initial_logon_name();
  void clear_user();

  Link& link_;
  platform::SettingsStore& settings_;
  LogonUi& ui_;
  ServerChooser chooser_;
  SessionEnvironment env_;

  bool logged_on_ = false;
  std::string user_name_;
  u32 rights_ = 0;
  std::string default_directory_;
  LogonOutcome last_outcome_ = LogonOutcome::Refused;
  u32 last_status_ = 0;
  std::array<u8, fb_size(FB_GET_SERVER_INFO)> server_info_{};
};

// --- Change Password ---

enum class PasswordChangeOutcome {
  Changed,       // SYS_PUT_USER accepted; the dialog closes
  WrongOld,      // 583 shown; the dialog stays
  Mismatch,      // 565 shown; the dialog stays
  NotOpened,     // the user record could not be read at opening; nothing is written
  Failed,        // a request failed or the server refused the write; see status()
};

// The core of the Change Password dialog. The old password is checked by the server (SYS_LOGON with
// the user's name and the old password), not against the record.
class PasswordChange {
 public:
  explicit PasswordChange(Session& session);
  ~PasswordChange();  // wipes the record
  // Dialog opening: SYS_GET_USER for the session's user. False when that failed.
  bool open();
  PasswordChangeOutcome submit(std::string_view old_password, std::string_view new_password,
                               std::string_view retyped);
  // Status of the last request that failed (0 when none).
  u32 status() const { return status_; }

 private:
  Session& session_;
  std::array<u8, sys_size(SYS_GET_USER)> record_{};
  bool opened_ = false;
  u32 status_ = 0;
};

// --- Automatic logoff ---

// The logoff countdown, counted by the main window's 15-second timer while logged on: four ticks a
// minute of "Logoff Interval". Mouse movement restarts it; keys and commands do not.
class AutomaticLogoff {
 public:
  // enabled: the "Logoff" setting; interval_minutes: "Logoff Interval" (1 to 60; 0 counts as 1).
  // Restarts the countdown.
  void configure(bool enabled, u32 interval_minutes);
  void restart();
  void mouse_moved() { restart(); }
  // One timer tick. True exactly once, on the tick that reaches zero: post Logoff then; the
  // countdown stays idle until restart().
  bool tick();
  u32 remaining() const { return remaining_; }
  bool enabled() const { return enabled_; }

 private:
  bool enabled_ = false;
  u32 interval_ = 15;
  u32 remaining_ = 60;
  bool fired_ = false;
};

// A server path's folder: the text up to and including its last "\\", "/" or ":" (empty when it has
// none). The server's files are named by appending a file name to it.
std::string server_path_folder(std::string_view path);

// Overwrites text before it is released (passwords).
void wipe(std::string& text);
void wipe(std::span<u8> bytes);

}  // namespace brivon::link
