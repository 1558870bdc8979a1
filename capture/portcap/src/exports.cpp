// The C exports over brivon::capture::Monitor. One monitor per process.
#include "brivon/capture/portcap.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "brivon/capture/ghostscript.h"
#include "brivon/capture/monitor.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"

namespace {

using namespace brivon;
using namespace brivon::capture;

// Kept per thread, so a failure on one spooler thread does not overwrite another's reason. It must
// be read on the thread that made the call, and a later success does not clear it.
thread_local uint32_t last_error = 0;

// The host has no desktop: the monitor's message boxes go to its log (standard error).
class LoggedMessages : public link::MessageService {
 public:
  link::Answer show(const link::MessageRequest& r) override {
    std::fprintf(stderr, "portcap32: %s: %s\n", r.caption.c_str(), r.text.c_str());
    return link::Answer::Ok;
  }
};
LoggedMessages logged_messages;

// The monitor holds plain pointers to capture and transport. Members are destroyed in reverse
// order, so it must stay declared after both to go first.
struct Loaded {
  PortcapHost host{};
  std::unique_ptr<CaptureServer> capture;
  std::unique_ptr<platform::Transport> transport;
  std::unique_ptr<Monitor> monitor;
};
std::mutex loaded_mu;
std::unique_ptr<Loaded> loaded;

// Returns 0, the exports' failure value, so a caller can record the code and return in one
// statement.
int fail(uint32_t code) {
  last_error = code;
  return 0;
}

// UTF-16 to UTF-8, with null read as an empty text. U+00E9 takes the two-byte form C3 A9 and
// U+20AC the three-byte form E2 82 AC.
std::string narrow(const PortcapChar* s) {
  std::string out;
  if (!s) return out;
  for (; *s; ++s) {
    const char32_t c = *s;  // names and titles: the Basic Multilingual Plane is enough
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string widen(std::string_view s) {
  // Printer names are ASCII in practice; other bytes pass as Latin-1.
  std::u16string out;
  // The step through u8 matters where char is signed: byte E9 would otherwise widen to FFE9
  // instead of 00E9.
  for (char c : s) out += char16_t(u8(c));
  return out;
}

Monitor* monitor() { return loaded ? loaded->monitor.get() : nullptr; }

// What the host's void* port handle points to. job is set from StartDocPort to EndDocPort and null
// otherwise, which is how the calls tell whether a document is open.
struct OpenedPort {
  std::string name;
  std::unique_ptr<Monitor::Job> job;
};

}  // namespace

extern "C" {

int InitializeMonitor(const PortcapHost* host) try {
  std::lock_guard lock(loaded_mu);
  // A struct smaller than this one lacks fields that are read below, so it is refused before any
  // of them is used.
  if (!host || host->size < sizeof(PortcapHost) || !host->registry_path || !host->spool_dir)
    return fail(kErrorInvalidParameter);
  // Everything is built in this local object and moved to loaded only at the end, so a failure on
  // the way frees the parts already made.
  auto l = std::make_unique<Loaded>();
  l->host = *host;
  if (!link::message_service()) link::set_message_service(&logged_messages);
  if (host->capture_socket && *host->capture_socket) {
    CaptureServerOptions o;
    o.socket_path = host->capture_socket;
    auto server = CaptureServer::start(o);
    if (!server) return fail(kErrorGenFailure);
    l->capture = std::move(*server);
  }
  l->transport = platform::make_socket_transport(host->pipe_root ? host->pipe_root : platform::pipe_root());
  MonitorHost m;
  m.registry_path = host->registry_path;
  m.spool_dir = host->spool_dir;
  m.capture = l->capture.get();
  m.computer_name = host->computer_name ? host->computer_name : platform::local_host_name();
  m.transport = l->transport.get();
  m.render_postscript = render_postscript_with_ghostscript;
  // The callbacks below outlive this call, so each keeps its own copy of the struct. The functions
  // and the context it points to must stay valid as long as the monitor.
  const PortcapHost h = *host;
  m.choose_server = [h](void* owner) -> std::optional<std::string> {
    char name[64] = {};
    // The size passed is 63, so the last byte of the zeroed buffer stays a terminator.
    if (!h.choose_server || !h.choose_server(h.context, owner, name, sizeof name - 1)) return std::nullopt;
    return std::string(name);
  };
  m.spooler_ports = [h]() -> std::optional<std::vector<std::string>> {
    if (!h.spooler_ports) return std::nullopt;
    const uint32_t needed = h.spooler_ports(h.context, nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::string buf(needed, '\0');
    // The first call asks for the size and this one fills the buffer. If the list changed size in
    // between, the answer is "cannot tell" and not a cut list.
    if (h.spooler_ports(h.context, buf.data(), needed) != needed) return std::nullopt;
    std::vector<std::string> names;
    // For "a\0bc\0\0" the names start at 0 and 2; at 5 the empty name ends the list.
    for (size_t at = 0; at < buf.size() && buf[at];) {
      names.emplace_back(buf.c_str() + at);
      at += names.back().size() + 1;
    }
    return names;
  };
  m.cancel_job = [h](const std::string& printer, u32 job_id) {
    if (!h.cancel_job) return;
    const std::u16string p = widen(printer);
    // The text lives only until this callback returns.
    h.cancel_job(h.context, reinterpret_cast<const PortcapChar*>(p.c_str()), job_id);
  };
  auto made = Monitor::initialize(std::move(m));
  if (!made) return fail(kErrorGenFailure);
  l->monitor = std::move(*made);
  loaded = std::move(l);
  return 1;
} catch (const std::bad_alloc&) {
  // Running out of memory becomes an error code here, so that the exception does not leave a C
  // function.
  return fail(kErrorGenFailure);
}

void ShutdownMonitor(void) {
  std::lock_guard lock(loaded_mu);
  // A job refers to the monitor destroyed here, so open ports must be closed before this call.
  loaded.reset();
}

int EnumPortsW(const PortcapChar*, uint32_t level, uint8_t* ports, uint32_t size, uint32_t* needed,
               uint32_t* returned) try {
  Monitor* m = monitor();
  if (!m || !needed || !returned) return fail(kErrorInvalidParameter);
  *returned = 0;
  // A null buffer becomes an empty span whatever size says, so a caller can ask for the needed
  // size first.
  auto r = m->enum_ports(level, std::span<u8>(ports, ports ? size : 0), *needed);
  if (!r) return fail(r.error().code);
  *returned = *r;
  return 1;
} catch (const std::bad_alloc&) {
  return fail(kErrorGenFailure);
}

int OpenPort(const PortcapChar* name, void** port) try {
  Monitor* m = monitor();
  if (!m || !port) return fail(kErrorInvalidParameter);
  const auto found = m->find_port(narrow(name));
  if (!found) return fail(kErrorFileNotFound);
  *port = new OpenedPort{*found, nullptr};
  return 1;
} catch (const std::bad_alloc&) {
  return fail(kErrorGenFailure);
}

int StartDocPort(void* port, const PortcapChar* printer_name, uint32_t job_id, uint32_t level,
                 const void* doc_info) try {
  Monitor* m = monitor();
  auto* p = static_cast<OpenedPort*>(port);
  // A port takes one document at a time: a second start before EndDocPort is an invalid parameter.
  if (!m || !p || level != 1 || !doc_info || p->job) return fail(kErrorInvalidParameter);
  const auto* info = static_cast<const PortcapDocInfo*>(doc_info);
  DocumentInfo doc{narrow(info->document_name), narrow(info->user_name), info->user_uid, narrow(info->fax_number)};
  auto job = m->start_job(p->name, narrow(printer_name), job_id, std::move(doc));
  if (!job) return fail(job.error().code);
  p->job = std::move(*job);
  return 1;
} catch (const std::bad_alloc&) {
  return fail(kErrorGenFailure);
}

int WritePort(void* port, const uint8_t* buffer, uint32_t size, uint32_t* written) {
  auto* p = static_cast<OpenedPort*>(port);
  // A null buffer is accepted only for a write of zero bytes.
  if (!p || !p->job || !written || (!buffer && size)) return fail(kErrorInvalidParameter);
  *written = 0;
  auto r = p->job->write(std::span<const u8>(buffer, size));
  if (!r) return fail(r.error().code);
  *written = uint32_t(*r);
  return 1;
}

int ReadPort(void*, uint8_t*, uint32_t, uint32_t*) { return fail(kErrorNotSupported); }

int EndDocPort(void* port) {
  auto* p = static_cast<OpenedPort*>(port);
  if (!p || !p->job) return fail(kErrorInvalidParameter);
  const JobOutcome outcome = p->job->end();
  // The job is dropped after a failed end too, so the same handle can start another document.
  p->job.reset();
  return outcome == JobOutcome::Failed ? fail(kErrorGenFailure) : 1;
}

int ClosePort(void* port) {
  // Deletes what OpenPort allocated, with any job still open on it; the handle must not be used
  // afterwards.
  delete static_cast<OpenedPort*>(port);
  return 1;
}

int AddPortW(const PortcapChar*, void* owner, const PortcapChar* monitor_name) try {
  Monitor* m = monitor();
  if (!m) return fail(kErrorInvalidParameter);
  auto r = m->add_port(owner, narrow(monitor_name));
  return r ? 1 : fail(r.error().code);
} catch (const std::bad_alloc&) {
  return fail(kErrorGenFailure);
}

int ConfigurePortW(const PortcapChar*, void*, const PortcapChar*) {
  link::MessageLiteral("There is nothing to configure for this port.", "Brivon Port", link::Buttons::Ok,
                       link::Icon::Information);
  return 1;
}

int DeletePortW(const PortcapChar*, void*, const PortcapChar* port_name) try {
  Monitor* m = monitor();
  if (!m) return fail(kErrorInvalidParameter);
  return m->delete_port(narrow(port_name)) ? 1 : fail(kErrorFileNotFound);
} catch (const std::bad_alloc&) {
  return fail(kErrorGenFailure);
}

uint32_t PortcapLastError(void) { return last_error; }

}  // extern "C"
