/*
 * Runs a print monitor library inside a long-lived host and feeds it jobs from a local socket.
 * Starting loads the monitor, initialises it with callbacks into the host, then listens; one
 * thread accepts clients and gives each its own thread, which handles a single job or port request
 * and sends a reply. A lock guards the table of connections and the list of finished ones, and
 * another keeps port requests apart. Teardown runs the other way: threads end before the monitor
 * shuts down, and its library is unloaded last. The client functions at the end speak the same
 * protocol from the other side.
 */
#include "brivon/capture/spool_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "brivon/base/text.h"
#include "brivon/capture/capture_socket.h"
#include "brivon/capture/portcap.h"
#include "brivon/capture/seqpacket.h"
#include "brivon/capture/spooler_registry.h"
#include "brivon/platform/pipe_path.h"

namespace brivon::capture {
namespace {


// Decodes sequences of one to three bytes into single UTF-16 units: C3 A9 becomes 0xE9. A
// four-byte character becomes one question mark, as does a stray or cut-off byte, so no surrogate
// pairs are made for characters beyond U+FFFF.
std::u16string widen(std::string_view utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const u8 c = u8(utf8[i]);
    char32_t cp = c;
    size_t len = 1;
    if (c >= 0xE0 && c < 0xF0 && i + 2 < utf8.size()) {
      cp = (c & 0x0F) << 12 | (u8(utf8[i + 1]) & 0x3F) << 6 | (u8(utf8[i + 2]) & 0x3F);
      len = 3;
    } else if (c >= 0xC0 && c < 0xE0 && i + 1 < utf8.size()) {
      cp = (c & 0x1F) << 6 | (u8(utf8[i + 1]) & 0x3F);
      len = 2;
    } else if (c >= 0x80) {
      cp = u'?';
      // Skipping four may pass the end of the text, which the loop condition catches.
      len = c >= 0xF0 ? 4 : 1;
    }
    out += char16_t(cp);
    i += len;
  }
  return out;
}
// Borrows the string's buffer, so the string must be a named variable that outlives the call using
// the pointer.
const PortcapChar* wide(const std::u16string& s) { return reinterpret_cast<const PortcapChar*>(s.c_str()); }

std::optional<uid_t> local_uid(const std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buf(4096);
  // An unknown name returns zero with a null result, so both have to be checked.
  if (::getpwnam_r(name.c_str(), &entry, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
  return found->pw_uid;
}

// The result of the send is ignored: a client that has gone away cannot be told anything.
void reply(int fd, u32 code) {
  u8 b[4];
  put_u32le(b, 0, code);
  seqpacket::send_message(fd, b);
}

// The monitor's exports, looked up by name.
struct MonitorLibrary {
  void* handle = nullptr;
  decltype(&InitializeMonitor) initialize = nullptr;
  decltype(&ShutdownMonitor) shutdown = nullptr;
  decltype(&EnumPortsW) enum_ports = nullptr;
  decltype(&OpenPort) open_port = nullptr;
  decltype(&StartDocPort) start_doc = nullptr;
  decltype(&WritePort) write_port = nullptr;
  decltype(&EndDocPort) end_doc = nullptr;
  decltype(&ClosePort) close_port = nullptr;
  decltype(&AddPortW) add_port = nullptr;
  decltype(&DeletePortW) delete_port = nullptr;

  Status load(const std::string& path) {
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return make_error(1, "brivon-spoold: cannot load the print monitor", ::dlerror());
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      // The cast trusts the library to export functions with the signatures declared in portcap.h;
      // dlsym() checks only the name.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(handle, name));
      ok = ok && fn;
    };
    get(initialize, "InitializeMonitor");
    get(shutdown, "ShutdownMonitor");
    get(enum_ports, "EnumPortsW");
    get(open_port, "OpenPort");
    get(start_doc, "StartDocPort");
    get(write_port, "WritePort");
    get(end_doc, "EndDocPort");
    get(close_port, "ClosePort");
    get(add_port, "AddPortW");
    get(delete_port, "DeletePortW");
    // A failed load leaves the handle set, and the destructor closes it.
    if (!ok) return make_error(2, "brivon-spoold: the print monitor lacks an export", path);
    return {};
  }
  ~MonitorLibrary() {
    if (handle) ::dlclose(handle);
  }
};

}  // namespace

struct SpoolHost::Impl {
  SpoolHostOptions options;
  MonitorLibrary monitor;
  // Set only after a successful initialise, so a start that fails earlier does not shut down a
  // monitor that was never set up.
  bool initialized = false;
  std::vector<uid_t> trusted;
  int listen_fd = -1;
  // A byte written to the second end makes the accept loop return.
  int wake[2] = {-1, -1};
  std::thread accept_thread;
  // Guards connections and finished, which the accept thread, the connection threads and stop()
  // share.
  std::mutex mu;
  std::map<int, std::thread> connections;  // fd -> its thread
  // Descriptors whose thread is done but not yet joined; they stay open and in connections until
  // then, so the system cannot give the same number to a new client.
  std::vector<int> finished;
  std::mutex admin_mu;      // one port request at a time
  // Set only during an add request, under admin_mu.
  std::string chosen_name;  // the server AddPortW's selection gives

  ~Impl() {
    // Must come first: connection threads still call the monitor and the accept thread still polls
    // the descriptors closed below.
    stop();
    if (initialized) monitor.shutdown();
    if (listen_fd >= 0) ::close(listen_fd);
    for (int fd : wake)
      if (fd >= 0) ::close(fd);
  }

  void stop() {
    // A start that failed before the thread existed has nothing to stop.
    if (!accept_thread.joinable()) return;
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wake[1], &b, 1);
    // Once this thread is joined no new connection can appear, so the table emptied below is
    // complete.
    accept_thread.join();
    std::map<int, std::thread> running;
    {
      std::lock_guard lock(mu);
      // Wakes threads blocked in recv_message(), which then see the connection end and leave their
      // job unfinished.
      for (auto& [fd, t] : connections) ::shutdown(fd, SHUT_RDWR);
      // The table is moved out and joined without the lock, since each thread takes the same lock
      // in its last step and a join under it would deadlock.
      running.swap(connections);
    }
    for (auto& [fd, t] : running) {
      t.join();
      ::close(fd);
    }
    ::unlink(options.job_socket.c_str());
  }

  bool trusted_peer(int fd) const {
    const auto uid = seqpacket::peer_uid(fd);
    return uid && std::find(trusted.begin(), trusted.end(), *uid) != trusted.end();
  }

  // Joins threads that have finished serving and closes their descriptors. A descriptor is listed
  // only after serve() has returned, so the join is short and does not hold up new clients. The
  // entry leaves the table before the close, because the number may be reused from then on.
  void reap() {
    std::vector<int> done;
    {
      std::lock_guard lock(mu);
      done.swap(finished);
    }
    for (int fd : done) {
      std::thread t;
      {
        std::lock_guard lock(mu);
        auto it = connections.find(fd);
        if (it == connections.end()) continue;
        t = std::move(it->second);
        connections.erase(it);
      }
      t.join();
      ::close(fd);
    }
  }

  void accept_loop() {
    pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
      if (::poll(p, 2, -1) < 0 && errno != EINTR) return;
      if (p[1].revents) return;
      reap();
      if (!(p[0].revents & POLLIN)) continue;
      const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      // The listener is non-blocking, so when no client is waiting after all this fails instead of
      // hanging the loop.
      if (fd < 0) continue;
      if (!trusted_peer(fd)) {
        reply(fd, kJobRefused);
        ::close(fd);
        continue;
      }
      // Held while the thread is created and stored, so even a very short connection cannot report
      // itself finished before its entry is in the table.
      std::lock_guard lock(mu);
      connections[fd] = std::thread([this, fd] {
        serve(fd);
        std::lock_guard done_lock(mu);
        finished.push_back(fd);
      });
    }
  }

  void serve(int fd) {
    // The largest message is a type byte and a full chunk, 32769 bytes; the size recv_message()
    // returns shows when one was longer than the buffer.
    std::vector<u8> buf(kMaxJobChunk + 2);
    const auto n = seqpacket::recv_message(fd, buf);
    if (!n || *n == 0 || *n > buf.size()) return reply(fd, kJobBadRequest);
    const std::span<const u8> first(buf.data(), *n);
    switch (first[0]) {
      case kJobHeader: return run_job(fd, first);
      case kAddPort:
      case kRemovePort: return port_request(fd, first[0], std::string(first.begin() + 1, first.end()));
      default: return reply(fd, kJobBadRequest);
    }
  }

  void port_request(int fd, u8 request, const std::string& name) {
    // Only root and the host's own account change ports; CUPS's account only prints.
    const auto uid = seqpacket::peer_uid(fd);
    // A narrower rule than the one at accept, so a client may be allowed to print and still be
    // refused here.
    if (!uid || (*uid != 0 && *uid != ::geteuid())) return reply(fd, kJobRefused);
    std::lock_guard lock(admin_mu);
    if (request == kAddPort) {
      // Two backslashes and at least one more character are required; for \\FAXSRV only FAXSRV
      // goes to the name check.
      if (name.size() < 3 || name.rfind("\\\\", 0) != 0 || !platform::check_server_name(name.substr(2)))
        return reply(fd, kJobBadRequest);
      // The monitor asks for the server through the choose_server callback during add_port(), so
      // the name must be in place first. Clearing it afterwards makes that callback decline at
      // other times.
      chosen_name = name;
      const std::u16string m = widen(kMonitorName);
      const int ok = monitor.add_port(nullptr, nullptr, wide(m));
      chosen_name.clear();
      return reply(fd, ok ? kJobDone : kJobFailed);
    }
    const std::u16string port = widen(name);
    reply(fd, monitor.delete_port(nullptr, nullptr, wide(port)) ? kJobDone : kJobNoPort);
  }

  void run_job(int fd, std::span<const u8> first) {
    auto header = decode_job_header(first);
    if (!header) return reply(fd, kJobBadRequest);
    // The job belongs to the user named in the header, not to the account that connected, which is
    // usually the one CUPS runs its backend under.
    const auto uid = local_uid(header->user);
    if (!uid) return reply(fd, kJobRefused);
    // A header for FAXSRV opens the port \\FAXSRV\Brivon.
    const std::u16string port_name = widen("\\\\" + header->server + "\\Brivon");
    void* port = nullptr;
    // From here on each way out has to close the port.
    if (!monitor.open_port(wide(port_name), &port)) return reply(fd, kJobNoPort);
    const std::u16string title = widen(header->title), user = widen(header->user),
                         fax = widen(header->fax_number), printer = widen(header->printer);
    // Holds pointers into the strings above, which therefore live until the function ends. A
    // missing fax number is passed as null, not as empty text.
    const PortcapDocInfo doc{wide(title), wide(user), *uid, fax.empty() ? nullptr : wide(fax)};
    if (!monitor.start_doc(port, wide(printer), header->job_id, 1, &doc)) {
      monitor.close_port(port);
      return reply(fd, kJobFailed);
    }
    std::vector<u8> buf(kMaxJobChunk + 2);
    for (;;) {
      const auto n = seqpacket::recv_message(fd, buf);
      // The size is tested before the type byte, since after a failed or empty receive the buffer
      // still holds the previous message.
      const bool data = n && *n >= 1 && *n <= kMaxJobChunk + 1 && buf[0] == kJobData;
      const bool end = n && *n == 1 && buf[0] == kJobEnd;
      uint32_t written = 0;
      // A partial write counts as a failure, because the rest of the chunk is not offered again.
      if (data && monitor.write_port(port, buf.data() + 1, uint32_t(*n - 1), &written) && written == *n - 1) continue;
      if (end) break;
      // A job cut off or damaged is never delivered: closing the port without its end drops it.
      monitor.close_port(port);
      // A valid chunk here means the monitor did not take it; otherwise the message was wrong or
      // the connection ended.
      return reply(fd, data ? kJobFailed : kJobBadRequest);
    }
    const bool delivered = monitor.end_doc(port);
    monitor.close_port(port);
    reply(fd, delivered ? kJobDone : kJobFailed);
  }

  // The spooler's port list for AddPortW: this host has one monitor, so its own ports.
  uint32_t list_ports(char* out, uint32_t size) {
    uint32_t needed = 0, returned = 0;
    // This first call only learns the size needed; the second fills the buffer.
    monitor.enum_ports(nullptr, 1, nullptr, 0, &needed, &returned);
    std::vector<u8> raw(needed);
    std::string names;
    if (needed && monitor.enum_ports(nullptr, 1, raw.data(), needed, &needed, &returned)) {
      for (uint32_t i = 0; i < returned; ++i) {
        // Each entry is a four-byte offset to a zero-ended text of two-byte units; the bound stops
        // a text without an end at the buffer's edge.
        for (size_t at = get_u32le(raw, 4 * i); at + 1 < raw.size() && get_u16le(raw, at); at += 2)
          names += char(get_u16le(raw, at));
        names += '\0';
      }
    }
    names += '\0';
    if (out && size >= names.size()) std::memcpy(out, names.data(), names.size());
    return uint32_t(names.size());
  }
};

SpoolHost::SpoolHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying the pointer needs the complete Impl, whose destructor does the
// stopping.
SpoolHost::~SpoolHost() = default;

Result<std::unique_ptr<SpoolHost>> SpoolHost::start(SpoolHostOptions options) {
  auto impl = std::make_unique<Impl>();
  Impl& m = *impl;
  if (options.capture_socket.empty()) options.capture_socket = default_capture_socket();
  if (options.spool_dir.empty()) options.spool_dir = default_spool_dir();
  if (options.registry_path.empty()) options.registry_path = default_registry_path();
  if (options.pipe_root.empty()) options.pipe_root = platform::pipe_root();
  if (options.computer_name.empty()) options.computer_name = platform::local_host_name();
  // Moved in before any pointer is taken: the monitor gets c_str() pointers into these options and
  // the address of the Impl. Both stay valid when the unique_ptr is moved at the end, since the
  // Impl itself stays where it is.
  m.options = std::move(options);
  m.trusted = m.options.trusted_uids;
  m.trusted.push_back(0);
  m.trusted.push_back(::geteuid());
  // A system without this account simply adds nothing.
  if (const auto lp = local_uid("lp")) m.trusted.push_back(*lp);

  auto monitors = registered_monitors(m.options.registry_path);
  if (!monitors) return make_error(int(monitors.error().code), "brivon-spoold: cannot read the registry", monitors.error().detail);
  const auto it = std::find_if(monitors->begin(), monitors->end(),
                               [](const RegisteredMonitor& r) { return equals_ignore_case(r.name, kMonitorName); });
  if (it == monitors->end())
    return make_error(3000, "brivon-spoold: the print monitor is not registered (capinstall)", m.options.registry_path);
  if (auto ok = m.monitor.load(it->library); !ok) return ok.error();

  // Users reach their own folders below it, and nothing else (whatever the service's umask).
  if (::mkdir(m.options.spool_dir.c_str(), 0711) == 0) ::chmod(m.options.spool_dir.c_str(), 0711);
  PortcapHost host{};
  host.size = sizeof host;
  host.registry_path = m.options.registry_path.c_str();
  host.spool_dir = m.options.spool_dir.c_str();
  host.capture_socket = m.options.capture_socket.c_str();
  host.pipe_root = m.options.pipe_root.c_str();
  host.computer_name = m.options.computer_name.c_str();
  host.context = &m;
  host.choose_server = [](void* context, void*, char* name, uint32_t size) {
    auto* self = static_cast<Impl*>(context);
    // The buffer must also hold the terminator. Returning 0 says that no server was chosen.
    if (self->chosen_name.empty() || self->chosen_name.size() >= size) return 0;
    std::memcpy(name, self->chosen_name.c_str(), self->chosen_name.size() + 1);
    return 1;
  };
  host.spooler_ports = [](void* context, char* buf, uint32_t size) {
    return static_cast<Impl*>(context)->list_ports(buf, size);
  };
  if (!m.monitor.initialize(&host)) return make_error(4, "brivon-spoold: the print monitor did not initialise");
  m.initialized = true;

  // Any local account may connect; the accept loop decides by uid, so an unwanted client gets a
  // refusal as its reply rather than a failed connect.
  auto fd = seqpacket::listen_seqpacket(m.options.job_socket, 0666);
  if (!fd) return fd.error();
  m.listen_fd = *fd;
  if (::pipe2(m.wake, O_CLOEXEC) != 0) return make_error(errno, "brivon-spoold: cannot make a pipe");
  // Started last, when everything the connection threads use is set up.
  m.accept_thread = std::thread([&m] { m.accept_loop(); });
  return std::unique_ptr<SpoolHost>(new SpoolHost(std::move(impl)));
}

namespace {

Result<int> connect_host(const std::string& job_socket) {
  const int fd = seqpacket::connect_seqpacket(job_socket);
  if (fd < 0) return make_error(errno, "brivon-spoold is not running", job_socket + ": " + std::strerror(errno));
  return fd;
}

// Takes over the descriptor and closes it on each path. It waits without a time limit; a host that
// closes without answering gives an error.
Result<u32> await_reply(int fd) {
  const int ready = seqpacket::wait_readable(fd, -1, -1);
  const auto answer = ready == 1 ? seqpacket::recv_u32(fd) : std::nullopt;
  ::close(fd);
  if (!answer) return make_error(EPIPE, "brivon-spoold: no answer");
  return *answer;
}

// A message that would not fit the socket's buffer waits until the host has read the last one.
bool send_blocking(int fd, std::span<const u8> bytes) {
  for (;;) {
    // Without MSG_DONTWAIT a full buffer blocks, which slows the sender to the host's pace.
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n == ssize_t(bytes.size());
  }
}

}  // namespace

Result<u32> submit_job(const std::string& job_socket, const JobHeader& header, int in) {
  // Encoded before connecting, so a header that does not fit never reaches the host.
  auto record = encode_job_header(header);
  if (!record) return record.error();
  auto fd = connect_host(job_socket);
  if (!fd) return fd.error();
  auto fail = [&](const char* why) -> Error {
    ::close(*fd);
    return make_error(EPIPE, why);
  };
  if (!send_blocking(*fd, *record)) return await_reply(*fd);  // refused at once: the reply tells why
  std::vector<u8> chunk(kMaxJobChunk + 1);
  chunk[0] = kJobData;
  for (;;) {
    // Read in behind the type byte, which stays in place for each message. A short read just makes
    // a smaller message: 100000 bytes in full reads go as three chunks of 32768 and one of 1696.
    const ssize_t n = ::read(in, chunk.data() + 1, kMaxJobChunk);
    if (n < 0 && errno == EINTR) continue;
    // Closing without the end message makes the host drop the job, so a half-read file is not
    // delivered.
    if (n < 0) return fail("brivon: cannot read the job");
    if (n == 0) break;
    // The host may have answered and closed early, so a failed send still looks for its reply.
    if (!send_blocking(*fd, std::span<const u8>(chunk.data(), size_t(n) + 1))) return await_reply(*fd);
  }
  const u8 end = kJobEnd;
  if (!send_blocking(*fd, std::span<const u8>(&end, 1))) return await_reply(*fd);
  return await_reply(*fd);
}

Result<u32> send_port_request(const std::string& job_socket, u8 request, const std::string& name) {
  auto fd = connect_host(job_socket);
  if (!fd) return fd.error();
  // The name follows the type byte without a terminator; the host takes the rest of the message as
  // the name.
  const std::string message = char(request) + name;
  if (!send_blocking(*fd, std::span(reinterpret_cast<const u8*>(message.data()), message.size())))
    return await_reply(*fd);
  return await_reply(*fd);
}

}  // namespace brivon::capture
