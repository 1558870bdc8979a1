#include "brivon/link/session.h"

#include <pwd.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/records/link.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/records/link.h"

namespace brivon::link {
namespace {

using platform::kClientSettingsKey;

// Room the stored values are read with (the terminator counts).
constexpr size_t kPreferredServerRead = 24;
constexpr size_t kLoginRead = 80;

std::string default_os_user_name() {
  std::vector<char> buffer(4096);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    return found->pw_name;
  return {};
}

// The first bytes of a stored text, as a fixed-size read would deliver them.
std::string bounded(std::string text, size_t room) {
  if (text.size() >= room) text.resize(room - 1);
  return text;
}

}  // namespace

void wipe(std::span<u8> bytes) {
  if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
}

void wipe(std::string& text) {
  if (!text.empty()) ::explicit_bzero(text.data(), text.size());
  text.clear();
}

std::string server_path_folder(std::string_view path) {
  const size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

Session::Session(Link& link, platform::SettingsStore& settings, LogonPrompts prompts, SessionEnvironment env)
    : link_(link), settings_(settings), prompts_(std::move(prompts)), env_(std::move(env)) {
  if (!env_.computer_name) env_.computer_name = [] { return platform::local_host_name(); };
  if (!env_.os_user_name) env_.os_user_name = default_os_user_name;
  link_.set_logon_required(true);
}

Session::~Session() { wipe(server_info_); }

void Session::tell(const LinkError& e) const {
  if (prompts_.step_failed) prompts_.step_failed(e);
}

bool Session::is_administrator() const { return (rights_ & kRightAdministrator) != 0; }

bool Session::has_right(u32 bit) const { return (rights_ & bit) != 0 || is_administrator(); }

std::string Session::server_data_path() const {
  return get_text(server_info_, ServerInfoRec::data_path.at, ServerInfoRec::data_path.width);
}

std::string Session::directory_path() const {
  return get_text(server_info_, ServerInfoRec::directory_path.at, ServerInfoRec::directory_path.width);
}

std::string Session::status_user_text(int bitmap) const {
  return "~" + std::to_string(bitmap) + "\t" + user_name_;
}

bool Session::choose_server() {
  if (!prompts_.choose_server) return false;
  const std::string& held = link_.server_name();
  const ServerChoice choice = prompts_.choose_server(held == "." ? std::string_view() : std::string_view(held));
  if (choice.result == kChooserCancelled) return false;

  std::string_view name = choice.name;
  for (int i = 0; i < 2 && !name.empty() && name.front() == '\\'; ++i) name.remove_prefix(1);
  if (name.empty()) return false;
  std::string server = equals_ignore_case(name, env_.computer_name()) ? std::string(".") : std::string(name);
  if (!link_.set_server_name(server)) return false;
  if (choice.result == kChooserChosenSaved) {
    // The choice holds for this run even when it cannot be stored.
    (void)settings_.set(kClientSettingsKey, kPreferredServerValue, server);
  }
  return true;
}

LinkStatus Session::connect() {
  if (link_.server_name().empty()) {
    auto stored = settings_.get_text(kClientSettingsKey, kPreferredServerValue);
    // A stored name that is not a valid server name counts as none: it is never cut or mended.
    const bool taken = stored && !stored->empty() && stored->size() < kPreferredServerRead &&
                       link_.set_server_name(*stored).ok();
    if (!taken) {
      // A name chosen here is tried on the next connect, not this one.
      if (prompts_.ask_choose_server && prompts_.ask_choose_server()) (void)choose_server();
      return LinkError{LinkFailure::NoServer, 0, {}};
    }
  }
  return link_.connect();
}

std::string Session::initial_logon_name() {
  std::string name;
  if (auto stored = settings_.get_text(kClientSettingsKey, kLoginValue)) name = bounded(*stored, kLoginRead);
  if (name.empty()) name = env_.os_user_name();
  return utf8_prefix(name, kMaxUserName);
}

LinkStatus Session::logon(std::string_view typed_name, std::string_view typed_password) {
  const std::string name = utf8_prefix(typed_name, kMaxUserName);
  // Stored before the server has checked it, so a refused name is offered again next time.
  (void)settings_.set(kClientSettingsKey, kLoginValue, name);

  std::array<u8, sys_size(SYS_LOGON)> request{};
  put_text(request, LogonRec::user.at, LogonRec::user.width, name);
  std::string password = utf8_prefix(typed_password, kMaxPassword);
  put_text(request, LogonRec::password.at, LogonRec::password.width, password);
  wipe(password);
  const u32 status = link_.sys_request(request, SYS_LOGON);
  const u32 user_id = get(request, LogonRec::user_id);
  const u32 rights = get(request, LogonRec::rights);
  wipe(request);
  if (is_pipe_failure(status)) return link_.outcome(status, "SYS_LOGON");
  if (status == kStatusAccountDisabled) return LinkError{LinkFailure::Disabled, status, name};
  if (status != 0) return LinkError{LinkFailure::Refused, status, name};

  link_.set_user_id(user_id);
  link_.set_logged_on(true);
  logged_on_ = true;
  rights_ = rights;
  user_name_ = name;
  default_directory_.clear();

  std::array<u8, sys_size(SYS_GET_USER)> user{};
  put(user, UserRec::user_id, user_id);
  // Without the record the typed name stays: an empty user name would match every user's private
  // phone directories.
  const u32 user_status = link_.sys_request(user, SYS_GET_USER);
  if (is_pipe_failure(user_status)) {
    // The logon holds no longer than the connection that made it.
    wipe(user);
    end_session();
    return LinkError{LinkFailure::Broken, user_status, "SYS_GET_USER"};
  }
  if (user_status == 0) {
    std::string record_name = get_text(user, UserRec::user.at, UserRec::user.width);
    if (!record_name.empty()) user_name_ = std::move(record_name);
    user[UserRec::default_directory.at] &= 0x7F;  // the directory-changed mark
    default_directory_ = get_text(user, UserRec::default_directory.at, UserRec::default_directory.width);
  }
  wipe(user);
  return {};
}

LinkStatus Session::logon_rounds(int tries) {
  LinkStatus last = LinkError{LinkFailure::Cancelled, 0, {}};
  for (int attempt = 0; attempt < tries; ++attempt) {
    std::optional<LogonEntry> entry;
    if (prompts_.ask_credentials) entry = prompts_.ask_credentials(initial_logon_name());
    if (!entry) return LinkError{LinkFailure::Cancelled, 0, {}};
    last = logon(entry->name, entry->password);
    wipe(entry->password);
    if (last) return last;
    tell(last.error());
    // The connection is gone: every further try would fail the same way.
    if (last.error().kind == LinkFailure::Broken || last.error().kind == LinkFailure::TimedOut) return last;
  }
  return last;
}

LinkStatus Session::logon_procedure(int tries) {
  for (;;) {
    LinkStatus connected = connect();
    if (connected) break;
    tell(connected.error());
    if (!choose_server()) return connected;
  }
  if (LinkStatus logged = logon_rounds(tries); !logged) return logged;

  std::array<u8, fb_size(FB_GET_SERVER_INFO)> info{};
  // A failed request leaves no half-read paths behind.
  server_info_status_ = link_.fax_request(info, FB_GET_SERVER_INFO);
  if (server_info_status_ == 0)
    server_info_ = info;
  else
    server_info_.fill(0);
  if (is_pipe_failure(server_info_status_)) {
    end_session();
    return LinkError{LinkFailure::Broken, server_info_status_, "FB_GET_SERVER_INFO"};
  }
  return {};
}

void Session::clear_user() {
  logged_on_ = false;
  link_.set_logged_on(false);
  user_name_.clear();
}

void Session::end_session() {
  clear_user();
  link_.disconnect();
  // Commands look enabled while logged off; the link refuses their requests until the next logon.
  rights_ |= kRightAdministrator;
}

LinkStatus Session::logoff() {
  end_session();
  return logon_procedure();
}

// --- Change Password ---

namespace {

// SYS_LOGON with the old password on a system connection of its own, closed again on every path: a
// failed logon ends the logon of the connection it was sent on, and the session's must survive it.
u32 check_password_apart(const Link& session_link, std::string_view user, std::string_view password) {
  platform::Transport* transport = session_link.transport();
  if (transport == nullptr || session_link.server_name().empty()) return kSysWriteFailure;
  auto channel = transport->open(platform::system_pipe_path(session_link.server_name()));
  if (!channel) return kSysWriteFailure;
  u32 status = kSysWriteFailure;
  {
    Link check_link(channel->get(), nullptr, 0);
    std::array<u8, sys_size(SYS_LOGON)> check{};
    put_text(check, LogonRec::user.at, LogonRec::user.width, user);
    put_text(check, LogonRec::password.at, LogonRec::password.width, password);
    status = check_link.sys_request(check, SYS_LOGON);
    wipe(check);
  }
  (*channel)->close();
  return status;
}

}  // namespace

PasswordChange::PasswordChange(Session& session) : session_(session) {}

PasswordChange::~PasswordChange() { wipe(record_); }

bool PasswordChange::open() {
  record_.fill(0);
  put(record_, UserRec::user_id, session_.user_id());
  const u32 status = session_.link().sys_request(record_, SYS_GET_USER);
  opened_ = status == 0;
  status_ = status;
  return opened_;
}

PasswordChangeOutcome PasswordChange::submit(std::string_view old_password, std::string_view new_password,
                                             std::string_view retyped) {
  // The record is written back whole; one that was never read would overwrite the account.
  if (!opened_) return PasswordChangeOutcome::NotOpened;
  status_ = 0;

  // The server checks the old password. A longer text than the field holds cannot be it.
  bool old_ok = false;
  if (utf8_prefix(old_password, kMaxPassword).size() == old_password.size()) {
    const u32 status = check_password_apart(session_.link(), session_.user_name(), old_password);
    if (is_pipe_failure(status)) {
      status_ = status;
      return PasswordChangeOutcome::Failed;
    }
    old_ok = status == 0;
  }
  if (!old_ok) return PasswordChangeOutcome::WrongOld;

  std::string fresh = utf8_prefix(new_password, kMaxPassword);
  std::string again = utf8_prefix(retyped, kMaxPassword);
  put_text(record_, UserRec::password.at, UserRec::password.width, fresh);
  // Server passwords are case-sensitive: "Secret" retyped as "secret" is not the same password.
  const bool same = fresh == again;
  wipe(fresh);
  wipe(again);
  if (!same) return PasswordChangeOutcome::Mismatch;

  put_u32le(record_, sys_header::kStatus, 0);
  const u32 status = session_.link().sys_request(record_, SYS_PUT_USER);
  if (status != 0) {
    status_ = status;
    return PasswordChangeOutcome::Failed;
  }
  return PasswordChangeOutcome::Changed;
}

// --- Automatic logoff ---

void AutomaticLogoff::configure(bool enabled, u32 interval_minutes) {
  enabled_ = enabled;
  interval_ = std::clamp<u32>(interval_minutes, 1, 60);
  restart();
}

void AutomaticLogoff::restart() {
  remaining_ = 4 * interval_;
  fired_ = false;
}

bool AutomaticLogoff::tick() {
  if (!enabled_ || fired_) return false;
  if (remaining_ > 0) --remaining_;
  if (remaining_ != 0) return false;
  fired_ = true;
  return true;
}

}  // namespace brivon::link
