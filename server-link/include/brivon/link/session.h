// Server choice, logon and the session of the logged-on user, without any GUI. The procedure asks
// its questions through LogonPrompts and returns what happened; the caller shows it (the desktop
// client's message boxes, the CLI's exit codes) and does its own window work.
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

// --- What the logon procedure asks ---

struct LogonEntry {
  std::string name;
  std::string password;
};

// The questions of the logon procedure. An empty function has no one to ask: no credentials
// (Cancelled), no server choice (cancelled), No to question 522.
struct LogonPrompts {
  // The logon dialog ("Brivon Logon") with the name preset: the entry on Ok, nullopt on Cancel.
  std::function<std::optional<LogonEntry>(std::string_view initial_name)> ask_credentials;
  // The server selection dialog.
  ServerChooser choose_server;
  // Question 522: no preferred server is stored; choose one now? True for Yes.
  std::function<bool()> ask_choose_server;
  // Told of every failed step as it happens, before the procedure goes on or ends: each failed
  // connect, each refused or broken logon attempt.
  std::function<void(const LinkError&)> step_failed;
};

// What the platform tells about this machine and its user. Empty functions take the defaults: the
// host name, and the account name of this process's user.
struct SessionEnvironment {
  std::function<std::string()> computer_name;
  std::function<std::string()> os_user_name;
};

// --- Session ---

class Session {
 public:
  // The session turns the link's logon gate on. link and settings must outlive it.
  Session(Link& link, platform::SettingsStore& settings, LogonPrompts prompts, SessionEnvironment env = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Link& link() { return link_; }

  // ChooseServer: runs the chooser; false when cancelled (held name unchanged). A name equal to
  // this computer's name (ignoring case) becomes "."; result 1 stores it as "Preferred Server".
  // The open connection is not touched. A chosen name the link refuses counts as cancelled.
  bool choose_server();
  // Connects the link. Without a held server name, takes "Preferred Server" when one is stored
  // and valid; otherwise asks 522, runs choose_server() on Yes, and fails with NoServer either way.
  LinkStatus connect();

  // LogonProcedure: connects (offering the server choice after each failed connect, until it is
  // cancelled), asks for credentials up to tries times, then fetches the session information.
  // Every failed step goes to step_failed first. Fails with the last step's error (a connect
  // error when the server choice was cancelled, Refused or Disabled after the last try, Broken at
  // once), or Cancelled when the credentials were not given.
  LinkStatus logon_procedure(int tries = 3);
  // One logon attempt with the typed name and password: stores "Login", sends SYS_LOGON and, when
  // accepted, SYS_GET_USER. The password is used for this request only and not kept. Refused,
  // Disabled (status 7) or Broken (the request never got an answer).
  LinkStatus logon(std::string_view name, std::string_view password);
  // Ends the session: forgets the user and disconnects. While logged off the held rights show the
  // administrator bit, but the link refuses every request that is not part of logging on.
  void end_session();
  // Logoff: end_session(), then logon_procedure() again (a failure: the program exits).
  LinkStatus logoff();

  bool logged_on() const { return logged_on_; }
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
  // FB_GET_SERVER_INFO's status at the last logon: not 0 when the paths below are empty for it.
  u32 server_info_status() const { return server_info_status_; }
  std::string server_data_path() const;
  std::string directory_path() const;

  // The status bar's user field text: "~%d\t%s" with the user's bitmap number.
  std::string status_user_text(int bitmap) const;

 private:
  LinkStatus logon_rounds(int tries);
  std::string initial_logon_name();
  void clear_user();
  void tell(const LinkError& e) const;

  Link& link_;
  platform::SettingsStore& settings_;
  LogonPrompts prompts_;
  SessionEnvironment env_;

  bool logged_on_ = false;
  std::string user_name_;
  u32 rights_ = 0;
  std::string default_directory_;
  std::array<u8, fb_size(FB_GET_SERVER_INFO)> server_info_{};
  u32 server_info_status_ = 0;
};

// --- Change Password ---

enum class PasswordChangeOutcome {
  Changed,       // SYS_PUT_USER accepted; the dialog closes
  WrongOld,      // the server refused the old password (583); the dialog stays
  Mismatch,      // the new password and its retyping differ (565); the dialog stays
  NotOpened,     // the user record could not be read at opening; nothing is written
  Failed,        // a request failed or the server refused the write; see status()
};

// The core of the Change Password dialog. The old password is checked by the server (SYS_LOGON with
// the user's name and the old password on a short-lived connection of its own, so that a wrong one
// leaves the session logged on), not against the record. The new password and its retyping must be
// equal byte for byte.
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
