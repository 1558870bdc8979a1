// Pipes over SMB through libsmbclient. One library context per transport, so that both pipes of
// a server share one SMB session (the server pairs them by it).
#include "brivon/platform/smb_transport.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libsmbclient.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "brivon/base/text.h"
#include "brivon/platform/pipe_path.h"

namespace brivon::platform {
namespace {

// Writing through a volatile pointer keeps the compiler from dropping the zeros as dead stores.
// clear comes last because the loop needs the size.
void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// The pipe name of "\\SERVER\pipe\NAME".
Result<std::string> pipe_name_of(std::string_view pipe_path) {
  const std::string_view marker = "\\pipe\\";
  const size_t at = pipe_path.find(marker);
  if (!pipe_path.starts_with("\\\\") || at == std::string_view::npos)
    return make_error(kErrBadPipePath, "platform: not a pipe path", std::string(pipe_path));
  // Everything after the marker must be one plain name: \\SRV\pipe\abc gives abc, while
  // \\SRV\pipe\a\b is refused.
  const std::string_view name = pipe_path.substr(at + marker.size());
  if (name.empty() || name.find_first_of("\\/") != std::string_view::npos)
    return make_error(kErrBadPipePath, "platform: not a pipe path", std::string(pipe_path));
  return std::string(name);
}

// Whether anything answers on host:port within a few seconds: tells an unreachable host from a
// server that refused what was asked of it.
bool reachable(const SmbServer& server) {
  // The zeroed family asks for IPv4 and IPv6 addresses alike.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(server.port ? server.port : 445);
  if (::getaddrinfo(server.host.c_str(), port.c_str(), &hints, &found) != 0) return false;
  bool ok = false;
  for (addrinfo* a = found; a != nullptr && !ok; a = a->ai_next) {
    // Non-blocking, so that connect returns at once and the poll below bounds the wait.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
      ok = true;
    } else if (errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      // poll also reports a refused connection as ready, so SO_ERROR has to tell success from
      // failure. The 5000 ms count for each address: a host with two silent addresses takes about
      // ten seconds.
      ok = ::poll(&p, 1, 5000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return ok;
}

// Client settings libsmbclient takes only from a configuration file: SMB2 or later, signing
// always, encryption whenever the server offers it. Loaded once per process.
void load_client_policy(SMBCCTX* ctx) {
  static std::once_flag once;
  std::call_once(once, [ctx] {
    // mkstemp writes the final name over the X characters, so this must be a writable array; the
    // later calls use the changed name.
    char path[] = "/tmp/brivon-smb-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return;
    const char text[] =
        "[global]\n"
        "client min protocol = SMB2_02\n"
        "client signing = required\n"
        "client ipc signing = required\n"
        "client smb encrypt = desired\n";
    // sizeof counts the closing zero byte, which does not belong in the file.
    const bool written = ::write(fd, text, sizeof text - 1) == ssize_t(sizeof text - 1);
    ::close(fd);
    if (written) (void)smbc_setConfiguration(ctx, path);
    ::unlink(path);
  });
}

// Declared ahead because SmbChannel holds a pointer to it. The channel methods that call it are
// defined after the class is complete.
class SmbTransportImpl;

// One open pipe. It owns file_, and a null file_ means closed; its share of the owner keeps the
// library context alive until the pipe has been closed.
class SmbChannel final : public Channel {
 public:
  SmbChannel(std::shared_ptr<SmbTransportImpl> owner, SMBCFILE* file) : owner_(std::move(owner)), file_(file) {}
  ~SmbChannel() override { close(); }
  bool write_all(std::span<const u8> bytes) override;
  bool read_all(std::span<u8> bytes) override;
  void close() override;
  bool timed_out() const override { return timed_out_; }

 private:
  // A failed call: one that waited too long closes the channel, so a late reply is never taken
  // for the answer to the next request.
  bool failed() {
    // Reads errno, so it must run right after the failed call. Other errors leave the pipe open
    // for the holder to close.
    if (errno == ETIMEDOUT) {
      timed_out_ = true;
      close();
    }
    return false;
  }

  std::shared_ptr<SmbTransportImpl> owner_;
  SMBCFILE* file_;
  bool timed_out_ = false;
};

// The library context and the credentials, kept while the transport or a channel lives.
class SmbTransportImpl : public std::enable_shared_from_this<SmbTransportImpl> {
 public:
  SmbTransportImpl(SmbServer server, SmbTransportOptions options)
      : server_(std::move(server)), options_(std::move(options)) {}
  // Each channel holds a share of this object, so no channel can still be using the context when
  // this runs.
  ~SmbTransportImpl() {
    if (ctx_ != nullptr) smbc_free_context(ctx_, 1);
    if (credentials_) wipe(credentials_->password);
  }

  Result<std::unique_ptr<Channel>> open(std::string_view pipe_path) {
    // The path is checked before start, so a bad one fails without creating a library context.
    auto name = pipe_name_of(pipe_path);
    if (!name) return name.error();
    if (auto ok = start(); !ok) return ok.error();
    const std::string url = server_url() + "/IPC$/" + *name;
    errno = 0;
    SMBCFILE* file = smbc_getFunctionOpen(ctx_)(ctx_, url.c_str(), O_RDWR, 0);
    if (file == nullptr) return open_error(std::string(pipe_path), errno);
    // shared_from_this works only if this object is held by a shared_ptr, as make_smb_transport
    // arranges.
    return std::unique_ptr<Channel>(new SmbChannel(shared_from_this(), file));
  }

  size_t pipeline_depth() const { return options_.pipeline_depth; }
  u64 round_trips() const { return round_trips_.load(); }

  ssize_t read(SMBCFILE* f, std::span<u8> bytes) {
    // Counted before the call, so failed reads and writes count too; opening and closing a pipe do
    // not.
    ++round_trips_;
    return smbc_getFunctionRead(ctx_)(ctx_, f, bytes.data(), bytes.size());
  }
  ssize_t write(SMBCFILE* f, std::span<const u8> bytes) {
    ++round_trips_;
    return smbc_getFunctionWrite(ctx_)(ctx_, f, bytes.data(), bytes.size());
  }
  void close(SMBCFILE* f) { (void)smbc_getFunctionClose(ctx_)(ctx_, f); }

 private:
  Status start() {
    // The context is made on the first open and reused by later ones, which lets the pipes share a
    // session.
    if (ctx_ != nullptr) return {};
    SMBCCTX* ctx = smbc_new_context();
    if (ctx == nullptr) return make_error(kErrConnect, "platform: libsmbclient cannot start");
    load_client_policy(ctx);
    // Lets the static auth callback find its way back to this object.
    smbc_setOptionUserData(ctx, this);
    smbc_setFunctionAuthDataWithContext(ctx, &SmbTransportImpl::auth);
    smbc_setOptionUseKerberos(ctx, options_.use_kerberos);
    smbc_setOptionFallbackAfterKerberos(ctx, true);
    smbc_setOptionUseCCache(ctx, options_.use_kerberos);
    // No anonymous or guest session ever carries the pipes.
    smbc_setOptionNoAutoAnonymousLogin(ctx, true);
    smbc_setOptionSmbEncryptionLevel(ctx, SMBC_ENCRYPTLEVEL_REQUEST);
    smbc_setOptionProtocols(ctx, "SMB2_02", "SMB3");
    // Capped at 86,400,000 ms, which is 24 hours, so the cast to int cannot overflow. Zero or less
    // leaves the library's own timeout in place.
    if (options_.reply_timeout.count() > 0) smbc_setTimeout(ctx, int(std::min<long long>(options_.reply_timeout.count(), 86'400'000)));
    if (smbc_init_context(ctx) == nullptr) {
      smbc_free_context(ctx, 0);
      return make_error(kErrConnect, "platform: libsmbclient cannot start");
    }
    // Set only after every step has worked, so after a failure the next open starts afresh.
    ctx_ = ctx;
    return {};
  }

  // Puts back the brackets that parse_smb_url took off: host ::1 with port 1445 ends in
  // [::1]:1445. Port 0 means none was given and is left out.
  std::string server_url() const {
    std::string url = std::string(kSmbScheme) +
                      (server_.host.find(':') != std::string::npos ? "[" + server_.host + "]" : server_.host);
    if (server_.port != 0) url += ":" + std::to_string(server_.port);
    return url;
  }

  // Whether a session can be had at all: the server's service pipe (every SMB server has one)
  // needs a logon and nothing more. libsmbclient reports a refused logon and a pipe closed to the
  // account alike.
  bool logon_works() const {
    // Cleared so that the test at the end sees only what this probe set. Errors other than the
    // three named there count as a working logon, since they do not point to a refused account.
    errno = 0;
    SMBCFILE* probe = smbc_getFunctionOpen(ctx_)(ctx_, (server_url() + "/IPC$/srvsvc").c_str(), O_RDWR, 0);
    if (probe != nullptr) {
      (void)smbc_getFunctionClose(ctx_)(ctx_, probe);
      return true;
    }
    // EINVAL: no account to log on with at all (no ticket, no user name).
    return errno != EACCES && errno != EPERM && errno != EINVAL;
  }

  // The library calls this whenever it needs an account, and may do so repeatedly. The buffers
  // belong to the library, so the answers are copied into them within the given lengths.
  static void auth(SMBCCTX* ctx, const char*, const char*, char* workgroup, int workgroup_len, char* user,
                   int user_len, char* password, int password_len) {
    auto* self = static_cast<SmbTransportImpl*>(smbc_getOptionUserData(ctx));
    // asked_ is set even if no credentials come back, so the callback in options_ runs at most
    // once per transport.
    if (!self->asked_) {
      self->asked_ = true;
      if (self->options_.credentials) self->credentials_ = self->options_.credentials();
    }
    const auto copy = [](const std::string& from, char* to, int len) {
      if (len <= 0) return;
      // Leaves room for the closing zero and cuts longer text: with len 4, abcdef becomes abc.
      const size_t n = std::min(from.size(), size_t(len - 1));
      std::memcpy(to, from.data(), n);
      to[n] = '\0';
    };
    if (!self->credentials_) return;  // a Kerberos ticket or nothing
    // Without a domain, the workgroup the library filled in stays.
    if (!self->credentials_->domain.empty()) copy(self->credentials_->domain, workgroup, workgroup_len);
    copy(self->credentials_->user, user, user_len);
    copy(self->credentials_->password, password, password_len);
  }

  // Narrows a failed open down step by step, from host to logon to pipe. It contacts the server
  // again, so it can take several seconds; err is passed in because those calls overwrite errno.
  Error open_error(const std::string& pipe_path, int err) const {
    const std::string where = pipe_path + " on " + server_.host + (server_.port ? ":" + std::to_string(server_.port) : "");
    if (!reachable(server_))
      return make_error(kErrHostUnreachable, "platform: the SMB server cannot be reached", where);
    // Without credentials any error may stem from a missing logon, so the probe runs then too. If
    // a Kerberos ticket did work, ENOENT falls through to the missing pipe error below.
    if (err == EACCES || err == EPERM || !credentials_) {
      if (!logon_works()) return make_error(kErrSmbLogon, "platform: the SMB server refused the logon", where);
      if (err == EACCES || err == EPERM)
        return make_error(kErrPermission, "platform: the SMB server denies this account the pipe", where);
    }
    if (err == ENOENT || err == ENODEV) return make_error(kErrNoPipe, "platform: the SMB server has no such pipe", where);
    return make_error(kErrConnect, "platform: the SMB pipe cannot be opened", where + ": " + std::strerror(err ? err : EIO));
  }

  SmbServer server_;
  SmbTransportOptions options_;
  SMBCCTX* ctx_ = nullptr;
  bool asked_ = false;
  std::optional<SmbCredentials> credentials_;
  std::atomic<u64> round_trips_{0};
};

// One call may take only part of the bytes, so this loops until none are left. The result is false
// on a closed channel, even for an empty span.
bool SmbChannel::write_all(std::span<const u8> bytes) {
  while (!bytes.empty() && file_ != nullptr) {
    errno = 0;
    const ssize_t n = owner_->write(file_, bytes);
    if (n <= 0) return failed();
    bytes = bytes.subspan(size_t(n));
  }
  return file_ != nullptr;
}

bool SmbChannel::read_all(std::span<u8> bytes) {
  while (!bytes.empty() && file_ != nullptr) {
    // Cleared because the end of the stream returns 0 without an error, and failed must not take
    // an old ETIMEDOUT for a new one.
    errno = 0;
    const ssize_t n = owner_->read(file_, bytes);
    if (n <= 0) return failed();  // or the end of the stream inside a record
    bytes = bytes.subspan(size_t(n));
  }
  return file_ != nullptr;
}

// May be called again after a timeout or by the destructor; the null file_ makes later calls do
// nothing.
void SmbChannel::close() {
  if (file_ == nullptr) return;
  owner_->close(file_);
  file_ = nullptr;
}

// The caller owns this front alone while the channels share impl_, so pipes stay usable after the
// front is gone.
class SmbTransportFront final : public SmbTransport {
 public:
  explicit SmbTransportFront(std::shared_ptr<SmbTransportImpl> impl) : impl_(std::move(impl)) {}
  Result<std::unique_ptr<Channel>> open(std::string_view pipe_path) override { return impl_->open(pipe_path); }
  size_t pipeline_depth() const override { return impl_->pipeline_depth(); }
  u64 round_trips() const override { return impl_->round_trips(); }

 private:
  std::shared_ptr<SmbTransportImpl> impl_;
};

// Sends each open to the local transport or to an SMB server, as remote_server decides. settings_
// is a reference, so the store must outlive this object.
class ServerTableTransport final : public Transport {
 public:
  ServerTableTransport(const SettingsStore& settings, std::unique_ptr<Transport> local, SmbTransportOptions smb)
      : settings_(settings), local_(std::move(local)), smb_(std::move(smb)) {}

  Result<std::unique_ptr<Channel>> open(std::string_view pipe_path) override {
    // "\\NAME\pipe\..." : the name between the leading backslashes and the next one.
    if (!pipe_path.starts_with("\\\\")) return local_->open(pipe_path);
    const std::string_view rest = pipe_path.substr(2);
    const std::string name(rest.substr(0, rest.find('\\')));
    auto remote = remote_server(settings_, name);
    if (!remote) return remote.error();
    if (!*remote) return local_->open(pipe_path);
    // Lower case, so SRV and srv share one transport and with it one SMB session. A new name
    // starts as a null entry, which the next test fills.
    auto& transport = remote_[to_lower_ascii(name)];
    // The settings are consulted at each open, so a changed host or port gets a new transport
    // here. Channels from the old one keep working through their own share of its context.
    if (!transport || transport->host != (*remote)->host || transport->port != (*remote)->port)
      transport = std::make_unique<Remote>(Remote{(*remote)->host, (*remote)->port, make_smb_transport(**remote, smb_)});
    return transport->smb->open(pipe_path);
  }
  size_t pipeline_depth() const override { return local_->pipeline_depth(); }

 private:
  struct Remote {
    std::string host;
    u16 port;
    std::unique_ptr<SmbTransport> smb;
  };
  const SettingsStore& settings_;
  std::unique_ptr<Transport> local_;
  SmbTransportOptions smb_;
  std::map<std::string, std::unique_ptr<Remote>> remote_;
};

}  // namespace

std::unique_ptr<Transport> make_server_table_transport(const SettingsStore& settings, std::unique_ptr<Transport> local,
                                                       SmbTransportOptions smb) {
  return std::make_unique<ServerTableTransport>(settings, std::move(local), std::move(smb));
}

SmbCredentials::~SmbCredentials() { wipe(password); }

// Splits at the first backslash: DOM\ann gives domain DOM and user ann. Without one the domain
// stays empty; the password is left for the caller to fill in.
SmbCredentials split_smb_user(std::string_view text) {
  SmbCredentials c;
  const size_t at = text.find('\\');
  if (at == std::string_view::npos) {
    c.user = std::string(text);
  } else {
    c.domain = std::string(text.substr(0, at));
    c.user = std::string(text.substr(at + 1));
  }
  return c;
}

// Nothing is contacted here; the first open creates the context and connects.
std::unique_ptr<SmbTransport> make_smb_transport(SmbServer server, SmbTransportOptions options) {
  return std::make_unique<SmbTransportFront>(std::make_shared<SmbTransportImpl>(std::move(server), std::move(options)));
}

}  // namespace brivon::platform
