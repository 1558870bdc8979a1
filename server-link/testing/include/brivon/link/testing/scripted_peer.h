// The scripted server end every test without a real server talks to: it answers the link's
// requests on both channels over FakeChannels, by channel and message id. Unless a test says
// otherwise a request is answered with its own bytes and status 0. It keeps server files for the
// file-block messages, records every request with its reply, and can break at the k-th request of
// an id: a status, a short reply or a connection that is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/link/testing/fake_channel.h"

namespace brivon::link::testing {

enum class Wire { System, Faxbios };

struct Exchange {
  Wire wire = Wire::Faxbios;
  u32 id = 0;
  size_t nth = 0;               // 1 for the first request of this id on this wire
  std::vector<u8> record;       // as written
  std::vector<u8> block;        // the data block written behind it (file writes, deletes)
  std::vector<u8> reply;        // as answered; empty: no reply at all
  std::vector<u8> reply_block;  // the data block sent behind the reply
};

class ScriptedPeer {
 public:
  // Gets the exchange with the reply preset to the request's bytes, may change reply and
  // reply_block (or clear the reply: nothing is sent), and returns the status put in the reply.
  using Handler = std::function<u32(Exchange&)>;
  // The plain form: fills the reply's fields and returns the status.
  using FieldHandler = std::function<u32(std::span<u8> reply)>;

  // Two channels of its own, for a link built over channels.
  ScriptedPeer();
  // Serves the channels the transport opens for the server's two pipes instead.
  explicit ScriptedPeer(FakeTransport& transport, std::string server = "fax1");
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  FakeChannel& system_channel() { return system_; }
  FakeChannel& faxbios_channel() { return faxbios_; }

  void on(Wire wire, u32 id, FieldHandler handler);
  void serve(Wire wire, u32 id, Handler handler);
  // Answers every request that has no handler of its own (the file blocks included).
  void otherwise(Wire wire, Handler handler);
  // Sees and may change every reply just before it is sent.
  std::function<void(Exchange&)> on_reply;

  // Faults at the nth request of id on the wire (counting from 1; 0 for every one). They take
  // the place of the answer.
  void refuse(Wire wire, u32 id, u32 status, size_t nth = 1);
  // The server sends only the first bytes of the reply, and no block.
  void cut_reply(Wire wire, u32 id, size_t bytes, size_t nth = 1);
  // The connection is gone from then on: no reply to that request (or the next one of the id, if
  // the nth went by already) or any later one, on either wire.
  void break_at(Wire wire, u32 id, size_t nth = 1);

  // Reply values of the built-in answers.
  u16 session_id = 0x4321;                  // FB_OPEN_SESSION
  u32 first_file_handle = 1;                // FB_FILE_OPEN, later files count up
  std::string created_pattern = "QUEUE\\F%04zu.TMP";  // a created file named by the server
  size_t max_read_chunk = 4096;             // FB_FILE_READ delivers at most this much

  // Server files by name, for FB_FILE_OPEN, FB_FILE_READ, FB_FILE_WRITE and FB_FILE_CLOSE.
  std::map<std::string, std::vector<u8>> files;

  // Off, nothing is kept (fuzz targets that send thousands of requests a run).
  bool recording = true;
  // Every request in order, on both wires, and those of one wire.
  const std::vector<Exchange>& exchanges() const { return all_; }
  const std::vector<Exchange>& requests(Wire wire) const { return by_wire_[index(wire)]; }
  std::vector<u32> ids(Wire wire) const;
  std::vector<const Exchange*> of(Wire wire, u32 id) const;
  size_t count(Wire wire, u32 id) const { return of(wire, id).size(); }
  // Names of the requests in order, "SYS_GET_USER", "FB_FILE_WRITE", ...
  std::vector<std::string> names() const;
  // Every byte written to the peer's own channels.
  const std::vector<u8>& written(Wire wire) const;
  // Forgets the record and the counts the faults go by (not the faults).
  void clear_record();
  // Writes the peer could not take as a request.
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct Fault {
    Wire wire;
    u32 id;
    size_t nth;
    enum class Kind { Status, Cut, Break } kind;
    u32 value;
  };
  struct OpenFile {
    std::string name;
    size_t offset = 0;
  };
  static size_t index(Wire wire) { return wire == Wire::System ? 0 : 1; }
  void attach(FakeChannel& channel, Wire wire);
  void take(FakeChannel& channel, Wire wire, std::span<const u8> bytes);
  void take_one(FakeChannel& channel, Wire wire, std::span<const u8> bytes);
  void answer(FakeChannel& channel, Exchange e);
  const Fault* fault_for(const Exchange& e) const;
  u32 built_in(Exchange& e);
  u32 file_open(Exchange& e);
  u32 file_read(Exchange& e);
  u32 file_write(Exchange& e);

  FakeChannel system_;
  FakeChannel faxbios_;
  std::string server_;
  std::map<std::pair<size_t, u32>, Handler> handlers_;
  Handler otherwise_[2];
  std::vector<Fault> faults_;
  std::map<std::pair<size_t, u32>, size_t> counts_;
  std::vector<Exchange> all_;
  std::vector<Exchange> by_wire_[2];
  std::vector<std::string> problems_;
  std::vector<Exchange> awaiting_block_[2];  // a request whose data block is still to come
  std::vector<OpenFile> open_files_;
  size_t files_created_ = 0;
  bool broken_ = false;
};

// Hands out input bytes as replies, for the fuzz targets: each reply and its block take as many
// bytes as they hold from the front of the input; a reply the input runs out in is cut short.
class ReplyFeed {
 public:
  explicit ReplyFeed(std::span<const u8> input) : input_(input) {}
  void operator()(Exchange& e);

 private:
  void fill(std::vector<u8>& bytes);
  std::span<const u8> input_;
};

}  // namespace brivon::link::testing
