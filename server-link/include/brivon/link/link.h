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

// Hooks into the program's user interface. The defaults do nothing, so non-GUI programs and tests
// need not provide one.
class LinkUi {
 public:
  virtual ~LinkUi() = default;
  // Wait cursor around connect() and around long file copies the caller brackets itself.
  virtual void begin_wait() {}
  virtual void end_wait() {}
};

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

  void set_ui(LinkUi* ui);  // null restores the no-op hooks

  // --- Server name (at most 23 characters; "." is this machine) ---
  const std::string& server_name() const { return server_name_; }
  // Refuses names platform::check_server_name() refuses; the held name is then unchanged.
  Status set_server_name(std::string_view name);
  void clear_server_name() { server_name_.clear(); }

  // Called by connect() when no server name is held. It may set one (read from the settings) and
  // return true, in which case connect() goes on; false makes connect() return false. Without a
  // handler, connect() with no name just returns false.
  using NoServerHandler = std::function<bool(Link&)>;
  void set_no_server_handler(NoServerHandler handler) { no_server_ = std::move(handler); }

  // --- Connection ---
  // Opens the system channel, then the faxbios channel, then the faxbios session. True only when
  // both channels are open and FB_OPEN_SESSION answered status 0. A channel that cannot be opened
  // shows message 523 (caption 501, error icon) once through the message service and leaves nothing
  // open; a failed session closes both channels without a message. Wait cursor while it works.
  // A link that is already connected is disconnected first.
  bool connect();
  // FB_CLOSE_SESSION when the faxbios channel is open (result ignored), then closes the system
  // channel and the faxbios channel. The session id is kept; the logged-on mark is cleared.
  void disconnect();
  bool connected() const { return system_ != nullptr && faxbios_ != nullptr; }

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

  // --- Remote files ---
  // Copies a local file to the server in chunks of at most 4,096 bytes. server_name is the server
  // path to create (may be empty: the server chooses) and receives the name the server used.
  // False when the local file cannot be read to its end, the name does not fit the 80-byte wire
  // field, or the server refuses any step (closing the server file included).
  bool put_server_file(const std::string& local_path, std::string& server_name);
  // Copies a server file to a local file (created or replaced). False on any failure: a server name
  // that does not fit the wire field, a refused open or read, a local write that fails or falls
  // short, or a local close that fails. A local file that cannot be created shows the path with the
  // caption "Can't create file". After a failed copy the partly written local file stays.
  bool get_server_file(const std::string& server_name, const std::string& local_path);

 private:
  bool open_channels();
  void close_channels();
  bool fb_allowed(u32 id) const;
  bool sys_allowed(u32 id) const;

  platform::Transport* transport_ = nullptr;
  std::unique_ptr<platform::Channel> owned_system_;
  std::unique_ptr<platform::Channel> owned_faxbios_;
  platform::Channel* system_ = nullptr;
  platform::Channel* faxbios_ = nullptr;
  bool borrowed_ = false;

  LinkUi* ui_;
  NoServerHandler no_server_;
  std::string server_name_;
  u16 session_id_ = 0;
  std::vector<u8> session_record_;
  u32 user_id_ = 0;
  bool logged_on_ = false;
  bool logon_required_ = false;
};

}  // namespace brivon::link
