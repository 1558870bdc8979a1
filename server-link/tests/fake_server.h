// A scripted server behind FakeTransport: answers each request by id, keeps server files for the
// remote-file messages, and records every request it saw.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"
#include "brivon/link/testing/fake_channel.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"

namespace brivon::link::testing {

// The callbacks given to the transport and its channels hold this object's address, so it must
// neither move nor die while they can still run. Tests steer it through the public maps and
// limits, which are read anew at each request.
class FakeServer {
 public:
  // Handlers get the request in the reply buffer, fill the reply and return its status.
  using Handler = std::function<u32(std::span<u8>)>;

  // The write hooks are attached as a pipe opens, so the server must be built before the link
  // connects. Setting on_open replaces a callback set earlier.
  explicit FakeServer(FakeTransport& transport, std::string server = "fax1") : server_(std::move(server)) {
    transport.on_open = [this](std::string_view path, FakeChannel& channel) {
      if (path == platform::system_pipe_path(server_)) channel.on_write = [this](FakeChannel& c, auto b) { on_sys(c, b); };
      if (path == platform::faxbios_pipe_path(server_)) channel.on_write = [this](FakeChannel& c, auto b) { on_fb(c, b); };
    };
    // The id is not advanced, so a second open gets the same one unless the test changes
    // next_session.
    fb[FB_OPEN_SESSION] = [this](std::span<u8> r) {
      put_u16le(r, fb_header::kSession, next_session);
      return 0u;
    };
    fb[FB_FILE_OPEN] = [this](std::span<u8> r) { return file_open(r); };
    // Closing leaves the entry in handles_, so handle numbers are not reused.
    fb[FB_FILE_CLOSE] = [this](std::span<u8> r) {
      acting_users.push_back(get(r, kFbActingUser));
      return 0u;
    };
  }

  // An id without a handler is answered with its own request bytes and status 0.
  std::map<u32, Handler> sys;
  std::map<u32, Handler> fb;
  std::vector<u32> sys_seen;
  std::vector<u32> fb_seen;
  u16 next_session = 0x4321;

  // Server files by name; a created file with an empty name gets "QUEUE\\F0001.TMP".
  std::map<std::string, std::vector<u8>> files;
  std::vector<std::string> opened_for_write;
  std::vector<u32> acting_users;     // offset 8 of every file open, read, write and close
  size_t max_delivered = kMaxChunk;  // FB_FILE_READ chunk the server sends at most
  u16 read_status = 0;               // FB_FILE_READ status after read_fail_after chunks
  // Counts the reads that still succeed: with 2, the third read and those after it return
  // read_status and deliver nothing.
  size_t read_fail_after = SIZE_MAX;
  u16 write_status = 0;              // FB_FILE_WRITE status after write_fail_after chunks
  size_t write_fail_after = SIZE_MAX;
  std::vector<size_t> write_sizes;   // data bytes of each FB_FILE_WRITE
  std::vector<size_t> read_sizes;    // bytes delivered by each FB_FILE_READ
  // Negative means report the true count; 0 is already an override.
  int override_delivered = -1;       // a damaged reply's delivered count

 private:
  u32 file_open(std::span<u8> r) {
    std::string name = get_raw_text(r, FileOpenRec::path.at, FileOpenRec::path.width);
    const u32 mode = get(r, FileOpenRec::mode);
    acting_users.push_back(get(r, kFbActingUser));
    if (mode == kFileModeCreate) {
      if (name.empty()) name = "QUEUE\\F0001.TMP";
      // Creates the entry, or empties a file that already has this name.
      files[name].clear();
      opened_for_write.push_back(name);
    } else if (!files.count(name)) {
      return 2;
    }
    // Handles start at 1: the first open pushes entry 0 and returns size 1, and on_fb() subtracts
    // 1 to find the entry again.
    handles_.push_back({name, 0});
    // The name goes back in the reply, which is how the caller learns a name the server chose.
    put_raw_text(r, FileOpenRec::path.at, FileOpenRec::path.width, name);
    put(r, FileOpenRec::handle, u32(handles_.size()));
    return 0;
  }

  void on_sys(FakeChannel& c, std::span<const u8> bytes) {
    std::vector<u8> reply(bytes.begin(), bytes.end());
    const u32 id = get_u32le(reply, sys_header::kFunction);
    sys_seen.push_back(id);
    u32 status = 0;
    if (auto h = sys.find(id); h != sys.end()) status = h->second(reply);
    put_u32le(reply, sys_header::kStatus, status);
    c.queue_reply(reply);
  }

  // A file write arrives as two channel writes, header then block, so pending_write_ carries the
  // state from one call to the next. It has to be tested first, since a block has no function id
  // to look up.
  void on_fb(FakeChannel& c, std::span<const u8> bytes) {
    if (pending_write_) {  // the transfer block behind an FB_FILE_WRITE header
      pending_write_ = false;
      std::vector<u8> reply = pending_header_;
      // The leading length counts itself and its trailing copy, 4 bytes in all: a length of 7
      // means 3 data bytes, starting at offset 2.
      const size_t n = get_u16le(bytes, 0) - 4;
      write_sizes.push_back(n);
      u16 status = 0;
      // This block is already in write_sizes, hence > here where the read branch, which pushes
      // later, uses >=. With a limit of 2, the third write sees 3 > 2 and fails.
      if (write_sizes.size() > write_fail_after) {
        status = write_status;
      } else {
        // at() throws for handle 0 or a number not yet given out.
        auto& file = files[handles_.at(get(reply, FileTransferRec::handle) - 1).name];
        file.insert(file.end(), bytes.begin() + 2, bytes.begin() + 2 + std::ptrdiff_t(n));
      }
      put_u16le(reply, fb_header::kStatus, status);
      c.queue_reply(reply);
      return;
    }
    std::vector<u8> reply(bytes.begin(), bytes.end());
    const u16 id = get_u16le(reply, fb_header::kFunction);
    fb_seen.push_back(id);
    if (id == FB_FILE_READ || id == FB_FILE_WRITE) acting_users.push_back(get(reply, kFbActingUser));
    if (id == FB_FILE_WRITE) {
      pending_write_ = true;
      pending_header_ = reply;
      // No reply yet: the header is answered once its block has come.
      return;
    }
    if (id == FB_FILE_READ) {
      const size_t wanted = get(reply, FileTransferRec::wanted);
      // The block has the full wanted size even on a failure or a short read, with zeros after the
      // delivered bytes, because the reader takes a fixed wanted + 4 bytes.
      std::vector<u8> block(wanted + 4, 0);
      u16 status = 0;
      size_t delivered = 0;
      if (read_sizes.size() >= read_fail_after) {
        status = read_status;
      } else {
        auto& open = handles_.at(get(reply, FileTransferRec::handle) - 1);
        const auto& file = files[open.name];
        // A 10-byte file read 4 at a time delivers 4, 4, 2 and then 0 at its end.
        delivered = std::min({wanted, max_delivered, file.size() - open.offset});
        std::copy_n(file.begin() + std::ptrdiff_t(open.offset), delivered, block.begin() + 2);
        open.offset += delivered;
      }
      read_sizes.push_back(delivered);
      put_u16le(block, 0, u16(wanted + 4));
      put_u16le(block, wanted + 2, u16(wanted + 4));
      put_u16le(reply, fb_header::kStatus, status);
      // The override changes just the reported count; the file offset and read_sizes keep the true
      // one.
      put(reply, FileTransferRec::delivered, override_delivered >= 0 ? u16(override_delivered) : u16(delivered));
      c.queue_reply(reply);
      c.queue_reply(block);
      return;
    }
    u32 status = 0;
    if (auto h = fb.find(id); h != fb.end()) status = h->second(reply);
    put_u16le(reply, fb_header::kStatus, u16(status));
    c.queue_reply(reply);
  }

  struct OpenFile {
    std::string name;
    // Where the next read starts; writes append to the file and ignore it.
    size_t offset;
  };
  std::string server_;
  std::vector<OpenFile> handles_;
  bool pending_write_ = false;
  std::vector<u8> pending_header_;
};

}  // namespace brivon::link::testing
