// send: one job to the numbers given, through the scheduling library without its dialog.
#include <sys/stat.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/link/local_time.h"
#include "brivon/records/jobs.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/times.h"
#include "client.h"
#include "commands.h"
#include "send_times.h"

namespace brivon::cli {

namespace {

// What reaches the server of each text; the scheduler would cut a longer one, so it is refused.
constexpr size_t kMaxNamePart = 19;
constexpr size_t kMaxCompany = 31;
constexpr size_t kMaxBilling = 21;
constexpr size_t kMaxSubject = 39;
constexpr size_t kMaxNumber = scheduling::kMaxDestinationFaxNumber;

size_t characters(std::string_view utf8) {
  size_t n = 0;
  for (const char c : utf8) n += (u8(c) & 0xC0) != 0x80;
  return n;
}

bool has_control(std::string_view text) {
  for (const char c : text) {
    if (u8(c) < 0x20 || u8(c) == 0x7F) return true;
  }
  return false;
}

struct TextLimit {
  const char* option;
  const std::optional<std::string>* value;
  size_t max;
};

// Usage problems of the recipient options; the first one is reported.
bool check_recipient_options(const Options& o, std::ostream& err) {
  if (o.numbers.empty()) {
    report(err, "send", "at least one recipient is needed (-d NUMBER)");
    return false;
  }
  for (const std::string& n : o.numbers) {
    if (n.empty() || has_control(n) || characters(n) > kMaxNumber) {
      report(err, n, "a fax number has 1 to " + std::to_string(kMaxNumber) + " characters");
      return false;
    }
  }
  for (const TextLimit& t : {TextLimit{"--company", &o.company, kMaxCompany}, TextLimit{"--billing", &o.billing, kMaxBilling},
                             TextLimit{"--subject", &o.subject, kMaxSubject}}) {
    if (*t.value && (has_control(**t.value) || characters(**t.value) > t.max)) {
      report(err, t.option, "at most " + std::to_string(t.max) + " characters");
      return false;
    }
  }
  if (o.name) {
    const std::string_view name = *o.name;
    const size_t space = name.find(' ');
    const std::string_view first = name.substr(0, space);
    const std::string_view last = space == std::string_view::npos ? std::string_view() : name.substr(space + 1);
    if (has_control(name) || characters(first) > kMaxNamePart || characters(last) > kMaxNamePart) {
      report(err, "--name", "first and last name have at most 19 characters each");
      return false;
    }
  }
  return true;
}

std::string base_name(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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

// A readable regular file of a kind the server takes; its document type.
std::optional<u16> document_type(const std::string& path, std::ostream& err) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !std::ifstream(path, std::ios::binary)) {
    report(err, path, "not a readable file");
    return std::nullopt;
  }
  const scheduling::Detection d = scheduling::detect_document_type(path);
  if (!d.supported()) {
    report(err, path, refusal_text(d.refusal));
    return std::nullopt;
  }
  return d.type;
}

}  // namespace

int send_command(const Context& context, const Options& o, std::ostream& out, std::ostream& err, std::istream& in) {
  if (!check_recipient_options(o, err)) return code(Exit::Usage);
  const auto when = send_times(o.at, o.on, link::local_epoch_now());
  if (!when) {
    report(err, when.error().detail, when.error().message);
    return code(Exit::Usage);
  }
  std::vector<scheduling::FileEntry> files;
  for (const std::string& path : o.operands) {
    const auto type = document_type(path, err);
    if (!type) return code(Exit::Failure);
    scheduling::FileEntry f;
    f.path = path;
    f.title = base_name(path);
    f.type = *type;
    files.push_back(std::move(f));
  }

  Client client(context, o);
  if (const Exit e = log_on(client, context, o, in, err); e != Exit::Ok) return code(e);
  link::Session& s = client.session();
  if (!s.has_right(link::kRightSchedule)) {
    report(err, s.user_name(), "the account may not schedule faxes (right \"Schedule Events\")");
    return code(Exit::Refused);
  }

  scheduling::ScheduleCall call;
  call.faxbios = client.link().faxbios_channel();
  call.system = client.link().system_channel();
  call.user_id = s.user_id();
  call.files = std::move(files);
  for (const std::string& number : o.numbers) {
    scheduling::Recipient r;
    r.fax_number = number;
    r.name = o.name.value_or("");
    r.company = o.company.value_or("");
    r.billing = o.billing.value_or("");
    // The scheduler takes the subject, time and date of the first recipient that has them.
    if (call.recipients.empty()) {
      r.subject = o.subject.value_or("");
      r.time = when->at.value_or("");
      r.date = when->on.value_or("");
    }
    call.recipients.push_back(std::move(r));
  }
  call.options = scheduling::Options{.cover_page = std::nullopt, .font = std::nullopt, .resolution = o.high_res ? 1u : 0u};
  call.mode = scheduling::kModeNew;

  MessageLog messages;
  auto scheduled = scheduling::schedule_fax(call);
  if (!scheduled) {
    report(err, client.server(), scheduled.error().text());
    return code(Exit::Failure);
  }
  out << scheduled->job_id << '\n';
  return code(Exit::Ok);
}

}  // namespace brivon::cli
