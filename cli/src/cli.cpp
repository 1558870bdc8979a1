#include "brivon/cli/cli.h"

#include <algorithm>
#include <cstdlib>
#include <istream>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/link/link.h"
#include "brivon/link/message_service.h"
#include "brivon/link/records.h"
#include "brivon/link/session.h"
#include "brivon/link/string_table.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "options.h"
#include "server_list.h"

#ifndef BRIVON_VERSION
#define BRIVON_VERSION "0"
#endif

namespace brivon::cli {

namespace {

constexpr std::string_view kHelp =
    "Usage: brivon [OPTION]... COMMAND\n"
    "The command-line client of the Brivon fax server.\n"
    "\n"
    "Commands:\n"
    "  servers          list the fax servers with pipes under the pipe root\n"
    "  whoami           log on and show the account: user id, names, rights, server paths\n"
    "  passwd           change the account's password (old, new, re-typed)\n"
    "\n"
    "Options:\n"
    "  -s, --server NAME    fax server to use (\".\" is this machine)\n"
    "  -u, --user NAME      user name to log on with\n"
    "      --password-stdin read the password from standard input, one line (passwd: three\n"
    "                       lines, old, new and re-typed); without it the password is asked\n"
    "                       for on the terminal, with echo off\n"
    "  -h, --help           show this text and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Environment:\n"
    "  BRIVON_SERVER     server when --server is not given; then the \"Preferred Server\"\n"
    "                    setting, then \".\"\n"
    "  BRIVON_USER       user when --user is not given; then the \"Login\" setting, then the\n"
    "                    account name of this process's user\n"
    "  BRIVON_PIPE_ROOT  folder the server pipes live under\n"
    "\n"
    "Exit status:\n"
    "   0  success\n"
    "   1  the server refused or broke off a request, or another failure\n"
    "   2  usage error, or no way to read the password\n"
    "  69  the fax server could not be reached\n"
    "  77  logon refused, account disabled, or the account lacks the right\n";

constexpr std::string_view kTryHelp = "Try 'brivon --help' for more information.\n";
constexpr size_t kMaxSecretLine = 255;

int code(Exit e) { return static_cast<int>(e); }

void report(std::ostream& err, std::string_view object, std::string_view cause) {
  err << "brivon: " << object << ": " << cause << '\n';
}

// Collects the message boxes the link and the session ask for; a command-line program shows
// them as its one error line. Installed for the length of one run().
class MessageLog final : public link::MessageService {
 public:
  MessageLog() : previous_(link::message_service()) { link::set_message_service(this); }
  ~MessageLog() override { link::set_message_service(previous_); }
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  link::Answer show(const link::MessageRequest& request) override {
    shown_.push_back(request);
    // Nothing is asked of a user here: a question is declined.
    switch (request.buttons) {
      case link::Buttons::YesNo:
      case link::Buttons::YesNoCancel: return link::Answer::No;
      case link::Buttons::OkCancel:
      case link::Buttons::RetryCancel: return link::Answer::Cancel;
      case link::Buttons::Ok: return link::Answer::Ok;
    }
    return link::Answer::Ok;
  }

  const link::MessageRequest* find(int text_id) const {
    for (const auto& r : shown_) {
      if (r.text_id == text_id) return &r;
    }
    return nullptr;
  }

 private:
  std::vector<link::MessageRequest> shown_;
  link::MessageService* previous_;
};

// The logon dialog without a dialog: the given name (or the one the session offers) and the
// password, once. A second round is a cancel, so a refused logon ends at once.
class OneShotLogonUi final : public link::LogonUi {
 public:
  OneShotLogonUi(const std::optional<std::string>& user, const std::string& password)
      : user_(user), password_(password) {}

  std::optional<link::LogonEntry> run_logon_dialog(std::string_view initial_name) override {
    if (used_) return std::nullopt;
    used_ = true;
    name_ = user_ ? *user_ : std::string(initial_name);
    return link::LogonEntry{name_, password_};
  }
  const std::string& name() const { return name_; }

 private:
  const std::optional<std::string>& user_;
  const std::string& password_;
  std::string name_;
  bool used_ = false;
};

// Secrets held for one run; overwritten when released.
struct Secret {
  std::string text;
  Secret() { text.reserve(kMaxSecretLine + 1); }
  ~Secret() { link::wipe(text); }
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
};

// One line of standard input; false at its end with nothing read.
bool read_line(std::istream& in, Secret& secret) {
  secret.text.clear();
  bool any = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    any = true;
    if (c == '\n') break;
    if (secret.text.size() < kMaxSecretLine) secret.text.push_back(char(c));
  }
  if (!secret.text.empty() && secret.text.back() == '\r') secret.text.pop_back();
  return any;
}

struct Prompted {
  const char* prompt;
  Secret* into;
};

// Fills every secret from standard input (--password-stdin) or from the terminal's prompts.
bool read_secrets(const Options& o, std::istream& in, Terminal& terminal, std::initializer_list<Prompted> wanted,
                  std::ostream& err) {
  for (const Prompted& p : wanted) {
    if (o.password_stdin) {
      if (!read_line(in, *p.into)) {
        report(err, "password", "nothing to read on standard input");
        return false;
      }
      continue;
    }
    if (!terminal.is_terminal()) {
      report(err, "password", "standard input is not a terminal; use --password-stdin");
      return false;
    }
    auto typed = terminal.read_secret(p.prompt);
    if (!typed) {
      report(err, "password", "nothing typed");
      return false;
    }
    p.into->text = std::move(*typed);
    link::wipe(*typed);
  }
  return true;
}

std::string rights_text(u32 rights) {
  std::string out;
  u32 named = 0;
  for (const link::RightName& r : link::kRightNames) {
    named |= r.bit;
    if ((rights & r.bit) == 0) continue;
    if (!out.empty()) out += ", ";
    out += r.text;
  }
  if (const u32 other = rights & ~named; other != 0) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (u32 v = other; v != 0; v >>= 4) hex.insert(hex.begin(), kHex[v & 0xF]);
    if (!out.empty()) out += ", ";
    out += "0x" + hex;
  }
  return out.empty() ? std::string("(none)") : out;
}

std::string status_text(std::string_view request, u32 status) {
  std::string s = std::string(request) + " failed with status " + std::to_string(status);
  if (status == link::kSysWriteFailure || status == link::kSysReadFailure || status == link::kFbPipeFailure)
    s += " (the connection to the server broke off)";
  return s;
}

// One logged-on session for a command: resolves the server and user, connects, logs on.
class Client {
 public:
  Client(const Context& context, const Options& options)
      : transport_(platform::make_socket_transport(context.pipe_root)), link_(*transport_) {
    // The session stores what a logon typed; the user's own settings stay as they are.
    for (std::string_view name : {link::kPreferredServerValue, link::kLoginValue}) {
      if (auto v = context.settings->get_text(platform::kClientSettingsKey, name))
        (void)settings_.set(platform::kClientSettingsKey, name, *v);
    }
    if (options.server) {
      server_ = *options.server;
    } else if (auto env = context.getenv("BRIVON_SERVER"); env && !env->empty()) {
      server_ = *env;
    } else if (auto stored = context.settings->get_text(platform::kClientSettingsKey, link::kPreferredServerValue);
               stored && !stored->empty()) {
      server_ = *stored;
    } else {
      server_ = ".";
    }
    if (options.user) {
      user_ = *options.user;
    } else if (auto env = context.getenv("BRIVON_USER"); env && !env->empty()) {
      user_ = *env;
    }
  }
  ~Client() { link_.disconnect(); }

  // Usage problems of the resolved names, before anything is read or sent.
  bool check_names(std::ostream& err) const {
    if (!platform::check_server_name(server_)) {
      report(err, server_, "not a valid server name");
      return false;
    }
    if (user_ && (user_->empty() || utf8_prefix(*user_, link::kMaxUserName).size() != user_->size())) {
      report(err, *user_, "a user name has 1 to 15 characters");
      return false;
    }
    return true;
  }

  Exit logon(const std::string& password, std::ostream& err) {
    (void)link_.set_server_name(server_);
    OneShotLogonUi ui(user_, password);
    MessageLog messages;
    session_ = std::make_unique<link::Session>(link_, settings_, ui, nullptr);
    if (session_->logon_procedure()) return Exit::Ok;

    if (session_->last_logon_outcome() == link::LogonOutcome::Failed) {
      report(err, server_, status_text("SYS_LOGON", session_->last_logon_status()));
      return Exit::Failure;
    }

    if (const auto* m = messages.find(link::kStrServerNotFound)) {
      report(err, server_, m->text);
      return Exit::Unreachable;
    }
    const std::string who = ui.name().empty() ? std::string("logon") : ui.name();
    for (int id : {link::kStrAccountDisabled, link::kStrBadLogon}) {
      if (const auto* m = messages.find(id)) {
        report(err, who, m->text);
        return Exit::Refused;
      }
    }
    report(err, server_, "the server did not open a session");
    return Exit::Failure;
  }

  link::Session& session() { return *session_; }
  link::Link& link() { return link_; }
  const std::string& server() const { return server_; }

 private:
  std::unique_ptr<platform::Transport> transport_;
  link::Link link_;
  platform::MemorySettingsStore settings_;
  std::string server_;
  std::optional<std::string> user_;
  std::unique_ptr<link::Session> session_;
};

int whoami(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  if (!client.check_names(err)) return code(Exit::Usage);
  Secret password;
  if (!read_secrets(o, in, *context.terminal, {{"Password: ", &password}}, err)) return code(Exit::Usage);
  if (const Exit e = client.logon(password.text, err); e != Exit::Ok) return code(e);
  link::wipe(password.text);

  link::Session& s = client.session();
  std::array<u8, link::sys_size(link::SYS_GET_USER)> user{};
  link::put(user, link::UserRec::user_id, s.user_id());
  const u32 status = client.link().sys_request(user, link::SYS_GET_USER);
  if (status != 0) {
    link::wipe(user);
    report(err, client.server(), status_text("SYS_GET_USER", status));
    return code(Exit::Failure);
  }
  const std::string full_name = get_text(user, link::UserRec::full_name.at, link::UserRec::full_name.width);
  link::wipe(user);

  out << "user id: " << s.user_id() << '\n'
      << "user name: " << s.user_name() << '\n'
      << "full name: " << full_name << '\n'
      << "rights: " << rights_text(s.rights()) << '\n'
      << "data path: " << s.server_data_path() << '\n'
      << "directory path: " << s.directory_path() << '\n';
  return code(Exit::Ok);
}

int passwd(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  if (!client.check_names(err)) return code(Exit::Usage);
  Secret old_password, new_password, retyped;
  if (!read_secrets(o, in, *context.terminal,
                    {{"Old password: ", &old_password}, {"New password: ", &new_password},
                     {"Re-type password: ", &retyped}},
                    err))
    return code(Exit::Usage);
  // The old password is the one the logon checks.
  if (const Exit e = client.logon(old_password.text, err); e != Exit::Ok) return code(e);

  link::Session& s = client.session();
  if (!s.has_right(link::kRightChangePassword)) {
    report(err, s.user_name(), "the account may not change its password");
    return code(Exit::Refused);
  }
  MessageLog messages;
  link::PasswordChange change(s);
  if (!change.open()) {
    report(err, client.server(), status_text("SYS_GET_USER", change.status()));
    return code(Exit::Failure);
  }
  switch (change.submit(old_password.text, new_password.text, retyped.text)) {
    case link::PasswordChangeOutcome::Changed:
      out << "password changed for " << s.user_name() << '\n';
      return code(Exit::Ok);
    case link::PasswordChangeOutcome::WrongOld:
      report(err, s.user_name(), link::string_table().text(link::kStrWrongOldPassword));
      return code(Exit::Refused);
    case link::PasswordChangeOutcome::Mismatch:
      report(err, s.user_name(), link::string_table().text(link::kStrPasswordMismatch));
      return code(Exit::Failure);
    case link::PasswordChangeOutcome::NotOpened:
    case link::PasswordChangeOutcome::Failed:
      break;
  }
  report(err, client.server(), status_text("SYS_PUT_USER", change.status()));
  return code(Exit::Failure);
}

int servers(const Context& context, std::ostream& out) {
  for (const std::string& name : list_servers(context.pipe_root)) out << name << '\n';
  return code(Exit::Ok);
}

}  // namespace

int run(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in) {
  return run(args, out, err, in, Context{});
}

int run(std::span<char* const> args, std::ostream& out, std::ostream& err, std::istream& in, const Context& given) {
  auto parsed = parse_options(args);
  if (!parsed) {
    report(err, parsed.error().detail, parsed.error().message);
    err << kTryHelp;
    return code(Exit::Usage);
  }
  const Options& o = *parsed;
  if (o.help) {
    out << kHelp;
    return code(Exit::Ok);
  }
  if (o.version) {
    out << "brivon " << BRIVON_VERSION << '\n';
    return code(Exit::Ok);
  }
  if (o.command == Command::None) {
    err << "brivon: no command given\n" << kTryHelp;
    return code(Exit::Usage);
  }

  Context context = given;
  if (!context.getenv) {
    context.getenv = [](const char* name) -> std::optional<std::string> {
      const char* v = std::getenv(name);
      return v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    };
  }
  if (context.terminal == nullptr) context.terminal = &standard_terminal();
  if (context.pipe_root.empty()) context.pipe_root = platform::pipe_root();
  std::unique_ptr<platform::FileSettingsStore> file_settings;
  if (context.settings == nullptr) {
    // A damaged settings file reads as empty: the defaults apply.
    file_settings = std::make_unique<platform::FileSettingsStore>();
    context.settings = file_settings.get();
  }

  switch (o.command) {
    case Command::Servers: return servers(context, out);
    case Command::Whoami: return whoami(context, o, out, err, in);
    case Command::Passwd: return passwd(context, o, out, err, in);
    case Command::None: break;
  }
  return code(Exit::Usage);
}

}  // namespace brivon::cli
