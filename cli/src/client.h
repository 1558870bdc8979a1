// What every command of brivon shares: the one error line, the logged-on session of a command,
// passwords read for it.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/cli/cli.h"
#include "brivon/link/link.h"
#include "brivon/link/session.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/settings.h"
#include "options.h"

namespace brivon::cli {

inline int code(Exit e) { return static_cast<int>(e); }

// Text with its control characters written as C escapes (\\n, \\t, \\r, \\xHH).
std::string escaped(std::string_view text);
// The one error line: "brivon: OBJECT: CAUSE", control characters escaped.
void report(std::ostream& err, std::string_view object, std::string_view cause);
// "REQUEST failed with status N", with a note when the link broke off.
std::string status_text(std::string_view request, u32 status);
// An error of the event or directory libraries as a cause: its text, and the server's status
// when it has one.
std::string error_text(const Error& e);

// A listing without the entries the server refused is not the whole result: says how many were
// left out and gives the exit code (Ok when none).
Exit report_skipped(std::ostream& err, std::string_view server, size_t skipped, std::string_view what);

// Takes the message boxes the scheduling library asks for, so that nothing is shown and every
// question is declined. Installed for its lifetime.
class MessageLog final : public link::MessageService {
 public:
  MessageLog();
  ~MessageLog() override;
  MessageLog(const MessageLog&) = delete;
  MessageLog& operator=(const MessageLog&) = delete;

  link::Answer show(const link::MessageRequest& request) override;
  const std::vector<link::MessageRequest>& shown() const { return shown_; }

 private:
  std::vector<link::MessageRequest> shown_;
  link::MessageService* previous_;
};

// Secrets held for one run; overwritten when released.
struct Secret {
  std::string text;
  Secret();
  ~Secret();
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
};

struct Prompted {
  const char* prompt;
  Secret* into;
};

// Fills every secret from standard input (--password-stdin) or from the terminal's prompts.
bool read_secrets(const Options& o, std::istream& in, Terminal& terminal, std::initializer_list<Prompted> wanted,
                  std::ostream& err);

// One logged-on session for a command: resolves the server and user, connects, logs on.
class Client {
 public:
  Client(const Context& context, const Options& options);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Usage problems of the resolved names and of --timeout, before anything is read or sent.
  bool check_names(std::ostream& err) const;
  Exit logon(const std::string& password, std::ostream& err);

  link::Session& session() { return *session_; }
  link::Link& link() { return link_; }
  const std::string& server() const { return server_; }

 private:
  std::unique_ptr<platform::Transport> own_transport_;
  link::Link link_;
  platform::MemorySettingsStore settings_;
  std::string server_;
  std::optional<std::string> user_;
  std::unique_ptr<link::Session> session_;
  std::optional<std::string> timeout_;
  TimedOutRequest* timed_out_;
};

// Why the server could not store exactly this new password, if it could not.
std::optional<std::string> new_password_problem(const std::string& fresh);

// The line of a request the server did not answer in time.
std::string timed_out_text(std::string_view request);

// The usual start of a command that works for the account: names checked, the password read,
// logged on. Exit::Ok, or the failure's exit code after its line went to err.
Exit log_on(Client& client, const Context& context, const Options& o, std::istream& in, std::ostream& err);

}  // namespace brivon::cli
