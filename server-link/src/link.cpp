/*
 * Keeps two channels to one server, system and faxbios, and exchanges fixed-size records over
 * them, with each reply read into the buffer that held the request. connect opens the system
 * channel, then the faxbios one, then a session whose id is stamped into later faxbios records.
 * Channel failures are written into the record and returned as statuses, which outcome turns into
 * a LinkError. The first timeout closes both channels and is remembered, so later failures name
 * that request until the next connect. The two file copies run on fax_flow between an open and a
 * close request.
 */
#include "brivon/link/link.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "brivon/base/text.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/records/link.h"

namespace brivon::link {
namespace {

// A local file descriptor closed on every path.
class Fd {
 public:
  // Takes ownership of the result of ::open as it is, including -1, which ok() tells apart.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  // False when the close itself failed (a write-back error surfaces here on some file systems).
  bool close() {
    // Nothing open counts as success, so the destructor can follow an explicit close.
    if (fd_ < 0) return true;
    const int rc = ::close(fd_);
    // Cleared even when close failed: the number may already belong to another open file, and a
    // second close would hit that one.
    fd_ = -1;
    return rc == 0;
  }

 private:
  int fd_;
};

// Reads up to bytes.size() bytes; -1 on error.
ssize_t read_some(int fd, std::span<u8> bytes) {
  for (;;) {
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    // End of file (0) and short counts go back to the caller; only an interrupted read is
    // repeated.
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool write_all(int fd, std::span<const u8> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying without progress could loop forever.
    if (n <= 0) return false;
    // A write may take only part: if 1500 of 2000 bytes went out, the last 500 are next.
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

// Stores a local failure status in a record, when the record is big enough to hold one.
void mark_sys(std::span<u8> record, u32 status) {
  if (record.size() >= sys_header::kBody) put_u32le(record, sys_header::kStatus, status);
}
void mark_fb(std::span<u8> record, u16 status) {
  if (record.size() >= fb_header::kBody) put_u16le(record, fb_header::kStatus, status);
}


}  // namespace

// Statuses of both channels are tested together, because outcome receives either kind as a u32.
bool is_pipe_failure(u32 status) {
  return status == kSysWriteFailure || status == kSysReadFailure || status == kFbPipeFailure;
}

LinkStatus status_outcome(u32 status, std::string_view request) {
  if (status == 0) return {};
  return LinkError{is_pipe_failure(status) ? LinkFailure::Broken : LinkFailure::ServerStatus, status,
                   std::string(request)};
}

LinkStatus Link::outcome(u32 status, std::string_view request) const {
  // Once a timeout has closed the channels, later requests fail for that reason alone, so the
  // error names the request that timed out. A status sent by the server passes through unchanged.
  if (is_pipe_failure(status) && !timed_out_request_.empty())
    return LinkError{LinkFailure::TimedOut, status, timed_out_request_};
  return status_outcome(status, request);
}

void Link::note_timeout(const platform::Channel& channel, std::string_view request) {
  // The first timeout wins: failures that follow from closing the channels must not replace its
  // name. A failure without a timeout leaves both channels open.
  if (!timed_out_request_.empty() || !channel.timed_out()) return;
  timed_out_request_ = std::string(request);
  // Both pipes lead to the server that stopped answering: the other one fails at once too, rather
  // than each later request waiting out its own timeout.
  if (system_ != nullptr) system_->close();
  if (faxbios_ != nullptr) faxbios_->close();
}

namespace {

// A pipe that would not open, as the link reports it.
u32 unreachable_status(const Error& e) {
  switch (e.code) {
    case platform::kErrPermission: return kUnreachableNoPermission;
    case platform::kErrSmbLogon: return kUnreachableLogonRefused;
    case platform::kErrNoPipe: return kUnreachableNoPipe;
    default: return 0;
  }
}

// The error names the pipe path. The cause text is added just for the codes listed; a permission
// failure is told by its status alone.
LinkError unreachable(const std::string& pipe_path, const Error& e) {
  LinkError error{LinkFailure::Unreachable, unreachable_status(e), pipe_path};
  switch (e.code) {
    case platform::kErrUntrustedPeer:
    case platform::kErrSmbLogon:
    case platform::kErrNoPipe:
    case platform::kErrHostUnreachable: error.cause = e.text(); break;
    default: break;  // a local pipe that is not there says nothing more
  }
  return error;
}

}  // namespace

Link::Link(platform::Transport& transport) : transport_(&transport) { set_pipeline_depth(transport.pipeline_depth()); }

// A depth of 0 becomes 1, which fax_flow treats as one request at a time. The upper limit bounds
// how many requests go out before a reply is read.
void Link::set_pipeline_depth(size_t depth) { pipeline_depth_ = std::clamp<size_t>(depth, 1, platform::kMaxPipelineDepth); }

// The caller keeps ownership and must keep both channels alive as long as the link uses them.
// close_channels merely forgets the pointers, but a timeout does close the channels. connect
// refuses such a link.
Link::Link(platform::Channel* system, platform::Channel* faxbios, u32 user_id)
    : system_(system), faxbios_(faxbios), borrowed_(true), user_id_(user_id) {}

// Sends no FB_CLOSE_SESSION; call disconnect first to end the session with the server.
Link::~Link() { close_channels(); }

Status Link::set_server_name(std::string_view name) {
  // A refused name leaves the earlier one in place. A new name takes effect at the next connect.
  if (auto ok = platform::check_server_name(name); !ok) return ok;
  server_name_ = std::string(name);
  return {};
}

LinkStatus Link::connect() {
  if (borrowed_ || transport_ == nullptr) return LinkError{LinkFailure::Unreachable, 0, "borrowed channels"};
  if (system_ || faxbios_) disconnect();
  if (server_name_.empty()) return LinkError{LinkFailure::NoServer, 0, {}};
  // Must come after disconnect, whose close request may itself time out and store a name. A name
  // left here would make note_timeout ignore new timeouts.
  timed_out_request_.clear();

  const std::string system_path = platform::system_pipe_path(server_name_);
  auto system = transport_->open(system_path);
  if (!system) return unreachable(system_path, system.error());
  // The faxbios pipe is tried only once the system pipe is open.
  const std::string faxbios_path = platform::faxbios_pipe_path(server_name_);
  auto faxbios = transport_->open(faxbios_path);
  if (!faxbios) {
    (*system)->close();
    return unreachable(faxbios_path, faxbios.error());
  }
  // Requests use the raw pointers, so owned and borrowed channels share one code path; the owned
  // pointers only control lifetime.
  owned_system_ = std::move(*system);
  owned_faxbios_ = std::move(*faxbios);
  system_ = owned_system_.get();
  faxbios_ = owned_faxbios_.get();

  if (const u16 status = open_session(); status != 0) {
    close_channels();
    // close_channels keeps the stored name, so a timed-out session request can still be told from
    // one the server refused.
    if (!timed_out_request_.empty()) return LinkError{LinkFailure::TimedOut, status, timed_out_request_};
    return LinkError{LinkFailure::NoSession, status, "FB_OPEN_SESSION"};
  }
  return {};
}

void Link::disconnect() {
  // The status is ignored because the channels are closed either way, but the request has to go
  // out while faxbios is still open.
  if (faxbios_) close_session();
  close_channels();
  logged_on_ = false;
}

void Link::close_channels() {
  if (!borrowed_) {
    if (owned_system_) owned_system_->close();
    if (owned_faxbios_) owned_faxbios_->close();
    owned_system_.reset();
    owned_faxbios_.reset();
  }
  system_ = nullptr;
  faxbios_ = nullptr;
}

u16 Link::open_session() {
  std::array<u8, fb_size(FB_OPEN_SESSION)> record{};
  const u16 status = fax_request(record, FB_OPEN_SESSION);
  // The whole reply is kept even when the session was refused; the session id changes only on
  // success.
  session_record_.assign(record.begin(), record.end());
  if (status == 0) session_id_ = get_u16le(record, fb_header::kSession);
  return status;
}

u16 Link::close_session() {
  std::array<u8, fb_size(FB_CLOSE_SESSION)> record{};
  return fax_request(record, FB_CLOSE_SESSION);
}

// The logon request itself must pass, or a link that requires a logon could never get one.
bool Link::sys_allowed(u32 id) const { return !logon_required_ || logged_on_ || id == SYS_LOGON; }

bool Link::fb_allowed(u32 id) const {
  // connect opens the session before a logon can happen, so the session requests are exempt as
  // well.
  return !logon_required_ || logged_on_ || id == FB_OPEN_SESSION || id == FB_CLOSE_SESSION;
}

u32 Link::sys_request(std::span<u8> record, u32 id) {
  const u32 size = sys_size(id);
  // A request of unknown id, wrong size or without the needed logon is not sent and reports the
  // same status as a failed write.
  if (size == 0 || record.size() != size || system_ == nullptr || !sys_allowed(id)) {
    mark_sys(record, kSysWriteFailure);
    return kSysWriteFailure;
  }
  put_u32le(record, sys_header::kLength, size);
  put_u32le(record, sys_header::kFunction, id);
  if (!system_->write_all(record)) {
    note_timeout(*system_, sys_name(id));
    mark_sys(record, kSysWriteFailure);
    return kSysWriteFailure;
  }
  if (!system_->read_all(record)) {
    note_timeout(*system_, sys_name(id));
    mark_sys(record, kSysReadFailure);
  }
  // After a failed read this returns the kSysReadFailure that mark_sys has just stored.
  return get_u32le(record, sys_header::kStatus);
}

void Link::frame_fb(std::span<u8> record, u32 id) const {
  const u16 size = u16(record.size());
  put_u16le(record, fb_header::kLength, size);
  // The length stands at kLength and again in the last two bytes: a 100-byte record repeats it at
  // offset 98.
  put_u16le(record, size - 2, size);
  put_u16le(record, fb_header::kFunction, u16(id));
  // A new session is asked for with session id 0, whatever an earlier session left.
  put_u16le(record, fb_header::kSession, id == FB_OPEN_SESSION ? 0 : session_id_);
}

// Expects the n data bytes at offset 2 already and puts a length word on either side, each
// counting all n + 4 bytes. For n = 10 the value 14 goes to offsets 0 and 12.
void Link::frame_block(std::span<u8> header, u32 id, std::span<u8> block, size_t n) const {
  frame_fb(header, id);
  put(header, FileTransferRec::user_id, user_id_);
  put_u16le(block, 0, u16(n + 4));
  put_u16le(block, n + 2, u16(n + 4));
}

u16 Link::fb_failure(std::span<u8> record, u32 id) {
  // Refused requests also end up here, possibly without a channel. note_timeout does nothing
  // unless the channel really timed out.
  if (faxbios_ != nullptr) note_timeout(*faxbios_, fb_name(id));
  mark_fb(record, kFbPipeFailure);
  return kFbPipeFailure;
}

u16 Link::fax_request(std::span<u8> record, u32 id) {
  const u16 size = fb_size(id);
  if (size == 0 || record.size() != size || faxbios_ == nullptr || !fb_allowed(id)) {
    return fb_failure(record, id);
  }
  frame_fb(record, id);
  if (!faxbios_->write_all(record)) {
    return fb_failure(record, id);
  }
  if (!faxbios_->read_all(record)) return fb_failure(record, id);
  return get_u16le(record, fb_header::kStatus);
}

u16 Link::fax_request_data(std::span<u8> record, u32 id, std::span<u8> data, Direction direction) {
  const u16 size = fb_size(id);
  if (size == 0 || record.size() != size || faxbios_ == nullptr || !fb_allowed(id)) {
    return fb_failure(record, id);
  }
  frame_fb(record, id);
  if (!faxbios_->write_all(record)) {
    return fb_failure(record, id);
  }
  // When sending, the data follows the record before any reply is read; when receiving, the reply
  // record comes first and its status decides whether data is read.
  if (direction == Direction::Send) {
    if (!faxbios_->write_all(data)) {
      return fb_failure(record, id);
    }
    if (!faxbios_->read_all(record)) return fb_failure(record, id);
    return get_u16le(record, fb_header::kStatus);
  }
  if (!faxbios_->read_all(record)) {
    return fb_failure(record, id);
  }
  const u16 status = get_u16le(record, fb_header::kStatus);
  // The server sends no data block after an error reply.
  if (status != 0) return status;
  if (!faxbios_->read_all(data)) {
    return fb_failure(record, id);
  }
  return status;
}

u16 Link::fax_transfer(std::span<u8> header, u32 id, std::span<u8> block, size_t n) {
  if (id != FB_FILE_READ && id != FB_FILE_WRITE) return kFbPipeFailure;
  // The block needs room for both length words around n bytes, since frame_block writes up to
  // offset n + 3.
  if (header.size() != fb_size(id) || n > kMaxChunk || block.size() < n + 4 || faxbios_ == nullptr ||
      !fb_allowed(id)) {
    return fb_failure(header, id);
  }
  frame_block(header, id, block, n);
  const std::span<u8> framed = block.first(n + 4);

  if (!faxbios_->write_all(header)) {
    return fb_failure(header, id);
  }
  bool ok;
  if (id == FB_FILE_WRITE) {
    // The reply is read only if the block went out in full.
    ok = faxbios_->write_all(framed) && faxbios_->read_all(header);
  } else {
    // The server follows every FB_FILE_READ reply with a full block, whatever the status.
    ok = faxbios_->read_all(header) && faxbios_->read_all(framed);
  }
  if (!ok) {
    return fb_failure(header, id);
  }
  return get_u16le(header, fb_header::kStatus);
}

namespace {

LinkError name_too_long(const std::string& name) { return LinkError{LinkFailure::Invalid, 0, name}; }
LinkError local_file(const std::string& path) { return LinkError{LinkFailure::LocalFile, 0, path}; }

}  // namespace

// Copies a local file to the server. server_name is also an output: it is replaced by the name in
// the server's open reply.
LinkStatus Link::put_server_file(const std::string& local_path, std::string& server_name) {
  std::array<u8, fb_size(FB_FILE_OPEN)> open_rec{};
  // The wire field holds 79 characters; a longer name would name another file.
  if (!put_text(open_rec, FileOpenRec::path.at, FileOpenRec::path.width, server_name))
    return name_too_long(server_name);
  put(open_rec, FileOpenRec::mode, kFileModeCreate);
  put(open_rec, kFbActingUser, user_id_);

  // Opened before the server is asked, so an unreadable local file creates nothing there.
  Fd file(::open(local_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.ok()) return local_file(local_path);
  if (auto opened = outcome(fax_request(open_rec, FB_FILE_OPEN), "FB_FILE_OPEN"); !opened) return opened;
  server_name = get_text(open_rec, FileOpenRec::path.at, FileOpenRec::path.width);
  const u32 handle = get(open_rec, FileOpenRec::handle);

  LinkStatus copied;
  bool local_end = false;
  const u16 flowed = fax_flow(
      FB_FILE_WRITE,
      [&](size_t, FlowRequest& request) {
        if (local_end) return false;
        const ssize_t n = read_some(file.get(), request.data);
        if (n <= 0) {
          // Blocks already read are still sent, but the copy as a whole reports the local error.
          if (n < 0) copied = local_file(local_path);
          local_end = true;
          return false;
        }
        // A short read is a block of its own: the next one may still bring more.
        put(request.record, FileTransferRec::handle, handle);
        put(request.record, FileTransferRec::wanted, u16(n));
        request.count = size_t(n);
        return true;
      },
      [&](size_t, const FlowReply& reply) {
        if (reply.status == 0) return true;
        // Keeps the first failure: a local read error may be stored already while replies of the
        // same window still come in.
        if (copied) copied = outcome(reply.status, "FB_FILE_WRITE");
        return false;
      });
  // A non-zero result is a channel failure, and it too must not replace an earlier local read
  // error.
  if (flowed != 0 && copied) copied = outcome(flowed, "FB_FILE_WRITE");
  file.close();

  std::array<u8, fb_size(FB_FILE_CLOSE)> close_rec{};
  put(close_rec, FileCloseRec::handle, handle);
  put(close_rec, kFbActingUser, user_id_);
  // The server may only finish writing the file when it closes it.
  LinkStatus closed = outcome(fax_request(close_rec, FB_FILE_CLOSE), "FB_FILE_CLOSE");
  // The close request goes out after a failed copy as well, to release the handle, but the copy's
  // own error is the one reported.
  return copied ? closed : copied;
}

LinkStatus Link::get_server_file(const std::string& server_name, const std::string& local_path) {
  std::array<u8, fb_size(FB_FILE_OPEN)> open_rec{};
  if (!put_text(open_rec, FileOpenRec::path.at, FileOpenRec::path.width, server_name))
    return name_too_long(server_name);
  put(open_rec, FileOpenRec::mode, kFileModeRead);
  put(open_rec, kFbActingUser, user_id_);

  Fd file(::open(local_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.ok()) return local_file(local_path);
  if (auto opened = outcome(fax_request(open_rec, FB_FILE_OPEN), "FB_FILE_OPEN"); !opened) {
    // Only a plain file is removed again: a device or pipe named as the target is left alone.
    struct stat st {};
    // Checked before the close, because fstat needs the open descriptor.
    const bool regular = ::fstat(file.get(), &st) == 0 && S_ISREG(st.st_mode);
    file.close();
    if (regular) ::unlink(local_path.c_str());
    return opened;
  }
  const u32 handle = get(open_rec, FileOpenRec::handle);

  LinkStatus copied;
  const u16 flowed = fax_flow(
      FB_FILE_READ,
      [&](size_t, FlowRequest& request) {
        put(request.record, FileTransferRec::handle, handle);
        put(request.record, FileTransferRec::wanted, u16(kMaxChunk));
        // The file's size is not known here, so each request asks for a full chunk until a reply
        // stops the flow.
        request.count = kMaxChunk;
        return true;
      },
      [&](size_t, const FlowReply& reply) {
        if (reply.status != 0) {
          copied = outcome(reply.status, "FB_FILE_READ");
          return false;
        }
        const u16 delivered = get(reply.record, FileTransferRec::delivered);
        // Zero bytes mark the end; a merely short block does not. Requests sent ahead past the end
        // have their replies dropped by fax_flow.
        if (delivered == 0) return false;
        // More than was asked for is a damaged reply, not data.
        if (delivered > kMaxChunk) {
          copied = LinkError{LinkFailure::Broken, kFbPipeFailure, "FB_FILE_READ"};
          return false;
        }
        if (!write_all(file.get(), reply.data.first(delivered))) {
          copied = local_file(local_path);
          return false;
        }
        return true;
      });
  // fax_flow returns 0 once the reply callback stops it, so this cannot overwrite an error stored
  // there.
  if (flowed != 0) copied = outcome(flowed, "FB_FILE_READ");
  // A write error may surface only at close, so it counts as a failed copy unless an earlier error
  // is known.
  if (!file.close() && copied) copied = local_file(local_path);

  std::array<u8, fb_size(FB_FILE_CLOSE)> close_rec{};
  put(close_rec, FileCloseRec::handle, handle);
  put(close_rec, kFbActingUser, user_id_);
  (void)fax_request(close_rec, FB_FILE_CLOSE);
  return copied;
}

}  // namespace brivon::link
