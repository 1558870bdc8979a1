// status, wait, cancel and rm: the send and receive folders over the event library.
#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "brivon/directory/person.h"
#include "brivon/events/codes.h"
#include "brivon/events/folder_service.h"
#include "brivon/events/folders.h"
#include "brivon/records/link.h"
#include "client.h"
#include "commands.h"
#include "render.h"

namespace brivon::cli {

namespace {

// Reports on, waits for, cancels and deletes faxes in the server's folders. Each command logs on
// through a Client and takes its rights from the session. Status gathers a complete report first
// and then prints it as a table or JSON. The other three act on jobs of the send folder and pass
// each one through owned_envelope, which checks that the job exists and that the account may touch
// it, before they read, cancel or delete. Helpers that report an error themselves leave the caller
// only the exit code to return.
constexpr u32 kPollMilliseconds = 500;
constexpr unsigned long kDefaultTimeoutSeconds = 120;
// One day: 24 * 60 * 60 seconds. The error text of --timeout repeats this number, so change both
// together.
constexpr unsigned long kMaxTimeoutSeconds = 86400;

// --- status: one report, two renderings ---

struct SendRow {
  u16 job = 0;
  // Zero-based index within the job, the same number that cancel takes as its second operand.
  u16 destination = 0;
  // How many destinations the whole job has, repeated on each of its rows; only the JSON shows it.
  u16 destinations = 0;
  // Zero means the entry has no owner, so a missing name is then not counted as unread.
  u32 owner = 0;
  std::string owner_name;
  u16 flags = 0;
  u16 status = 0;
  u32 time = 0;  // finished when done, scheduled otherwise
  u32 connect = 0;
  u16 pages = 0;
  std::string recipient;
  std::string number;
};

// One received fax. Unlike a send row it has a single time, the moment of receipt, and no
// destination.
struct ReceiveRow {
  u16 event = 0;
  u32 owner = 0;
  std::string owner_name;
  u32 time = 0;
  u16 status = 0;
  u32 connect = 0;
  u16 pages = 0;
  std::string sender;
  // Only the JSON uses these, to tell whether the fax has been viewed; the table leaves that out.
  u16 flags = 0;
};

// The receive flag selects which of the two vectors is filled and printed; the other stays empty.
struct StatusReport {
  bool receive = false;
  bool all = false;
  size_t skipped = 0;  // entries the server refused, left out
  size_t owners_unread = 0;  // rows of an owner whose name the server did not give ("None" shown)
  std::vector<SendRow> send;
  std::vector<ReceiveRow> received;
};

constexpr const char* kNoOwner = "None";  // string 575

// Hides whether the name was empty, so code that counts unread names has to test the original
// string and not this result.
std::string owner_text(const std::string& name) { return name.empty() ? kNoOwner : name; }

// A type without a known name is shown as its number, so the column is not left blank.
std::string type_name(u16 flags) {
  const std::string_view name = events::event_type_name(flags);
  return name.empty() ? std::to_string(events::event_type(flags)) : std::string(name);
}

// What the folder windows would show the account (every destination of every job), or with all
// off only its own entries. A listing that broke off is an error, never a short table.
Result<StatusReport> collect_status(link::Session& s, bool receive, bool all) {
  events::FolderService folders(s.link(), {s.user_id(), s.rights()});
  const events::ListOptions options{.expand_all = true, .own_only = !all};
  StatusReport rep;
  rep.receive = receive;
  rep.all = all;
  if (!receive) {
    auto listing = folders.list_send(options);
    // Passing the error on here keeps a partial listing from being printed as if complete. Entries
    // refused one by one are different: they are only counted in skipped.
    if (!listing) return listing.error();
    rep.skipped = listing->skipped;
    for (const events::SendEntry& e : listing->entries) {
      SendRow r;
      r.job = e.job.job_id;
      r.destination = e.event.destination;
      r.destinations = e.job.destinations;
      r.owner = e.job.owner;
      r.owner_name = owner_text(e.owner_name);
      // Adds 1 when the condition holds, else 0. Owner 7 with an empty name counts, owner 0 with
      // an empty name does not. It tests e.owner_name because r.owner_name already reads "None".
      rep.owners_unread += r.owner != 0 && e.owner_name.empty();
      r.flags = e.job.flags;
      r.status = e.event.status;
      // A job that is not done has no finishing time to show, so its scheduled time takes the
      // place.
      r.time = e.event.status == events::kStatusDone ? e.event.finished : e.event.scheduled;
      r.connect = e.event.connect_seconds;
      r.pages = e.event.pages;
      r.recipient = directory::person_display_name(e.event.person, directory::NameOrder::FirstLast);
      r.number = e.event.shown_number();
      rep.send.push_back(std::move(r));
    }
    return rep;
  }
  auto listing = folders.list_receive(options);
  if (!listing) return listing.error();
  rep.skipped = listing->skipped;
  for (const events::ReceiveEntry& e : listing->entries) {
    ReceiveRow r;
    r.event = e.event.event_id;
    r.owner = e.event.owner;
    r.owner_name = owner_text(e.owner_name);
    rep.owners_unread += r.owner != 0 && e.owner_name.empty();
    r.time = e.event.received;
    r.status = e.event.status;
    r.connect = e.event.connect_seconds;
    r.pages = e.event.pages;
    r.sender = e.event.sender;
    r.flags = e.event.flags;
    rep.received.push_back(std::move(r));
  }
  return rep;
}

// Cells are matched to headings by position only: 11 for send rows, 8 for receive rows. A new
// column has to go at the same place in the row and in the heading list.
void print_status_table(std::ostream& out, const StatusReport& rep) {
  std::vector<TableRow> rows;
  if (!rep.receive) {
    for (const SendRow& r : rep.send) {
      rows.push_back({std::to_string(r.job), std::to_string(r.destination), list_date(r.time), list_time(r.time),
                      r.owner_name, type_name(r.flags), std::string(events::status_text(r.status).short_text),
                      connect_text(r.connect), std::to_string(r.pages), r.recipient, r.number});
    }
    print_table(out,
                {{"Job", true}, {"Dest", true}, {"Date", true}, {"Time", true}, {"User"}, {"Job Type"}, {"Status"},
                 {"Connect", true}, {"Pages", true}, {"Recipient"}, {"Number"}},
                rows);
    return;
  }
  for (const ReceiveRow& r : rep.received) {
    rows.push_back({std::to_string(r.event), list_date(r.time), list_time(r.time), r.owner_name,
                    std::string(events::status_text(r.status).short_text), connect_text(r.connect),
                    std::to_string(r.pages), r.sender});
  }
  print_table(out,
              {{"Event", true}, {"Date", true}, {"Time", true}, {"Owner"}, {"Status"}, {"Connect", true},
               {"Pages", true}, {"Sender"}},
              rows);
}

// Shared by both kinds of row, so readers of the JSON find the status under the same three keys in
// either folder.
void status_fields(JsonObject& o, u16 status) {
  o.number("status", status)
      .text("status_text", events::status_text(status).short_text)
      .text("status_detail", events::status_text(status).long_text);
}

// A time of 0 stands for no time. The key is still written, as null, so each row has the same set
// of keys.
void time_field(JsonObject& o, u32 seconds) {
  if (seconds == 0) {
    o.null("time");
  } else {
    o.text("time", iso_time(seconds));
  }
}

void print_status_json(std::ostream& out, const StatusReport& rep) {
  std::vector<std::string> rows;
  if (!rep.receive) {
    for (const SendRow& r : rep.send) {
      JsonObject o;
      o.number("job", r.job).number("destination", r.destination).number("destinations", r.destinations);
      o.number("owner", r.owner).text("owner_name", r.owner_name).text("type", type_name(r.flags));
      status_fields(o, r.status);
      time_field(o, r.time);
      o.number("connect_seconds", r.connect).number("pages", r.pages);
      o.text("recipient", r.recipient).text("number", r.number);
      rows.push_back(o.str());
    }
  } else {
    for (const ReceiveRow& r : rep.received) {
      JsonObject o;
      o.number("event", r.event).number("owner", r.owner).text("owner_name", r.owner_name);
      time_field(o, r.time);
      status_fields(o, r.status);
      o.number("connect_seconds", r.connect).number("pages", r.pages).text("sender", r.sender);
      o.flag("viewed", (r.flags & events::kReceiveViewed) != 0);
      rows.push_back(o.str());
    }
  }
  // The two counts go into the document as well, so a program reading only the output can tell
  // that rows or names are missing.
  JsonObject doc;
  doc.text("folder", rep.receive ? "receive" : "send").flag("all", rep.all).raw("rows", json_array(rows));
  doc.number("skipped", rep.skipped).number("owners_unread", rep.owners_unread);
  out << doc.str() << '\n';
}

// --- Jobs named on the command line ---

std::optional<u16> job_operand(const std::string& text, std::ostream& err) {
  const auto v = parse_decimal(text, 0xFFFF);
  if (!v || *v == 0) {
    report(err, text, "not a job id (1 to 65535)");
    return std::nullopt;
  }
  return u16(*v);
}

std::string job_name(u16 job) { return "job " + std::to_string(job); }
std::string destination_name(u16 job, u16 d) { return job_name(job) + " destination " + std::to_string(d); }

// The server's refusal of a request on a job that is not the account's.
constexpr int kStatusNotYours = 5;

// Compares the code alone. The -1 that owned_envelope makes up for another user's job does not
// match it, so it cannot pass for an answer of the server.
bool refused_as_not_yours(const Error& e) { return e.code == kStatusNotYours; }

std::string not_yours_text(const Error& e) { return "the server refused access to it: " + error_text(e); }

// Reads a job's summary inside an open folder. Only its owner or an administrator may act on a
// job: the folder lists show nobody else's.
Result<events::Envelope> owned_envelope(events::SendFolder& folder, link::Session& s, u16 job, Exit& exit,
                                        std::ostream& err) {
  // On failure the line has already been printed and exit is set; on success exit is left as the
  // caller set it. Callers return exit and ignore the error value.
  auto env = folder.read_envelope(events::ReadBy::Id, job);
  if (!env) {
    if (refused_as_not_yours(env.error())) {
      report(err, job_name(job), not_yours_text(env.error()));
      exit = Exit::Refused;
    } else {
      report(err, job_name(job), "not in the send folder: " + error_text(env.error()));
      exit = Exit::Failure;
    }
    return env.error();
  }
  // The server may hand over the envelope even when the job is someone else's, so a successful
  // read is not enough and the owner is compared here. An administrator passes for any owner.
  if (env->owner != s.user_id() && !s.is_administrator()) {
    report(err, job_name(job), "belongs to another user");
    exit = Exit::Refused;
    return make_error(-1, "brivon: job of another user");
  }
  return env;
}

// Prints the failure itself, so callers only test the result and return.
Result<events::SendFolder> open_send_folder(link::Link& link, const std::string& server, std::ostream& err) {
  auto folder = events::SendFolder::open(link, 0);
  if (!folder) report(err, server, "the send folder could not be opened: " + error_text(folder.error()));
  return folder;
}

std::string destination_line(u16 job, const events::SendEvent& d) {
  const events::StatusText& t = events::status_text(d.status);
  std::string line = destination_name(job, d.destination);
  // The number is optional. With it a line has the form "job 12 destination 0 (number): short
  // (long)"; without it the first parentheses are left out.
  if (!d.shown_number().empty()) line += " (" + d.shown_number() + ")";
  return line + ": " + std::string(t.short_text) + " (" + std::string(t.long_text) + ")";
}

}  // namespace

int status_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Session& s = client.session();
  if (o.all) {
    // The folder windows open with filter 0 only for these accounts.
    const bool may = o.receive ? s.has_right(link::kRightRoute) : s.is_administrator();
    if (!may) {
      report(err, s.user_name(),
             o.receive ? "--all needs an administrator or the right \"Route In-bound Faxes\""
                       : "--all needs an administrator");
      return code(Exit::Refused);
    }
  }
  auto rep = collect_status(s, o.receive, o.all);
  if (!rep) {
    report(err, client.server(),
           std::string(o.receive ? "the receive folder" : "the send folder") + " could not be read: " +
               error_text(rep.error()));
    return code(Exit::Failure);
  }
  if (o.json) {
    print_status_json(out, *rep);
  } else {
    print_status_table(out, *rep);
  }
  // The rows are printed before this, so the user gets what could be read even when the command
  // ends in failure.
  const Exit skipped = report_skipped(err, client.server(), rep->skipped, "entries");
  if (rep->owners_unread > 0) {
    report(err, client.server(),
           "the owner's name of " + std::to_string(rep->owners_unread) + " rows could not be read (shown as \"None\")");
    // Unread names decide the exit code whatever report_skipped returned; its value counts only
    // when all names were read.
    return code(Exit::Failure);
  }
  return code(skipped);
}

// Polls until no destination is pending or the time is up, then prints one line for each
// destination. Exit is Ok only if all of them are done; one that ended in another status makes it
// a failure.
int wait_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto job = job_operand(o.operands[0], err);
  if (!job) return code(Exit::Usage);
  unsigned long timeout_s = kDefaultTimeoutSeconds;
  if (o.timeout) {
    // Zero is allowed and means a single look: the first poll that finds something pending already
    // counts as timed out.
    const auto t = parse_decimal(*o.timeout, kMaxTimeoutSeconds);
    if (!t) {
      report(err, *o.timeout, "--timeout takes whole seconds, 0 to 86400");
      return code(Exit::Usage);
    }
    timeout_s = *t;
  }
  // The context may supply its own clock and pause, which lets a caller run the loop without real
  // waiting. Otherwise a steady clock is used, because a change of the system time must not
  // shorten or stretch the wait.
  std::function<std::uint64_t()> clock = context.clock_ms;
  if (!clock) {
    clock = [] {
      return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count());
    };
  }
  std::function<void(std::uint32_t)> pause = context.pause;
  if (!pause) pause = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Session& s = client.session();

  // Taken after the logon, so time spent connecting or entering a password is not charged to the
  // timeout.
  const std::uint64_t start = clock();
  for (;;) {
    // Every poll opens the folder, reads and closes it again.
    std::vector<events::SendEvent> destinations;
    {
      // The folder lives only in this inner block and is gone before the pause; the events are
      // moved to the vector outside it, which the checks below still need.
      auto folder = open_send_folder(client.link(), client.server(), err);
      if (!folder) return code(Exit::Failure);
      Exit exit = Exit::Ok;
      auto env = owned_envelope(*folder, s, *job, exit, err);
      if (!env) return code(exit);
      // Without this test an empty job would look finished: nothing pending, and all_of over an
      // empty list is true, so the command would return Ok.
      if (env->destinations == 0) {
        report(err, job_name(*job), "has no destinations");
        return code(Exit::Failure);
      }
      for (u16 d = 0; d < env->destinations; ++d) {
        auto ev = folder->read_send_event(*job, d);
        if (!ev) {
          report(err, destination_name(*job, d), "could not be read: " + error_text(ev.error()));
          return code(Exit::Failure);
        }
        destinations.push_back(std::move(*ev));
      }
    }
    const bool pending = std::any_of(destinations.begin(), destinations.end(),
                                     [](const events::SendEvent& d) { return d.status == events::kStatusPending; });
    // Needs a pending destination, so a job that finishes on the last poll is a success even if
    // late. The default of 120 gives 120000 ms. The limit is checked only after a poll, so the
    // wait can overrun it by a pause and the time of the reads.
    const bool timed_out = pending && clock() - start >= std::uint64_t(timeout_s) * 1000;
    if (!pending || timed_out) {
      for (const events::SendEvent& d : destinations) out << destination_line(*job, d) << '\n';
      if (timed_out) {
        report(err, job_name(*job), "still pending after " + std::to_string(timeout_s) + " seconds");
        return code(Exit::Failure);
      }
      // Not pending does not mean sent; any final status other than done gives a failure.
      const bool all_done = std::all_of(destinations.begin(), destinations.end(),
                                        [](const events::SendEvent& d) { return d.status == events::kStatusDone; });
      return code(all_done ? Exit::Ok : Exit::Failure);
    }
    pause(kPollMilliseconds);
  }
}

// Cancels one destination or, with no second operand, every pending one of the job. The permission
// checks come first, so nothing is canceled for an account that fails them.
int cancel_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  const auto job = job_operand(o.operands[0], err);
  if (!job) return code(Exit::Usage);
  std::optional<u16> only;
  if (o.operands.size() > 1) {
    // Destinations count from 0, so 0 is valid here, unlike for job ids.
    const auto d = parse_decimal(o.operands[1], 0xFFFF);
    if (!d) {
      report(err, o.operands[1], "not a destination index (0 to 65535)");
      return code(Exit::Usage);
    }
    only = u16(*d);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Session& s = client.session();
  if (!s.has_right(link::kRightCancel)) {
    report(err, s.user_name(), "the account may not cancel faxes (right \"Cancel Pending Faxes\")");
    return code(Exit::Refused);
  }
  // Declared outside the block because the folder is closed before canceling starts; the calls
  // below work over the link and need only this count.
  u16 destinations = 0;
  {
    auto folder = open_send_folder(client.link(), client.server(), err);
    if (!folder) return code(Exit::Failure);
    Exit exit = Exit::Ok;
    auto env = owned_envelope(*folder, s, *job, exit, err);
    if (!env) return code(exit);
    destinations = env->destinations;
  }
  // Also protects the loop below: past this test *only is at most 65534, so its end, *only + 1,
  // still fits the u16 counter. An end of 65536 could never be reached.
  if (only && *only >= destinations) {
    report(err, job_name(*job), "has no destination " + std::to_string(*only));
    return code(Exit::Failure);
  }

  int canceled = 0;
  // With operand 2 the range is 2 to 3, a single pass; without one it runs over 0 to destinations
  // - 1.
  for (u16 d = only.value_or(0); d < (only ? *only + 1 : destinations); ++d) {
    // Reads the event afresh and cancels it only while it is still pending.
    auto outcome = events::cancel_send_event(client.link(), *job, d);
    if (!outcome) {
      if (refused_as_not_yours(outcome.error())) {
        report(err, destination_name(*job, d), not_yours_text(outcome.error()));
        return code(Exit::Refused);
      }
      report(err, destination_name(*job, d), "could not be canceled: " + error_text(outcome.error()));
      // The first error ends the loop. Destinations canceled before it stay canceled, and their
      // lines are already printed.
      return code(Exit::Failure);
    }
    if (*outcome == events::CancelOutcome::Canceled) {
      out << "canceled " << destination_name(*job, d) << '\n';
      ++canceled;
    } else if (only) {
      // Read again only to tell the user what state the destination is in; if this read fails, the
      // message goes out without it. In a run over the whole job, destinations that are not
      // pending are passed over silently.
      auto now = events::read_send_event(client.link(), *job, d);
      report(err, destination_name(*job, d),
             now ? "not pending (" + std::string(events::status_text(now->event.status).short_text) + ")"
                 : std::string("not pending"));
      return code(Exit::Failure);
    }
  }
  // Reached with 0 only when no destination was named, since a named one has either been counted
  // or returned above. A job without destinations ends here too.
  if (canceled == 0) {
    report(err, job_name(*job), "no destination is pending");
    return code(Exit::Failure);
  }
  return code(Exit::Ok);
}

// Deletes whole jobs, all or nothing as far as the checks go: operands, then the right, then each
// job's owner, and only then the deletion.
int rm_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  std::vector<u16> jobs;
  for (const std::string& text : o.operands) {
    const auto job = job_operand(text, err);
    // One bad operand stops the command before the logon, even if the others are good.
    if (!job) return code(Exit::Usage);
    // Repeats are dropped and the first order is kept: 7 9 7 becomes 7 9. Each job is then
    // requested and reported once.
    if (std::find(jobs.begin(), jobs.end(), *job) == jobs.end()) jobs.push_back(*job);
  }
  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Session& s = client.session();
  if (!s.has_right(link::kRightDelete)) {
    report(err, s.user_name(), "the account may not delete events (right \"Delete Received Faxes\")");
    return code(Exit::Refused);
  }
  // Stays open for both the checks and the deletion, which go through the same folder object.
  auto folder = open_send_folder(client.link(), client.server(), err);
  if (!folder) return code(Exit::Failure);
  // Every job is checked first: one that is missing or not the user's deletes none.
  for (const u16 job : jobs) {
    Exit exit = Exit::Ok;
    if (!owned_envelope(*folder, s, job, exit, err)) return code(exit);
  }
  // The whole list goes in one request, so a refusal cannot be tied to a single job and the error
  // line names the server.
  if (const Status deleted = folder->delete_jobs(jobs); !deleted) {
    if (refused_as_not_yours(deleted.error())) {
      report(err, client.server(), "the jobs could not be deleted: " + not_yours_text(deleted.error()));
      return code(Exit::Refused);
    }
    report(err, client.server(), "the jobs could not be deleted: " + error_text(deleted.error()));
    return code(Exit::Failure);
  }
  // Printed only after the request has succeeded; after a failure no job is reported as deleted.
  for (const u16 job : jobs) out << "deleted " << job_name(job) << '\n';
  return code(Exit::Ok);
}

}  // namespace brivon::cli
