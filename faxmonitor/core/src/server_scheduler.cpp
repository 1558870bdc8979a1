/*
 * Carries one fax request to a server: it gets the credentials, connects, logs on, and passes the
 * files and recipients to schedule_fax over the open link. A failed connection or log on adds one
 * notice to the report and ends the send, while absent credentials end it without a notice. The
 * link is local to send, so each call starts a session of its own.
 */
#include "brivon/faxmonitor/server_scheduler.h"

#include <array>

#include "brivon/base/text.h"
#include "brivon/link/link.h"
#include "brivon/link/session.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/records/link.h"

namespace brivon::faxmonitor {

namespace {

constexpr u32 kStatusAccountDisabled = 7;

Notice failure(int id) { return {id, std::nullopt, link::Icon::Warning}; }

// The user id and rights of the account, or the notice that ends the log on.
Result<u32, Notice> log_on(link::Link& link, const Credentials& c) {
  using namespace link;
  std::array<u8, sys_size(SYS_LOGON)> logon{};
  put_text(logon, LogonRec::user.at, LogonRec::user.width, c.user_name);
  put_text(logon, LogonRec::password.at, LogonRec::password.width, c.password);
  const u32 status = link.sys_request(logon, SYS_LOGON);
  // The record holds the password, so it is wiped before the status is examined; the returns below
  // then can't leave it behind.
  wipe(logon);
  // Pipe failures share the status value with the server's own answers and must be sorted out
  // before those are interpreted.
  if (is_pipe_failure(status)) return failure(kStrNoSystemPipe);
  if (status == kStatusAccountDisabled) return failure(kStrDisabled);
  if (status != 0) return failure(kStrNotAuthenticated);
  link.set_logged_on(true);

  std::array<u8, sys_size(SYS_FIND_USER)> find{};
  put_text(find, FindUserRec::user.at, FindUserRec::user.width, c.user_name);
  if (link.sys_request(find, SYS_FIND_USER) != 0) return failure(kStrNotAuthenticated);
  const u32 user_id = get(find, FindUserRec::user_id);

  std::array<u8, sys_size(SYS_GET_USER)> user{};
  put(user, UserRec::user_id, user_id);
  const u32 user_status = link.sys_request(user, SYS_GET_USER);
  // The rights are copied out before the wipe clears the record, and the request's status is
  // judged after it, so a failed request leaves no user data either.
  const u32 rights = get(user, UserRec::rights);
  wipe(user);
  if (user_status != 0) return failure(kStrNotAuthenticated);
  if (rights & kRightLogonDisabled) return failure(kStrDisabled);
  // Either right is enough: an administrator without the schedule right may still send.
  if (!(rights & (kRightSchedule | kRightAdministrator))) return failure(kStrAccessDenied);
  link.set_user_id(user_id);
  return user_id;
}

}  // namespace

ServerScheduler::ServerScheduler(platform::Transport& transport,
                                 std::function<std::optional<Credentials>(bool ask)> credentials,
                                 scheduling::Environment env)
    : transport_(transport), credentials_(std::move(credentials)), env_(std::move(env)) {}

Scheduler::Report ServerScheduler::send(const Request& request) {
  Report report;
  auto c = credentials_ ? credentials_(false) : std::nullopt;
  if (!c) return report;
  link::Link link(transport_);
  if (!link.set_server_name(c->server_name.empty() ? "." : c->server_name)) {
    report.notices.push_back(failure(kStrNoSystemPipe));
    return report;
  }
  if (auto connected = link.connect(); !connected) {
    // The faxbios pipe is opened second: a failure naming it is the device manager's.
    const bool faxbios = connected.error().detail.find(platform::kFaxbiosPipeName) != std::string::npos;
    report.notices.push_back(failure(faxbios || connected.error().kind == link::LinkFailure::NoSession
                                         ? kStrNoFaxbiosPipe
                                         : kStrNoSystemPipe));
    return report;
  }
  // An empty password is asked for only once the connection stands, so the user isn't prompted for
  // a server that can't be reached.
  if (c->password.empty()) {
    c = credentials_(true);
    if (!c) {
      link.disconnect();
      return report;
    }
  }
  auto user_id = log_on(link, *c);
  link::wipe(c->password);
  if (!user_id) {
    report.notices.push_back(user_id.error());
    link.disconnect();
    return report;
  }
  scheduling::ScheduleCall call;
  // Both channels belong to the link, which therefore has to stay connected until schedule_fax
  // returns.
  call.faxbios = link.faxbios_channel();
  call.system = link.system_channel();
  call.user_id = *user_id;
  call.files = request.files;
  call.recipients = request.recipients;
  call.options = request.options;
  call.mode = scheduling::kModeMonitor;
  call.env = env_;
  const auto scheduled = scheduling::schedule_fax(call);
  // A failed schedule shows only as scheduled being false; no notice is added for it here.
  report.scheduled = static_cast<bool>(scheduled);
  if (scheduled) report.job_id = scheduled->job_id;
  link.disconnect();
  return report;
}

}  // namespace brivon::faxmonitor
