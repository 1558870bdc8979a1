// EndDocPort without a fax monitor: the monitor connects to the port's server itself, learns the
// job's user with SYS_FIND_USER (the server must trust this host to act for its users) and calls
// the scheduler in mode 1 with the spool file.
#include <unistd.h>

#include "brivon/base/text.h"
#include "brivon/capture/monitor.h"
#include "brivon/link/link.h"
#include "brivon/link/session.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/temp_file.h"
#include "brivon/records/link.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/schedule.h"

namespace brivon::capture {
namespace {

constexpr std::string_view kErrorCaption = "Error";  // string 2
constexpr std::string_view kNoServer = "The system could not find a preferred server setting within the registry.";  // 22
constexpr std::string_view kServerMissing =
    "The fax server selected (or one of its components) could not be located.";  // 23
constexpr std::string_view kNotAuthenticated = "The current user could not be authenticated with the fax server.";  // 24

void show_error(std::string_view text) {
  link::MessageLiteral(text, kErrorCaption, link::Buttons::Ok, link::Icon::Error);
}

// SYS_FIND_USER: the user id, or nullopt when the server does not know (or trust us with) the name.
std::optional<u32> find_user(link::Link& link, std::string_view name) {
  if (name.empty() || name.size() > link::kMaxUserName) return std::nullopt;
  std::vector<u8> r(link::sys_size(link::SYS_FIND_USER), 0);
  put_text(r, link::FindUserRec::user.at, link::FindUserRec::user.width, name);
  if (link.sys_request(r, link::SYS_FIND_USER) != 0) return std::nullopt;
  const u32 id = link::get(r, link::FindUserRec::user_id);
  return id ? std::optional(id) : std::nullopt;
}

}  // namespace

bool Monitor::schedule_directly(const std::string& spool_path, const DocumentInfo& doc, const std::string& port) {
  if (spool_path.size() >= kMaxDirectSchedulePath) return false;
  const std::string port_server = server_of_port(port);
  const bool local = equals_ignore_case(port_server, host_.computer_name);
  const std::string server = local ? std::string(".") : port_server;
  bool done = false;
  {
    if (!host_.transport) return false;
    // Jobs end on several spooler threads at once; the scheduler keeps per-process state.
    std::lock_guard serial(schedule_mu_);
    link::Link link(*host_.transport);
    if (server.empty() || !link.set_server_name(server)) {
      show_error(kNoServer);
      return false;
    }
    if (!link.connect()) {
      show_error(kServerMissing);
      return false;
    }
    const auto user_id = find_user(link, doc.user_name);
    if (!user_id) {
      show_error(kNotAuthenticated);
      link.disconnect();
      return false;
    }
    const JobRecipient to = recipient_of(doc.document_name, doc.fax_number);
    scheduling::FileEntry file{spool_path, to.document, scheduling::kFileDeleteWhenDone,
                               scheduling::detect_document_type(spool_path).type};
    // PostScript goes as fax pages when the host can render them.
    std::optional<platform::TempFile> pages;
    if ((file.type == scheduling::kTypePostscript1 || file.type == scheduling::kTypePostscript2) &&
        host_.render_postscript) {
      auto tiff = platform::TempFile::create("brivon-fax", ".tif");
      if (tiff && host_.render_postscript(spool_path, tiff->path())) {
        file.path = tiff->path();
        file.type = scheduling::kTypeTiff;
        pages = std::move(*tiff);
      }
    }
    scheduling::ScheduleCall call;
    call.faxbios = link.faxbios_channel();
    call.system = link.system_channel();
    call.user_id = *user_id;
    call.files = {file};
    if (!to.fax_number.empty()) {
      scheduling::Recipient r;
      r.fax_number = to.fax_number;
      call.recipients.push_back(std::move(r));
    }
    call.options = scheduling::Options{};
    call.mode = scheduling::kModeMonitor;
    call.env.computer_name = [this] { return host_.computer_name; };
    auto scheduled = scheduling::schedule_fax(call);
    done = scheduled.ok();
    link.disconnect();
  }
  // The file went to the server by upload, local server or not: nothing reads it here any more.
  if (done) ::unlink(spool_path.c_str());
  return done;
}

}  // namespace brivon::capture
