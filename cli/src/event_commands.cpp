// route, forward, resend, reschedule and info: the event operations of the desktop client's
// folders, over the same library code. The rights are the server's to check: a refusal it sends
// is exit 77, naming the right.
#include <ostream>
#include <string>
#include <vector>

#include "brivon/directory/person.h"
#include "brivon/events/codes.h"
#include "brivon/events/event_ops.h"
#include "brivon/link/local_time.h"
#include "brivon/scheduling/event_jobs.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/times.h"
#include "client.h"
#include "commands.h"
#include "recipients.h"
#include "render.h"
#include "send_times.h"

namespace brivon::cli {

namespace {

// The server's status for a request the account has no right to, or on another user's event.
constexpr u32 kStatusAccessDenied = 5;

// Event and job ids are 16 bits wide and 0 is not accepted. The limit given to parse_decimal is
// what keeps the cast to u16 from cutting digits: "65536" is an error and does not become 0.
std::optional<u16> id_operand(const std::string& text, const char* what, std::ostream& err) {
  const auto v = parse_decimal(text, 0xFFFF);
  if (!v || *v == 0) {
    report(err, text, std::string("not ") + what + " (1 to 65535)");
    return std::nullopt;
  }
  return u16(*v);
}

// The optional DEST operand at `at`; false after the error line when it is not an index.
bool destination_operand(const Options& o, size_t at, std::optional<u16>& destination, std::ostream& err) {
  destination.reset();
  // A missing operand is no error: the function returns true and destination stays empty, which
  // the callers read as no destination given.
  if (o.operands.size() <= at) return true;
  // Unlike an id, 0 is valid here, since destinations are counted from 0; hence no test for it.
  const auto d = parse_decimal(o.operands[at], 0xFFFF);
  if (!d) {
    report(err, o.operands[at], "not a destination index (0 to 65535)");
    return false;
  }
  destination = u16(*d);
  return true;
}

std::string event_name(u16 id) { return "event " + std::to_string(id); }
std::string job_name(u16 id) { return "job " + std::to_string(id); }

// One failed event operation: its line, and its exit code.
int event_failure(std::ostream& err, const std::string& object, const events::EventError& e, const char* right) {
  using events::EventFault;
  // Tested before the fault, because a denied access can come with several faults and has to give
  // Exit::Refused in each case. The right named is the one the caller says the operation needs,
  // not something the server sent.
  if (e.status == kStatusAccessDenied) {
    report(err, object, std::string("the server refused it (right \"") + right + "\", or another user's event): " + e.text());
    return code(Exit::Refused);
  }
  switch (e.fault) {
    case EventFault::NotOpened: report(err, object, "the folder could not be opened: " + e.text()); break;
    case EventFault::Gone: report(err, object, "could not be read; it may have been deleted: " + e.text()); break;
    case EventFault::Broken: report(err, object, "the connection broke off: " + e.text()); break;
    case EventFault::Refused: report(err, object, "the server refused the change: " + e.text()); break;
    // The one cause without the error's text, because the event was read and it is its own state
    // that rules out the operation.
    case EventFault::NotReceived: report(err, object, "was received with errors"); break;
    case EventFault::NoSuchUser: report(err, object, "the account could not be read: " + e.text()); break;
  }
  return code(Exit::Failure);
}

// The server status a scheduling error names ("status 0x5"), 0 for none.
u32 scheduling_status(const Error& e) {
  // Includes the "0x", so the pointer handed to strtoul stands on the first hex digit: "status
  // 0x5" gives 5, which is kStatusAccessDenied.
  constexpr std::string_view kPrefix = "status 0x";
  // Any other detail gives 0, so such an error is reported as a plain failure and not as a
  // refusal.
  if (!e.detail.starts_with(kPrefix)) return 0;
  return u32(std::strtoul(e.detail.c_str() + kPrefix.size(), nullptr, 16));
}

// The common end of forward, resend and reschedule. The caller fills in files, recipients, options
// and mode; the channels and the user id are set here from the session, so the client must be
// logged on already.
int schedule_and_report(Client& client, scheduling::ScheduleCall& call, const char* right, std::ostream& out,
                        std::ostream& err) {
  call.faxbios = client.link().faxbios_channel();
  call.system = client.link().system_channel();
  call.user_id = client.session().user_id();
  // Has to exist before schedule_fax() runs, as it declines the library's questions only while it
  // lives. What it collects is not printed; the error of schedule_fax() is what the user sees.
  MessageLog messages;
  auto scheduled = scheduling::schedule_fax(call);
  if (!scheduled) {
    if (scheduling_status(scheduled.error()) == kStatusAccessDenied) {
      report(err, client.server(), std::string("the server refused the job (right \"") + right + "\"): " +
                                       scheduled.error().text());
      return code(Exit::Refused);
    }
    report(err, client.server(), scheduled.error().text());
    return code(Exit::Failure);
  }
  // The bare id alone on its line, so that a script can take it as the operand of another command.
  out << scheduled->job_id << '\n';
  return code(Exit::Ok);
}

// resend and reschedule: a new job of an earlier job's files and destinations (mode 4), at once
// or at the time given. The earlier job stays as it is.
int resend(const Context& context, const Options& o, u32 when_scheduled_from_now, bool timed, std::ostream& out,
           std::ostream& err, std::istream& in) {
  // Both operands are checked before the Client is made, so a typing error costs no password
  // prompt and no connection.
  const auto job = id_operand(o.operands[0], "a job id", err);
  if (!job) return code(Exit::Usage);
  // Stays empty when no destination is given, and then the read below is not limited to one of
  // them.
  std::optional<u16> only;
  if (!destination_operand(o, 1, only, err)) return code(Exit::Usage);
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  // The files and recipients come from the server's record of the earlier job, so the logon must
  // have happened. "Schedule Events" is the right named if the server denies this read.
  auto entries = scheduling::read_resend_entries(client.link(), *job, only);
  if (!entries) return event_failure(err, job_name(*job), entries.error(), "Schedule Events");
  // The read can succeed and still yield no file; without this test a job with nothing to send
  // would be scheduled.
  if (entries->files.empty()) {
    report(err, job_name(*job), "none of its files could be read");
    return code(Exit::Failure);
  }
  // 0 stands for sending at once and remains so when timed is false.
  u32 scheduled = 0;
  if (timed) {
    // Runs after the logon, so a bad time is a usage error that is found only once the session
    // exists. The error's detail holds the offending text and its message the cause, which gives
    // the two halves of the error line.
    const auto when = send_times(o.at, o.on, when_scheduled_from_now);
    if (!when) {
      report(err, when.error().detail, when.error().message);
      return code(Exit::Usage);
    }
    // Uses the same value of now as send_times(), so both steps judge the time from one moment
    // even if the clock moves on between them. A missing time or date is passed on as nullopt.
    auto at = scheduling::scheduled_time(when_scheduled_from_now,
                                         when->at ? scheduling::parse_time_text(*when->at) : std::nullopt,
                                         when->on ? scheduling::parse_date_text(*when->on) : std::nullopt);
    if (!at) {
      // The line names the --at text if there is one, otherwise the --on text.
      report(err, o.at.value_or(o.on.value_or("")), at.error().message);
      return code(Exit::Usage);
    }
    scheduled = *at;
  }
  scheduling::ScheduleCall call;
  call.files = std::move(entries->files);
  call.recipients = std::move(entries->recipients);
  // No cover page is asked for, and the resolution follows the earlier job: 1 if it was high, else
  // 0.
  call.options = scheduling::Options{.cover_page = std::nullopt, .font = std::nullopt,
                                     .resolution = entries->high_resolution ? 1u : 0u};
  call.mode = scheduling::kModeResend;
  // Gives the library the time in place of a dialog a user would fill in. It is a local object, so
  // the library may hold its address only until this function ends.
  scheduling::UnattendedDialog dialog(scheduled);
  // The dialog setting is shared by the whole process; the previous one is kept so that it can be
  // put back.
  scheduling::ScheduleDialog* before = scheduling::schedule_dialog();
  scheduling::set_schedule_dialog(&dialog);
  const int rc = schedule_and_report(client, call, "Schedule Events", out, err);
  // Must come before the return, or the library would keep a pointer to a dialog that no longer
  // exists.
  scheduling::set_schedule_dialog(before);
  return rc;
}

// --- info: the Event Information fields, one result in two renderings ---

struct InfoField {
  // One list of these feeds both the text and the JSON form, so a field added to send_info() or
  // receive_info() appears in both.
  std::string label;  // as the dialog names it
  std::string key;    // JSON
  std::string value;
};

// The order of the list is the order of the output. A pending event has no finishing time yet, so
// "Actual" is then an empty string; the field itself is still present.
std::vector<InfoField> send_info(const events::SendEventDetails& d) {
  const events::SendEvent& e = d.event;
  std::vector<InfoField> f{
      {"Sender", "sender", events::account_text(d.owner)},
      {"Recipient", "recipient", directory::person_display_name(e.person, directory::NameOrder::FirstLast)},
      {"Dial Number", "dial_number", e.shown_number()},
      {"Scheduled At", "scheduled", events::detail_time_text(e.scheduled)},
      {"Actual", "actual", e.status != events::kStatusPending ? events::detail_time_text(e.finished) : std::string()},
      {"Connect Time", "connect_time", events::detail_connect_text(e.connect_seconds)},
      {"Pages", "pages", std::to_string(e.pages)},
      {"Files", "files", std::to_string(d.job.files)},
      {"Re-dials", "redials", std::to_string(e.redials)},
      {"Billing Data", "billing", e.person.billing},
      {"Status of Event", "status", std::string(events::status_text(e.status).long_text)},
  };
  return f;
}

// An owner of 0 means that the event belongs to no account and shows as "None", without using the
// account record.
std::vector<InfoField> receive_info(const events::ReceiveEventDetails& d) {
  const events::ReceiveEvent& e = d.event;
  return {
      {"Sender", "sender", e.sender},
      {"Recipient", "recipient", e.owner == 0 ? std::string("None") : events::account_text(d.owner)},
      {"Received", "received", events::detail_time_text(e.received)},
      {"Routing Info", "routing", e.routing},
      {"Pages", "pages", std::to_string(e.pages)},
      {"Connect Time", "connect_time", events::detail_connect_text(e.connect_seconds)},
      {"Status", "status", std::string(events::status_text(e.status).long_text)},
      {"Device", "device", events::device_text(d)},
      {"Image File", "image_file", e.image_file},
  };
}

// Takes head by value because the fields are added to it: the caller puts in the folder, ids and
// owner first, and those values appear in the JSON form but not in the text form.
void print_info(std::ostream& out, const std::vector<InfoField>& fields, const std::vector<events::SendFile>& files,
                bool json, JsonObject head) {
  if (json) {
    for (const InfoField& f : fields) head.text(f.key, f.value);
    std::vector<std::string> listed;
    for (const events::SendFile& file : files) {
      JsonObject o;
      o.number("index", file.file).text("name", file.title).number("number", file.shown_number);
      listed.push_back(o.str());
    }
    // The key is left out when there are no files, as for every receive event, so readers of the
    // JSON must not expect it.
    if (!files.empty()) head.raw("file_list", json_array(listed));
    out << head.str() << '\n';
    return;
  }
  for (const InfoField& f : fields) out << f.label << ": " << f.value << '\n';
  for (const events::SendFile& file : files) out << "File " << file.file << ": " << file.title << " (" << file.shown_number << ")\n";
}

}  // namespace

// The account is looked up on the server before anything changes, so an unknown name leaves the
// event as it was.
int route_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto event = id_operand(o.operands[0], "an event id", err);
  if (!event) return code(Exit::Usage);
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  auto accounts = events::list_accounts(client.link());
  if (!accounts) {
    report(err, client.server(), "the account list could not be read: " + error_text(accounts.error()));
    return code(Exit::Failure);
  }
  // An empty list without an error is taken as a refusal, so it ends with Exit::Refused and not
  // with "no such account".
  if (accounts->empty()) {
    report(err, client.server(), "the server refused the account list (right \"Route In-bound Faxes\")");
    return code(Exit::Refused);
  }
  // The pointer leads into *accounts, which therefore has to stay alive until the routing is done.
  const events::Account* target = events::find_account(*accounts, o.operands[1]);
  if (target == nullptr) {
    report(err, o.operands[1], "no such account");
    return code(Exit::Failure);
  }
  auto routed = events::route_fax(client.link(), *event, target->user_id);
  if (!routed) return event_failure(err, event_name(*event), routed.error(), "Route In-bound Faxes");
  // Names the account from the result of the routing, not the spelling typed by the user.
  out << "routed " << event_name(*event) << " to " << routed->target.user << '\n';
  return code(Exit::Ok);
}

int forward_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto event = id_operand(o.operands[0], "an event id", err);
  if (!event) return code(Exit::Usage);
  // Needs only the options, so it is done before the logon.
  if (!check_recipient_options(o, "forward", err)) return code(Exit::Usage);
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  auto file = scheduling::read_forward_entry(client.link(), *event);
  if (!file) return event_failure(err, event_name(*event), file.error(), "Forward In-bound Faxes");
  std::vector<directory::Person> persons;
  // The directory is opened only if recipients are given by name; with fax numbers alone, persons
  // stays empty. persons_named() gets err for its error line, so none is added here.
  if (!o.to.empty() && !persons_named(client, o.dir.value_or("default"), o.to, persons, err)) return code(Exit::Failure);
  scheduling::ScheduleCall call;
  call.files = {std::move(*file)};
  call.recipients = recipients_of(o, persons);
  // front() needs at least one recipient, so the option check above must not let an empty set
  // through. The subject goes to the first recipient alone.
  call.recipients.front().subject = o.subject.value_or("");
  // Always 1, the value that resend() uses for high resolution, whatever the received fax had.
  call.options = scheduling::Options{.cover_page = std::nullopt, .font = std::nullopt, .resolution = 1};
  call.mode = scheduling::kModeForward;
  return schedule_and_report(client, call, "Forward In-bound Faxes", out, err);
}

int resend_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  return resend(context, o, 0, false, out, err, in);
}

int reschedule_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err,
                       std::istream& in) {
  // One of the two is enough; the other is then passed on as missing.
  if (!o.at && !o.on) {
    report(err, "reschedule", "give the new time with --at or --on");
    return code(Exit::Usage);
  }
  // The time is taken once, in local time, and used as now for the whole command, including the
  // wait at a password prompt.
  return resend(context, o, link::local_epoch_now(), true, out, err, in);
}

int info_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto id = id_operand(o.operands[0], o.receive ? "an event id" : "a job id", err);
  if (!id) return code(Exit::Usage);
  std::optional<u16> only;
  if (!destination_operand(o, 1, only, err)) return code(Exit::Usage);
  // Refused instead of ignored, so that a user who meant a send job notices the mix-up before the
  // logon.
  if (o.receive && only) {
    report(err, o.operands[1], "a receive event has no destinations");
    return code(Exit::Usage);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  if (o.receive) {
    auto d = events::read_receive_event_details(client.link(), *id);
    if (!d) return event_failure(err, event_name(*id), d.error(), "Route In-bound Faxes");
    JsonObject head;
    head.text("folder", "receive").number("event", *id).number("owner", d->event.owner);
    print_info(out, receive_info(*d), {}, o.json, std::move(head));
    return code(Exit::Ok);
  }
  // Without an index the first destination is shown, so "info 7" and "info 7 0" give the same
  // output for a send job.
  const u16 destination = only.value_or(0);
  auto d = events::read_send_event_details(client.link(), *id, destination);
  if (!d) return event_failure(err, job_name(*id) + " destination " + std::to_string(destination), d.error(),
                               "System Administrator Account");
  JsonObject head;
  head.text("folder", "send").number("job", *id).number("destination", destination).number("owner", d->job.owner);
  // The files are passed only for send jobs; the receive branch passes an empty list, its image
  // being one of the fields.
  print_info(out, send_info(*d), d->files, o.json, std::move(head));
  return code(Exit::Ok);
}

}  // namespace brivon::cli
