/*
 * Keeps a list of printer ports that is mirrored in a registry file, and carries print jobs from a
 * private spool file to a fax destination. A job goes through start_job, write and end: the first
 * creates the file, the second appends to it, and end offers it to the user's fax monitor before
 * it tries to schedule it directly. mu_ guards the port list, and hand_over_mu_ lets one hand-over
 * run at a time.
 */
#include "brivon/capture/monitor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "brivon/base/text.h"
#include "brivon/capture/spooler_registry.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/settings.h"

namespace brivon::capture {
namespace {

// The monitor's string table.
constexpr std::string_view kCaption = "Brivon Port";                                   // 300
constexpr std::string_view kPortExists = "Port %s already exists.";                     // 302

// A folder that is already there passes only if this process's user owns it and group and others
// have no access. lstat keeps a symbolic link from passing as the directory it points to.
bool make_private_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

// The caller must leave 2 * (size + 1) bytes from at on, as a 16-bit zero follows the text.
void put_utf16le(std::span<u8> out, size_t at, std::string_view text) {
  // Port names are server names and "Brivon": ASCII, one 16-bit unit per character.
  for (char c : text) {
    put_u16le(out, at, u16(u8(c)));
    at += 2;
  }
  put_u16le(out, at, 0);
}

}  // namespace

// A fax number given as an option wins and leaves the title whole. Otherwise "fax:5551234
// Quarterly letter" splits at its first space into the number 5551234 and the document "Quarterly
// letter". If the number part is empty or holds other characters, as in "fax:call me", the whole
// title is the document and the number stays empty.
JobRecipient recipient_of(std::string_view title, std::string_view fax_number_option) {
  if (!fax_number_option.empty()) return {std::string(fax_number_option), std::string(title)};
  if (title.size() > 4 && equals_ignore_case(title.substr(0, 4), "fax:")) {
    std::string_view rest = title.substr(4);
    const size_t end = rest.find(' ');
    std::string number(rest.substr(0, end));
    std::string_view doc = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!number.empty() && number.find_first_not_of("0123456789+-()#*,") == std::string::npos)
      return {number, std::string(doc)};
  }
  return {"", std::string(title)};
}

Result<std::unique_ptr<Monitor>> Monitor::initialize(MonitorHost host) {
  auto names = registry_value_names(host.registry_path, kPortsKey);
  if (!names) return make_error(int(names.error().code), "portcap: cannot read the registry", names.error().detail);
  platform::FileSettingsStore registry(host.registry_path);
  if (!registry.status()) return registry.status().error();
  if (auto ok = registry.create_key(kPortsKey); !ok) return ok.error();
  std::unique_ptr<Monitor> m(new Monitor(std::move(host)));
  if (!make_private_folder(m->host_spool_dir()))
    return make_error(EACCES, "portcap: cannot make the spool folder", m->host_spool_dir());
  // A name longer than kMaxPortName stays in the registry but does not become a port.
  for (const std::string& n : *names)
    if (n.size() <= kMaxPortName) m->ports_.push_back(n);
  return m;
}

Monitor::~Monitor() = default;

std::string Monitor::host_spool_dir() const { return host_.spool_dir + "/host"; }

std::vector<std::string> Monitor::ports() const {
  std::lock_guard lock(mu_);
  return ports_;
}

// The front of the buffer is a table of 4-byte offsets, counted from the buffer's start, one for
// each name. needed is set before the size check, so a caller can ask with an empty buffer first.
// With no ports needed is 0, and even an empty buffer succeeds.
Result<u32, SpoolerError> Monitor::enum_ports(u32 level, std::span<u8> buffer, u32& needed) const {
  std::lock_guard lock(mu_);
  needed = 0;
  if (level != 1) return u32(0);
  for (const auto& p : ports_) needed += u32(4 + 2 * (p.size() + 1));
  if (buffer.size() < needed) return SpoolerError{kErrorInsufficientBuffer};
  size_t end = buffer.size();  // the names fill the buffer from its end
  for (size_t i = 0; i < ports_.size(); ++i) {
    end -= 2 * (ports_[i].size() + 1);
    put_u32le(buffer, 4 * i, u32(end));
    put_utf16le(buffer, end, ports_[i]);
  }
  return u32(ports_.size());
}

// Returns the name as stored, so a job opened as \\FAXSRV\BRIVON still carries the spelling that
// was added.
std::optional<std::string> Monitor::find_port(std::string_view name) const {
  std::lock_guard lock(mu_);
  for (const auto& p : ports_)
    if (equals_ignore_case(p, name)) return p;
  return std::nullopt;
}

Result<void, SpoolerError> Monitor::add_port(void* owner, std::string_view monitor_name) {
  if (!equals_ignore_case(monitor_name, kMonitorName)) return SpoolerError{kErrorInvalidParameter};
  if (!host_.choose_server) return SpoolerError{kErrorGenFailure};
  const auto server = host_.choose_server(owner);
  if (!server) return {};  // nothing chosen: nothing added, and that is no failure
  const std::string port = port_name_for(*server);
  if (port.size() > kMaxPortName) return SpoolerError{kErrorInvalidParameter};
  if (!host_.spooler_ports) return SpoolerError{kErrorGenFailure};
  const auto taken = host_.spooler_ports();
  if (!taken) return SpoolerError{kErrorGenFailure};
  // A name that is taken, in whatever case, is reported to the user by the message, and the caller
  // gets success with nothing added.
  for (const auto& t : *taken) {
    if (!equals_ignore_case(t, port)) continue;
    link::MessageLiteral(link::format_message(kPortExists, port), kCaption, link::Buttons::Ok, link::Icon::Error);
    return {};
  }
  std::lock_guard lock(mu_);
  ports_.push_back(port);
  platform::FileSettingsStore registry(host_.registry_path);
  if (!registry.status() || !registry.set(kPortsKey, port, std::string())) {
    // A failed add leaves the list as it was before the call.
    ports_.pop_back();
    return SpoolerError{kErrorGenFailure};
  }
  return {};
}

bool Monitor::delete_port(std::string_view port) {
  std::lock_guard lock(mu_);
  for (auto it = ports_.begin(); it != ports_.end(); ++it) {
    if (!equals_ignore_case(*it, port)) continue;
    platform::FileSettingsStore registry(host_.registry_path);
    // The entry is removed under its stored spelling, and before erase, which invalidates it.
    if (registry.status()) (void)registry.remove(kPortsKey, *it);
    ports_.erase(it);
    return true;
  }
  return false;
}

Result<std::unique_ptr<Monitor::Job>, SpoolerError> Monitor::start_job(std::string_view port, std::string printer, u32 job_id,
                                                                DocumentInfo doc) {
  const auto found = find_port(port);
  if (!found) return SpoolerError{kErrorInvalidHandle};
  std::string path = host_spool_dir() + "/faxXXXXXX";
  // mkostemp replaces the XXXXXX inside path, so path names the real file only after this call.
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);  // 0600
  if (fd < 0) return SpoolerError{kErrorGenFailure};
  return std::unique_ptr<Job>(new Job(*this, *found, std::move(printer), job_id, std::move(doc), fd, std::move(path)));
}

Monitor::Job::Job(Monitor& m, std::string port, std::string printer, u32 job_id, DocumentInfo doc, int fd,
                  std::string path)
    : monitor_(m), port_(std::move(port)), printer_(std::move(printer)), job_id_(job_id), doc_(std::move(doc)),
      fd_(fd), spool_path_(std::move(path)) {}

// A job dropped before end() takes its file with it. After end() the path is left alone, since
// end() has settled what becomes of the file.
Monitor::Job::~Job() {
  if (fd_ >= 0) ::close(fd_);
  if (!ended_) ::unlink(spool_path_.c_str());
}

Result<size_t, SpoolerError> Monitor::Job::write(std::span<const u8> bytes) {
  size_t done = 0;
  // ::write may take fewer bytes than asked, so the loop goes on until the span is used up.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return SpoolerError{kErrorGenFailure};
    done += size_t(n);
  }
  return done;
}

JobOutcome Monitor::Job::end() {
  ended_ = true;
  // A failed close can be the first sign that data was lost, so such a job is neither handed over
  // nor scheduled.
  const bool written = ::close(fd_) == 0;
  fd_ = -1;
  JobOutcome outcome = JobOutcome::Failed;
  if (written) {
    // A job whose fax monitor does not take it is scheduled directly rather than lost.
    if (monitor_.hand_over(spool_path_, doc_) == HandOver::Done)
      outcome = JobOutcome::HandedOver;
    else if (monitor_.schedule_directly(spool_path_, doc_, port_))
      outcome = JobOutcome::Scheduled;
  }
  if (monitor_.host_.cancel_job) monitor_.host_.cancel_job(printer_, job_id_);
  if (outcome == JobOutcome::Failed) ::unlink(spool_path_.c_str());
  return outcome;
}

HandOver Monitor::hand_over(const std::string& spool_path, const DocumentInfo& doc) {
  CaptureServer* capture = host_.capture;
  if (!capture || !capture->connected(doc.user_uid)) return HandOver::NoMonitor;
  // The lock is held through the call to capture, so a job waits here while another is handed
  // over, whichever user it belongs to.
  std::lock_guard serial(hand_over_mu_);
  // The user's own folder and a second name of the file there, owned by the user; the host's name
  // stays until the fax monitor took the file, so a failed hand-over still has the host's copy.
  const std::string folder = user_spool_dir(host_.spool_dir, doc.user_uid);
  if (::mkdir(folder.c_str(), 0700) == 0) {
    if (::chown(folder.c_str(), doc.user_uid, gid_t(-1)) != 0) return HandOver::Refused;
  }
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != doc.user_uid) return HandOver::Refused;
  // The slash is kept, so a file faxAb12 keeps its name in the user's folder. Both folders must be
  // on one file system, or link fails.
  const std::string handed = folder + spool_path.substr(spool_path.rfind('/'));
  if (::chown(spool_path.c_str(), doc.user_uid, gid_t(-1)) != 0 || ::link(spool_path.c_str(), handed.c_str()) != 0)
    return HandOver::Refused;
  const HandOver result = capture->hand_over(doc.user_uid, {handed, doc.document_name}, host_.hand_over_timeout);
  // Both names lead to one file, so the chown back to the host after a refusal also restores the
  // owner of the copy that direct scheduling reads.
  if (result == HandOver::Done) {
    ::unlink(spool_path.c_str());
  } else {
    ::unlink(handed.c_str());
    (void)::chown(spool_path.c_str(), ::geteuid(), gid_t(-1));
  }
  return result;
}

}  // namespace brivon::capture
