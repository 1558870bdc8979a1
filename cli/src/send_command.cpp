// send: one job to the numbers and directory entries given, through the scheduling library
// without its dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/link/local_time.h"
#include "brivon/records/jobs.h"
#include "brivon/records/link.h"
#include "brivon/platform/temp_file.h"
#include "brivon/scheduling/cover_message.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/times.h"
#include "client.h"
#include "commands.h"
#include "covers.h"
#include "recipients.h"
#include "send_times.h"

namespace brivon::cli {

namespace {

// Matches without regard to case. An unknown word gives nullopt, the same value a missing
// --priority leaves in send_command, so the caller has to test whether the option was given before
// it reads nullopt as a mistake.
std::optional<scheduling::Priority> priority_named(std::string_view word) {
  using scheduling::Priority;
  for (const auto& [name, p] : {std::pair{"low", Priority::Low}, std::pair{"normal", Priority::Normal},
                                std::pair{"high", Priority::High}, std::pair{"urgent", Priority::Urgent}}) {
    if (equals_ignore_case(word, name)) return p;
  }
  return std::nullopt;
}

// The cover options: --message and --message-file go with --cover, one of them at a time; the
// text is read here, and a cover page name that would not fit with its "@" is refused.
Exit check_cover_options(const Options& o, std::optional<std::string>& message, std::ostream& err) {
  if (!o.cover) {
    // Without a cover there is nothing to carry a message, so either option is refused; when both
    // are given, --message is the one named.
    if (o.message || o.message_file) {
      report(err, o.message ? "--message" : "--message-file", "goes with a cover page (--cover NAME)");
      return Exit::Usage;
    }
    return Exit::Ok;
  }
  if (o.message && o.message_file) {
    report(err, "--message-file", "give the cover message either as text or as a file");
    return Exit::Usage;
  }
  if (o.message) message = *o.message;
  if (o.message_file) {
    std::ifstream file(*o.message_file, std::ios::binary);
    struct stat st {};
    // stat and the stream test different things: stat turns away folders and devices, the stream
    // turns away a regular file this account may not open.
    if (::stat(o.message_file->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !file) {
      report(err, *o.message_file, "not a readable file");
      return Exit::Failure;
    }
    message = std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Text from either source is measured here, and one of exactly the limit passes. If o.message is
  // empty, the message came from the file, so *o.message_file holds a value.
  if (message && characters(*message) > scheduling::kMaxCoverMessage) {
    report(err, o.message ? "--message" : *o.message_file, "a cover message has at most 8192 characters");
    return Exit::Usage;
  }
  if (o.cover->empty() || has_control(*o.cover)) {
    report(err, "--cover", "not a cover page name");
    return Exit::Usage;
  }
  // has_value() and not the length decides whether room for the "@" is needed: --message "" still
  // counts as a message.
  if (auto fits = scheduling::check_cover_name(*o.cover, message.has_value()); !fits) {
    report(err, *o.cover,
           message ? "the cover page name with its \"@\" does not fit the job's 80-byte field; it is not cut"
                   : "the cover page name does not fit the job's 80-byte field");
    return Exit::Usage;
  }
  return Exit::Ok;
}

// "/tmp/letter.txt" gives "letter.txt" and a path without a slash comes back whole.
std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// None and NotIdentified have no text of their own and leave the switch for the general one at the
// end, as would a value without a case.
std::string_view refusal_text(scheduling::Refusal why) {
  switch (why) {
    case scheduling::Refusal::Color:
      return "The image you have selected contains a color resolution not supported by this application.";
    case scheduling::Refusal::Empty: return "the file is empty";
    case scheduling::Refusal::Damaged: return "an image file that is damaged or of a kind that cannot be read";
    case scheduling::Refusal::None:
    case scheduling::Refusal::NotIdentified: break;
  }
  return "The selected document could not be identified by the system.";
}

// A readable regular file of a kind the server takes; its document type. Messages name the file
// as the user gave it.
std::optional<u16> document_type(const std::string& path, std::ostream& err, const std::string& shown) {
  struct stat st {};
  // stat follows links, so a link to a regular file passes. The temporary stream only proves that
  // the file opens and is closed again at once.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !std::ifstream(path, std::ios::binary)) {
    report(err, shown, "not a readable file");
    return std::nullopt;
  }
  const scheduling::Detection d = scheduling::detect_document_type(path);
  if (!d.supported()) {
    report(err, shown, refusal_text(d.refusal));
    return std::nullopt;
  }
  return d.type;
}

}  // namespace

// The order of the checks matters: options, cover texts, times and named files need no server and
// come before the logon, so a mistake there opens no session. Rights, the server's cover pages and
// the directory need the session and follow. Exit codes keep the causes apart: Usage for the
// command line, Refused for a missing right, Failure for files, lookups and scheduling.
int send_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  if (!check_recipient_options(o, "send", err)) return code(Exit::Usage);
  std::optional<scheduling::Priority> priority;
  // The condition also assigns: without --priority the variable stays empty, and that empty value
  // is what the rights check and the call receive later.
  if (o.priority && !(priority = priority_named(*o.priority))) {
    report(err, *o.priority, "a priority is low, normal, high or urgent");
    return code(Exit::Usage);
  }
  std::optional<std::string> message;
  if (const Exit e = check_cover_options(o, message, err); e != Exit::Ok) return code(e);
  const auto when = send_times(o.at, o.on, link::local_epoch_now());
  if (!when) {
    report(err, when.error().detail, when.error().message);
    return code(Exit::Usage);
  }
  const auto from_stdin = std::count(o.operands.begin(), o.operands.end(), "-");
  if (from_stdin > 1) {
    report(err, "-", "standard input can be sent once");
    return code(Exit::Usage);
  }
  // Named files are checked before the logon; standard input ("-") after it, as what follows the
  // password line when --password-stdin takes that from its start.
  std::vector<scheduling::FileEntry> files;
  // Entries keep the order of the operands. "-" leaves an entry with an empty path to hold its
  // place: for "a.txt - b.txt" the second entry stays blank until the input is spooled after the
  // logon.
  for (const std::string& path : o.operands) {
    scheduling::FileEntry f;
    if (path != "-") {
      const auto type = document_type(path, err, path);
      if (!type) return code(Exit::Failure);
      f.path = path;
      f.title = base_name(path);
      f.type = *type;
    }
    files.push_back(std::move(f));
  }

  Client client(context, o);
  // log_on is handed the same stream that may carry the document, so it has to run before the
  // spooling, which would otherwise take in the password line.
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Session& s = client.session();
  if (!s.has_right(link::kRightSchedule)) {
    report(err, s.user_name(), "the account may not schedule faxes (right \"Schedule Events\")");
    return code(Exit::Refused);
  }
  // Spooled to a private file that lives as long as the command.
  std::optional<platform::TempFile> spooled;
  if (from_stdin == 1) {
    auto file = platform::TempFile::spool(in, "brivon-stdin-");
    if (!file) {
      report(err, "-", file.error().text());
      return code(Exit::Failure);
    }
    spooled = std::move(*file);
    // The type is read from the spooled file, but messages say "-", since the user never typed the
    // temporary path.
    const auto type = document_type(spooled->path(), err, "-");
    if (!type) return code(Exit::Failure);
    // The search cannot miss: there is exactly one "-" here, and an operand that is an empty
    // string has already failed the file check, so only the placeholder has an empty path.
    scheduling::FileEntry& f = *std::find_if(files.begin(), files.end(), [](const auto& e) { return e.path.empty(); });
    f.path = spooled->path();
    f.title = "stdin";
    f.type = *type;
  }
  // This waits for the logon because the answer depends on the rights of the session.
  if (!scheduling::priority_allowed(priority, s.rights())) {
    report(err, s.user_name(), "the account may not send above Normal priority (right \"Schedule w/Priority\")");
    return code(Exit::Refused);
  }
  std::optional<std::string> cover_page;
  if (o.cover) {
    // What the user typed is looked up in the server's list, and the job carries the name from
    // that list. The name goes into cover_page because covers ends with this block.
    const CoverList covers = read_covers(client.link(), s.user_name());
    const CoverChoice* chosen = find_cover(covers, *o.cover);
    if (chosen == nullptr) {
      std::string known;
      // Joins the list as "choice (name)" with commas between, so the user can pick a valid one;
      // an empty list is reported as "none".
      for (const CoverChoice& c : covers.covers) known += (known.empty() ? "" : ", ") + c.choice + " (" + c.name + ")";
      report(err, *o.cover, "no such cover page; the server has " + (known.empty() ? std::string("none") : known));
      return code(Exit::Failure);
    }
    cover_page = chosen->name;
    // The name the server gave may be longer than the one typed.
    if (!scheduling::check_cover_name(*cover_page, message.has_value())) {
      report(err, *cover_page, "the cover page name with its \"@\" does not fit the job's 80-byte field; it is not cut");
      return code(Exit::Failure);
    }
  }
  std::vector<directory::Person> persons;
  // The directory is asked only when --to was used; with numbers alone persons stays empty and
  // recipients_of works from the options.
  if (!o.to.empty() && !persons_named(client, o.dir.value_or("default"), o.to, persons, err)) return code(Exit::Failure);

  scheduling::ScheduleCall call;
  call.faxbios = client.link().faxbios_channel();
  call.system = client.link().system_channel();
  call.user_id = s.user_id();
  call.pipeline_depth = client.link().pipeline_depth();
  // The entries are moved out, so files must not be read below this line.
  call.files = std::move(files);
  call.recipients = recipients_of(o, persons);
  // The scheduler takes the subject, time and date of the first recipient that has them.
  call.recipients.front().subject = o.subject.value_or("");
  // Both texts may be empty. "--at 14:30" alone sets the time and leaves the date empty, while
  // "now + 2 hours" sets both.
  call.recipients.front().time = when->at.value_or("");
  call.recipients.front().date = when->on.value_or("");
  call.options = scheduling::Options{.cover_page = std::nullopt, .font = std::nullopt, .resolution = o.high_res ? 1u : 0u};
  call.mode = scheduling::kModeNew;
  // Progress is shown only on a terminal because it redraws one line: "\r" after pages 1 and 2 of
  // 3, "\n" after page 3. In a log file these would pile up.
  if (::isatty(STDERR_FILENO) == 1)
    call.env.conversion_progress = [&err](const std::string& path, unsigned done, unsigned pages) {
      err << "brivon: " << path << ": page " << done << " of " << pages << (done == pages ? "\n" : "\r") << std::flush;
    };
  call.priority = priority;
  call.cover_page = cover_page;
  call.cover_message = message;

  MessageLog messages;
  auto scheduled = scheduling::schedule_fax(call);
  if (!scheduled) {
    Error why = scheduled.error();
    // An error about the spooled file would name a temporary path that means nothing to the user,
    // so that detail is replaced before it is printed.
    if (spooled && why.detail == spooled->path()) why.detail = "standard input";
    report(err, client.server(), why.text());
    return code(Exit::Failure);
  }
  // The job number stands alone on its line, so a script can take the first line of the output and
  // hand it to wait.
  out << scheduled->job_id << '\n';
  return code(Exit::Ok);
}

}  // namespace brivon::cli
