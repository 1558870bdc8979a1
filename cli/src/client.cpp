#include "client.h"

#include <array>
#include <chrono>
#include <istream>
#include <ostream>

#include "brivon/base/text.h"
#include "brivon/link/string_table.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"

namespace brivon::cli {

namespace {

constexpr size_t kMaxSecretLine = 255;
constexpr std::chrono::seconds kWaitGrace{2};

enum class LineRead { Line, End, Nul, TooLong };

// One line of standard input. A NUL or a line longer than a secret may be is refused whole:
// a cut would log on, or set a password, with another text than the one given.
LineRead read_line(std::istream& in, Secret& secret) {
  secret.text.clear();
  bool any = false, nul = false, too_long = false;
  for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
    any = true;
    if (c == '\n') break;
    if (c == '\0') nul = true;
    if (secret.text.size() < kMaxSecretLine)
      secret.text.push_back(char(c));
    else
      too_long = true;
  }
  if (!secret.text.empty() && secret.text.back() == '\r') secret.text.pop_back();
  if (!any) return LineRead::End;
  if (nul) return LineRead::Nul;
  return too_long ? LineRead::TooLong : LineRead::Line;
}

using link::is_pipe_failure;

// A failed logon as the command reports it: the exit code, and the object and cause of its line.
struct Failed {
  Exit exit;
  std::string object;
  std::string cause;
};

}  // namespace

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : text) {
    const u8 b = u8(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

void report(std::ostream& err, std::string_view object, std::string_view cause) {
  // Control characters from arguments or the server never reach the terminal as they are.
  err << "brivon: " << escaped(object) << ": " << escaped(cause) << '\n';
}

std::string status_text(std::string_view request, u32 status) {
  std::string s = std::string(request) + " failed with status " + std::to_string(status);
  if (is_pipe_failure(status)) s += " (the connection to the server broke off)";
  return s;
}

std::string timed_out_text(std::string_view request) {
  return "the server did not answer " + std::string(request) + " in time";
}

std::string error_text(const Error& e) {
  std::string s = e.text();
  if (e.code > 0) {
    s += " (status " + std::to_string(e.code);
    if (is_pipe_failure(u32(e.code))) s += ", the connection to the server broke off";
    s += ")";
  }
  return s;
}

Exit report_skipped(std::ostream& err, std::string_view server, size_t skipped, std::string_view what) {
  if (skipped == 0) return Exit::Ok;
  report(err, server,
         std::to_string(skipped) + " " + std::string(what) + " left out: the server refused to read them");
  return Exit::Failure;
}

// --- MessageLog ---

MessageLog::MessageLog() : previous_(link::message_service()) { link::set_message_service(this); }
MessageLog::~MessageLog() { link::set_message_service(previous_); }

link::Answer MessageLog::show(const link::MessageRequest& request) {
  shown_.push_back(request);
  // Nothing is asked of a user here: a question is declined.
  switch (request.buttons) {
    case link::Buttons::YesNo:
    case link::Buttons::YesNoDefaultNo:
    case link::Buttons::YesNoCancel: return link::Answer::No;
    case link::Buttons::OkCancel:
    case link::Buttons::RetryCancel: return link::Answer::Cancel;
    case link::Buttons::Ok: return link::Answer::Ok;
  }
  return link::Answer::Ok;
}

// --- Secrets ---

Secret::Secret() { text.reserve(kMaxSecretLine + 1); }
Secret::~Secret() { link::wipe(text); }

bool read_secrets(const Options& o, std::istream& in, Terminal& terminal, std::initializer_list<Prompted> wanted,
                  std::ostream& err) {
  for (const Prompted& p : wanted) {
    if (o.password_stdin) {
      switch (read_line(in, *p.into)) {
        case LineRead::Line: continue;
        case LineRead::End: report(err, "password", "nothing to read on standard input"); break;
        case LineRead::Nul: report(err, "password", "a password read from standard input holds a NUL character"); break;
        case LineRead::TooLong:
          report(err, "password", "a line of standard input is longer than " + std::to_string(kMaxSecretLine) +
                                      " bytes");
          break;
      }
      return false;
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

// --- Client ---

namespace {

// The transport as the settings and --timeout make it. brivon wait's --timeout also ends the whole
// command, whatever the server does: its own check stops a healthy wait at the timeout, and the
// grace lets the poll in flight then finish, so that a job still pending is not reported as an
// unanswered request. A test clock counts in its own time, so it has no such end.
platform::SocketTransportOptions transport_options(const Context& context, const Options& o) {
  platform::SocketTransportOptions base;
  if (!context.server_uids.empty()) base.trusted_uids = context.server_uids;
  platform::SocketTransportOptions options = platform::transport_options_from(*context.settings, std::move(base));
  // check_names() reports a malformed value.
  const auto seconds = o.timeout ? parse_decimal(*o.timeout, platform::kMaxReplyTimeoutSeconds) : std::nullopt;
  if (!seconds) return options;
  options.reply_timeout = std::chrono::seconds(*seconds);
  if (o.command == Command::Wait && *seconds > 0 && !context.clock_ms)
    options.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds) + kWaitGrace;
  return options;
}

// Every way a logon can fail, once: its exit code and its line.
Failed failed_logon(const link::LinkError& e, const std::string& server) {
  using link::LinkFailure;
  const auto text = [](int id) { return std::string(link::string_table().text(id)); };
  const std::string who = e.detail.empty() ? std::string("logon") : e.detail;
  switch (e.kind) {
    case LinkFailure::NoServer: return {Exit::Unreachable, server, text(link::kStrServerNotFound)};
    case LinkFailure::Unreachable:
      if (e.status == link::kUnreachableNoPermission)
        return {Exit::Unreachable, server, "this account may not open the server's pipe " + e.detail + " (permission denied)"};
      return {Exit::Unreachable, server,
              text(link::kStrServerNotFound) + (e.cause.empty() ? std::string() : " (" + e.cause + ")")};
    case LinkFailure::TimedOut: return {Exit::Unreachable, server, timed_out_text(e.detail)};
    case LinkFailure::Refused: return {Exit::Refused, who, text(link::kStrBadLogon)};
    case LinkFailure::Disabled: return {Exit::Refused, who, text(link::kStrAccountDisabled)};
    case LinkFailure::NoSession:
      return {Exit::Failure, server, "the server did not open a session: " + status_text(e.detail, e.status)};
    case LinkFailure::Broken:
    case LinkFailure::ServerStatus: return {Exit::Failure, server, status_text(e.detail, e.status)};
    case LinkFailure::Invalid:
    case LinkFailure::LocalFile:
    case LinkFailure::Cancelled: break;
  }
  return {Exit::Failure, server, "the logon did not complete"};
}

}  // namespace

Client::Client(const Context& context, const Options& options)
    : own_transport_(context.transport
                         ? nullptr
                         : platform::make_socket_transport(context.pipe_root, transport_options(context, options))),
      link_(context.transport ? *context.transport : *own_transport_), timeout_(options.timeout),
      timed_out_(context.timed_out) {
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

Client::~Client() {
  if (timed_out_ != nullptr && timed_out_->request.empty() && !link_.timed_out_request().empty())
    *timed_out_ = TimedOutRequest{server_, link_.timed_out_request()};
  link_.disconnect();
}

bool Client::check_names(std::ostream& err) const {
  if (!platform::check_server_name(server_)) {
    report(err, server_, "not a valid server name");
    return false;
  }
  if (user_ && (user_->empty() || utf8_prefix(*user_, link::kMaxUserName).size() != user_->size())) {
    report(err, *user_, "a user name has 1 to 15 characters");
    return false;
  }
  if (timeout_ && !parse_decimal(*timeout_, platform::kMaxReplyTimeoutSeconds)) {
    report(err, *timeout_, "--timeout takes whole seconds, 0 to 86400");
    return false;
  }
  return true;
}

Exit Client::logon(const std::string& password, std::ostream& err) {
  (void)link_.set_server_name(server_);
  link::LogonPrompts prompts;
  prompts.ask_credentials = [&](std::string_view initial_name) {
    return std::optional<link::LogonEntry>(link::LogonEntry{user_ ? *user_ : std::string(initial_name), password});
  };
  session_ = std::make_unique<link::Session>(link_, settings_, std::move(prompts));
  // One try: a refused password is not asked for again.
  const link::LinkStatus r = session_->logon_procedure(1);
  if (r) return Exit::Ok;
  const Failed f = failed_logon(r.error(), server_);
  report(err, f.object, f.cause);
  return f.exit;
}

Exit log_on(Client& client, const Context& context, const Options& o, std::istream& in, std::ostream& err) {
  if (!client.check_names(err)) return Exit::Usage;
  Secret password;
  if (!read_secrets(o, in, *context.terminal, {{"Password: ", &password}}, err)) return Exit::Usage;
  return client.logon(password.text, err);
}

// Why the server could not store exactly this new password, if it could not. The wire field holds
// 15 Windows-1252 characters; a cut or a "?" would set another password than the one typed.
std::optional<std::string> new_password_problem(const std::string& fresh) {
  if (fresh.empty()) return "the new password is empty";
  const std::string wire = utf8_to_cp1252(fresh);
  if (cp1252_to_utf8(wire) != fresh || wire.find('\0') != std::string::npos)
    return "the new password holds a character the server cannot store (it takes Windows-1252 characters)";
  if (wire.size() > link::kMaxPassword)
    return "the new password is longer than " + std::to_string(link::kMaxPassword) + " characters";
  return std::nullopt;
}

}  // namespace brivon::cli
