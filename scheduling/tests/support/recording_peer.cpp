/*
 * Plays the server end of both channels in memory, with no thread or real pipe. A write appends
 * bytes to its channel's pending buffer, parse cuts complete requests from it, and answer builds
 * each reply and queues it for later reads. Both channels share the peer's scripted rules, request
 * counts, exchange log and upload store, so exchanges from the two wires stand in one list in
 * arrival order. Rules and reply values have to be set before the write they should affect,
 * because the answer is made inside that write.
 */
#include "recording_peer.h"

#include <cstdio>
#include <optional>

#include "brivon/base/text.h"
#include "brivon/records/catalogue.h"

namespace brivon::scheduling::testing {

class RecordingPeer::PeerChannel : public platform::Channel {
 public:
  PeerChannel(RecordingPeer& peer, Wire wire) : peer_(peer), wire_(wire) {}

  bool write_all(std::span<const u8> bytes) override {
    if (closed_) return false;
    written_.insert(written_.end(), bytes.begin(), bytes.end());
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    // Parsing runs before the write returns, so a reply is already queued when the caller goes on
    // to read.
    peer_.parse(*this);
    return true;
  }
  bool read_all(std::span<u8> bytes) override {
    if (closed_) return false;
    // A read is all or nothing. On a shortfall the leftover bytes are discarded, so that a later
    // read cannot start in the middle of an old reply; the channel itself stays open.
    if (replies_.size() < bytes.size()) {
      peer_.problems_.push_back("read of " + std::to_string(bytes.size()) + " bytes with " +
                                std::to_string(replies_.size()) + " queued");
      replies_.clear();
      return false;
    }
    for (u8& b : bytes) {
      b = replies_.front();
      replies_.pop_front();
    }
    return true;
  }
  void close() override { closed_ = true; }

  Wire wire() const { return wire_; }
  std::vector<u8>& pending() { return pending_; }
  const std::vector<u8>& written() const { return written_; }
  void queue(std::span<const u8> bytes) { replies_.insert(replies_.end(), bytes.begin(), bytes.end()); }

 private:
  RecordingPeer& peer_;
  Wire wire_;
  std::vector<u8> written_;
  std::vector<u8> pending_;
  std::deque<u8> replies_;
  bool closed_ = false;
};

// The channels only store the reference to the peer here, and the header declares their pointers
// after the containers that parse and answer use.
RecordingPeer::RecordingPeer()
    : system_(new PeerChannel(*this, Wire::System)), faxbios_(new PeerChannel(*this, Wire::Faxbios)) {}

// The peer owns both channels, so pointers from system() and faxbios() end with it.
RecordingPeer::~RecordingPeer() {
  delete system_;
  delete faxbios_;
}

platform::Channel* RecordingPeer::system() { return system_; }
platform::Channel* RecordingPeer::faxbios() { return faxbios_; }

void RecordingPeer::refuse(Wire wire, u32 id, u32 status, int nth) { rules_.push_back({wire, id, nth, false, status}); }
void RecordingPeer::drop(Wire wire, u32 id, int nth) { rules_.push_back({wire, id, nth, true, 0}); }

// Rules are tried in the order they were added and the first match wins; nth 0 matches every
// count.
std::optional<u32> RecordingPeer::scripted_status(Wire wire, u32 id, int nth) const {
  for (const Rule& r : rules_)
    if (!r.drop && r.wire == wire && r.id == id && (r.nth == 0 || r.nth == nth)) return r.status;
  return std::nullopt;
}

bool RecordingPeer::scripted_drop(Wire wire, u32 id, int nth) const {
  for (const Rule& r : rules_)
    if (r.drop && r.wire == wire && r.id == id && (r.nth == 0 || r.nth == nth)) return true;
  return false;
}

std::vector<std::string> RecordingPeer::names() const {
  std::vector<std::string> out;
  for (const Exchange& e : exchanges_)
    out.emplace_back(e.wire == Wire::System ? link::sys_name(e.id) : link::fb_name(e.id));
  return out;
}

// The pointers lead into exchanges_, so a further request may invalidate them when the vector
// grows.
std::vector<const Exchange*> RecordingPeer::of(Wire wire, u32 id) const {
  std::vector<const Exchange*> out;
  for (const Exchange& e : exchanges_)
    if (e.wire == wire && e.id == id) out.push_back(&e);
  return out;
}

const std::vector<u8>& RecordingPeer::written(Wire wire) const {
  return wire == Wire::System ? system_->written() : faxbios_->written();
}

std::vector<u8> RecordingPeer::uploaded(std::string_view server_name) const {
  auto it = uploads_.find(std::string(server_name));
  return it == uploads_.end() ? std::vector<u8>{} : it->second;
}

void RecordingPeer::parse(PeerChannel& channel) {
  std::vector<u8>& p = channel.pending();
  // One write may hold several requests or only part of one. The loop takes whole requests and
  // leaves an incomplete tail pending for the next write.
  for (;;) {
    Exchange e;
    e.wire = channel.wire();
    size_t length = 0;
    size_t total = 0;
    if (channel.wire() == Wire::System) {
      if (p.size() < 12) return;
      length = get_u32le(p, 0);
      e.id = get_u32le(p, 4);
    } else {
      if (p.size() < 8) return;
      length = get_u16le(p, 0);
      e.id = get_u16le(p, 2);
    }
    // With a bad length the next request's start is unknown, so everything pending is dropped;
    // written() still keeps those bytes.
    if (length < 8 || length > 65536) {
      problems_.push_back("unframed bytes on the " + std::string(e.wire == Wire::System ? "system" : "faxbios") +
                          " channel");
      p.clear();
      return;
    }
    if (p.size() < length) return;
    total = length;
    if (e.wire == Wire::Faxbios && e.id == link::FB_FILE_WRITE) {
      // Nothing is consumed until header and block are both complete. A header of 20 bytes with a
      // block of 10 needs 30 pending bytes, and all 30 are erased together.
      if (p.size() < length + 2) return;
      const size_t block = get_u16le(p, length);
      if (block < 4) {
        problems_.push_back("transfer block shorter than its frame");
        p.clear();
        return;
      }
      if (p.size() < length + block) return;
      e.block.assign(p.begin() + long(length), p.begin() + long(length + block));
      total = length + block;
    }
    e.request.assign(p.begin(), p.begin() + long(length));
    p.erase(p.begin(), p.begin() + long(total));
    answer(channel, std::move(e));
  }
}

void RecordingPeer::answer(PeerChannel& channel, Exchange e) {
  // Counts run from 1 per wire and id, and dropped or refused requests count too.
  const int nth = ++counts_[{int(e.wire), e.id}];
  // Drop rules are checked first, so they beat a refusal of the same request. The exchange is
  // logged with an empty reply and on_reply is not called.
  if (scripted_drop(e.wire, e.id, nth)) {
    exchanges_.push_back(std::move(e));
    return;
  }
  const u32 status = scripted_status(e.wire, e.id, nth).value_or(0);
  std::vector<u8>& r = e.reply;
  // Starting from the request keeps its length, id and any field not overwritten below.
  r = e.request;
  if (e.wire == Wire::System) {
    put_u32le(r, 8, status);
    // The last field ends at 116 + 36 = 152, so a shorter record gets only its status.
    if (status == 0 && e.id == link::SYS_GET_USER && r.size() >= 152) {
      put_u32le(r, 16, rights);
      put_text(r, 20, 16, user_name);
      put_text(r, 116, 36, default_directory);
    }
  } else {
    put_u16le(r, 4, u16(status));
    if (e.id == link::FB_OPEN_SESSION && status == 0) put_u16le(r, 6, session_id);
    if (status == 0) {
      switch (e.id) {
        case link::FB_CREATE_JOB: put_u16le(r, 12, job_id); break;
        case link::FB_GET_SERVER_INFO:
          put_text(r, 12, 560, data_path);
          put_text(r, 572, 272, directory_path);
          break;
        case link::FB_OPEN_DIRECTORY: put_u16le(r, 174, directory_handle); break;
        case link::FB_FILE_OPEN: {
          std::string name = get_text(r, 12, 80);
          if (name.empty()) {
            char made[24];
            std::snprintf(made, sizeof made, "Q%07d.FAX", ++files_made_);
            name = made;
            put_text(r, 12, 80, name);
          }
          // Handles follow the number of files opened so far: 0x0101, then 0x0102 with the default
          // start.
          const u32 handle = first_file_handle + u32(open_files_.size());
          open_files_[handle] = name;
          uploads_[name];
          put_u32le(r, 92, handle);
          break;
        }
        case link::FB_FILE_WRITE: {
          auto file = open_files_.find(get_u32le(r, 12));
          // The block's size includes two bytes before and two after the data, so a block of 10
          // adds 6 bytes. parse has already rejected sizes under 4, which keeps this subtraction
          // from wrapping.
          const size_t n = e.block.size() - 4;
          if (file != open_files_.end())
            uploads_[file->second].insert(uploads_[file->second].end(), e.block.begin() + 2,
                                          e.block.begin() + 2 + long(n));
          break;
        }
        default: break;
      }
    }
  }
  // The hook runs before queueing and logging, so its changes reach both the reader and the
  // recorded exchange.
  if (on_reply) on_reply(e);
  channel.queue(e.reply);
  exchanges_.push_back(std::move(e));
}

}  // namespace brivon::scheduling::testing
