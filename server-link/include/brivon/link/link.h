// The server link: the system and faxbios channels to one fax server, the faxbios session and the
// framing of every request. Every program that talks to the server goes through one Link.
//
// Requests block until the reply has been read; a Link has no thread and no queue, and is used
// from one thread at a time (callers that add threads serialise each Link themselves).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/platform/channel.h"
#include "brivon/records/catalogue.h"

namespace brivon::link {

// What went wrong with a connect, a logon step or a remote file copy. The link and the session
// return these and show nothing; the desktop client turns them into its message boxes, the CLI
// into exit codes.
enum class LinkFailure {
  NoServer,      // no server name is held
  Unreachable,   // a pipe of the server could not be opened or is not trusted (detail: the pipe
                 // path; status: kUnreachableNoPermission when the pipe is there but closed to
                 // this account, kUnreachableLogonRefused / kUnreachableNoPipe as they say)
  NoSession,     // the pipes opened but FB_OPEN_SESSION failed (status: its reply status)
  Refused,       // the server refused the logon: unknown name or wrong password (status: its code)
  Disabled,      // the server refused the logon with status 7: the account is disabled
  Broken,        // the connection broke off mid-request (status: 140, 200 or 201; detail: the request)
  ServerStatus,  // the server answered a request with a non-zero status (detail: the request)
  Invalid,       // the request cannot be sent as asked (a name longer than its wire field)
  LocalFile,     // a local file could not be read, created or written (detail: the path)
  Cancelled,     // the person asked for credentials or a server cancelled
  TimedOut,      // no reply came in time; the channels are closed (status: 140, 200 or 201; detail: the request)
};

struct LinkError {
  LinkFailure kind = LinkFailure::Broken;
  u32 status = 0;
  std::string detail;
  // Unreachable: why the pipe was refused when it is there but not trusted (names the server's
  // account), or the transport's own reason (SMB); empty when a local pipe could not be opened.
  std::string cause = {};
};

using LinkStatus = Result<void, LinkError>;

// LinkError::status of an Unreachable pipe that exists but this account may not open.
inline constexpr u32 kUnreachableNoPermission = 13;
// ... of a pipe whose transport could not log on to its server (an SMB logon refused).
inline constexpr u32 kUnreachableLogonRefused = 14;
// ... of a server that answers but has no such pipe.
inline constexpr u32 kUnreachableNoPipe = 15;

// A request's status word as an outcome: 0 is success, a local pipe-failure code is Broken,
// anything else is the server's ServerStatus.
LinkStatus status_outcome(u32 status, std::string_view request);
bool is_pipe_failure(u32 status);

// Direction of the data block of fax_request_data().
enum class Direction { Send, Receive };

// Status a request returns when the link refuses it without touching the channel: an id outside
// the size tables, a record of the wrong size, no open channel, or (with the logon gate on) no user
// logged on. The record gets the channel's write-failure status, as if the write had failed.
//   system channel: kSysWriteFailure (200); faxbios channel: kFbPipeFailure (140).

class Link {
 public:
  // A link that opens its own channels through transport (which must outlive the link).
  explicit Link(platform::Transport& transport);
  // A link over channels owned by someone else (the scheduling library works on the client's open
  // channels with a faxbios session of its own). disconnect() does not close borrowed channels;
  // either may be null when the caller only has that one.
  Link(platform::Channel* system, platform::Channel* faxbios, u32 user_id);
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // --- Server name (at most 23 characters; "." is this machine) ---
  const std::string& server_name() const { return server_name_; }
  // Refuses names platform::check_server_name() refuses; the held name is then unchanged.
  Status set_server_name(std::string_view name);
  void clear_server_name() { server_name_.clear(); }

  // --- Connection ---
  // Opens the system channel, then the faxbios channel, then the faxbios session. Succeeds only
  // when both channels are open and FB_OPEN_SESSION answered status 0. NoServer without a server
  // name (nothing is tried); Unreachable when a channel cannot be opened; NoSession when the
  // session fails. Nothing stays open after a failure. A link that is already connected is
  // disconnected first; a borrowing link never opens channels of its own (Unreachable).
  LinkStatus connect();
  // FB_CLOSE_SESSION when the faxbios channel is open (result ignored), then closes the system
  // channel and the faxbios channel. The session id is kept; the logged-on mark is cleared.
  void disconnect();
  bool connected() const { return system_ != nullptr && faxbios_ != nullptr; }
  // The transport the link opens its channels through; null for a borrowing link.
  platform::Transport* transport() const { return transport_; }

  // The first request since connect() that found no reply in time (its catalogue name), or empty.
  // After one, every request fails: the channels are closed.
  const std::string& timed_out_request() const { return timed_out_request_; }
  // A request's status word as an outcome, as status_outcome() gives it, except that a pipe
  // failure after a timeout is TimedOut naming the request that timed out.
  LinkStatus outcome(u32 status, std::string_view request) const;

  // Opens a faxbios session on the (possibly borrowed) faxbios channel and takes its id; returns
  // the reply status. connect() uses it; a borrowing link calls it itself.
  u16 open_session();
  // FB_CLOSE_SESSION on the faxbios channel; returns its status.
  u16 close_session();

  u16 session_id() const { return session_id_; }
  // The whole FB_OPEN_SESSION reply as last received.
  std::span<const u8> session_record() const { return session_record_; }

  // The channels, for handing to the scheduling library. Null when not open.
  platform::Channel* system_channel() const { return system_; }
  platform::Channel* faxbios_channel() const { return faxbios_; }

  // --- Logged-on user ---
  u32 user_id() const { return user_id_; }
  void set_user_id(u32 id) { user_id_ = id; }
  bool logged_on() const { return logged_on_; }
  void set_logged_on(bool on) { logged_on_ = on; }
  // Logon gate. When on, and no user is logged on, only the requests of connecting and logging on
  // (SYS_LOGON, FB_OPEN_SESSION, FB_CLOSE_SESSION) are sent; every other request is refused.
  // The client turns it on; programs that identify their user by SYS_FIND_USER leave it off.
  void set_logon_required(bool on) { logon_required_ = on; }
  bool logon_required() const { return logon_required_; }

  // --- Requests ---
  // Each takes a caller-owned record of exactly the catalogue size for its id, fills the header
  // fields the transport owns, writes it, reads the reply back into it and returns the reply's
  // status (0 success, the server's code, or 140 / 200 / 201 set locally).

  // System channel: length at 0, id at 4; write failure 200, read failure 201 (at offset 8).
  u32 sys_request(std::span<u8> record, u32 id);
  // Faxbios channel: length at 0 and at size - 2, id at 2, session id at 6; failures 140.
  u16 fax_request(std::span<u8> record, u32 id);
  // Faxbios request with a raw data block. Send: the block follows the request. Receive: the
  // block follows a reply of status 0 only; after an error reply nothing more is read.
  u16 fax_request_data(std::span<u8> record, u32 id, std::span<u8> data, Direction direction);
  // File chunk: id FB_FILE_READ or FB_FILE_WRITE only (any other returns 140 and writes nothing).
  // header is the 32-byte record (user id stamped at 8); block is the transfer block, at least
  // n + 4 bytes, n <= 4,096. FB_FILE_READ reads the n + 4 block bytes after the reply whatever its
  // status; the valid count is at offset 22 of the reply.
  u16 fax_transfer(std::span<u8> header, u32 id, std::span<u8> block, size_t n);

  // --- Requests sent ahead ---
  // Flows of faxbios requests whose records do not depend on earlier replies (the entries of a
  // folder, the persons of a directory, the blocks of a file) send up to this many requests
  // before reading their replies, in order; 1 sends each only once the one before is answered.
  // A link takes it from its transport (Transport::pipeline_depth()); a borrowing link uses 1.
  size_t pipeline_depth() const { return pipeline_depth_; }
  // Clamped to 1 .. platform::kMaxPipelineDepth.
  void set_pipeline_depth(size_t depth);

  // One request of a flow as fill() gets it: the record zero-filled (the link frames it), and for
  // FB_FILE_WRITE the data area (up to 4,096 bytes) to fill, for FB_FILE_READ nothing; count is
  // the data bytes written or wanted.
  struct FlowRequest {
    std::span<u8> record;
    std::span<u8> data;
    size_t count = 0;
  };
  // Its reply: the record, for FB_FILE_READ the count bytes of data that follow it, the status.
  struct FlowReply {
    std::span<const u8> record;
    std::span<const u8> data;
    u16 status = 0;
  };
  // Fills request i of the flow, or returns false when there is none (the flow ends).
  using FillRequest = std::function<bool(size_t i, FlowRequest& request)>;
  // Takes reply i; false stops the flow.
  using TakeReply = std::function<bool(size_t i, const FlowReply& reply)>;
  // Runs a flow of requests of one id (any of a fixed-size record, FB_FILE_READ or
  // FB_FILE_WRITE): up to pipeline_depth() requests go out (in one write where the channel allows)
  // before their replies are read (in one read). The server sees the same records in the same
  // order as one request at a time; when take() stops the flow, no further request is sent and
  // the replies still in flight are read and dropped. Returns 0, or 140 when the channel failed or
  // the flow cannot be sent (take() then sees no reply of the window in which it failed).
  u16 fax_flow(u32 id, const FillRequest& fill, const TakeReply& take);

  // --- Remote files ---
  // Copies a local file to the server in chunks of at most 4,096 bytes. server_name is the server
  // path to create (may be empty: the server chooses) and receives the name the server used.
  // Fails with Invalid when the name does not fit the 80-byte wire field, LocalFile when the local
  // file cannot be read to its end, and with the request's status when the server refuses any step
  // (closing the server file included) or the connection breaks.
  LinkStatus put_server_file(const std::string& local_path, std::string& server_name);
  // Copies a server file to a local file (created or replaced). Fails with Invalid for a server
  // name that does not fit the wire field, LocalFile (detail: the path) when the local file cannot
  // be created, written in full or closed, and with the request's status for a refused open or
  // read. After a failed copy the partly written local file stays.
  LinkStatus get_server_file(const std::string& server_name, const std::string& local_path);

 private:
  bool open_channels();
  void close_channels();
  bool fb_allowed(u32 id) const;
  bool sys_allowed(u32 id) const;
  // Remembers the request when the channel failed because no reply came in time.
  void note_timeout(const platform::Channel& channel, std::string_view request);
  // A faxbios request that failed on the channel (or was refused before it): 140 in the record.
  u16 fb_failure(std::span<u8> record, u32 id);
  // Fills the transport's header fields of a faxbios record (and of a file block of n bytes).
  void frame_fb(std::span<u8> record, u32 id) const;
  void frame_block(std::span<u8> header, u32 id, std::span<u8> block, size_t n) const;
  // fax_flow() one request at a time, and with requests sent ahead.
  u16 flow_one_by_one(u32 id, const FillRequest& fill, const TakeReply& take);
  u16 flow_ahead(u32 id, const FillRequest& fill, const TakeReply& take);

  platform::Transport* transport_ = nullptr;
  std::unique_ptr<platform::Channel> owned_system_;
  std::unique_ptr<platform::Channel> owned_faxbios_;
  platform::Channel* system_ = nullptr;
  platform::Channel* faxbios_ = nullptr;
  bool borrowed_ = false;
  size_t pipeline_depth_ = 1;

  std::string server_name_;
  u16 session_id_ = 0;
  std::vector<u8> session_record_;
  u32 user_id_ = 0;
  bool logged_on_ = false;
  bool logon_required_ = false;
  std::string timed_out_request_;
};

}  // namespace brivon::link
