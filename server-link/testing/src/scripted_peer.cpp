/*
 * Acts as the server end of the link's two pipes, running inside the link's own writes. take()
 * splits a write into requests, take_one() joins a request with the data block that follows it,
 * and answer() picks the status, queues the reply and records the exchange. A status fault goes
 * before a handler for the id, that before the wire's fallback, and the built-in answers come
 * last. The broken state is shared, so a break on one wire silences both.
 */
#include "brivon/link/testing/scripted_peer.h"

#include <algorithm>
#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"

namespace brivon::link::testing {

namespace {

// Requests whose data block the link writes before it reads the reply.
bool carries_block(Wire wire, u32 id) {
  return wire == Wire::Faxbios && (id == FB_FILE_WRITE || id == FB_DELETE_JOBS || id == FB_DELETE_RECEIVE_EVENTS);
}

// The transfer block of n data bytes: its length at both ends.
std::vector<u8> transfer_block(size_t n) {
  // The length counts its own four bytes: for n = 3 the block is 07 00, three zero bytes, 07 00.
  std::vector<u8> block(n + 4, 0);
  put_u16le(block, 0, u16(n + 4));
  put_u16le(block, n + 2, u16(n + 4));
  return block;
}

}  // namespace

ScriptedPeer::ScriptedPeer() {
  attach(system_, Wire::System);
  attach(faxbios_, Wire::Faxbios);
}

ScriptedPeer::ScriptedPeer(FakeTransport& transport, std::string server) : server_(std::move(server)) {
  // Takes the place of an on_open hook set earlier. Pipes opened again are attached again, so the
  // peer must live as long as the transport opens channels.
  transport.on_open = [this](std::string_view path, FakeChannel& channel) {
    if (path == platform::system_pipe_path(server_)) attach(channel, Wire::System);
    if (path == platform::faxbios_pipe_path(server_)) attach(channel, Wire::Faxbios);
  };
}

void ScriptedPeer::attach(FakeChannel& channel, Wire wire) {
  channel.on_write = [this, wire](FakeChannel& c, std::span<const u8> bytes) { take(c, wire, bytes); };
}

void ScriptedPeer::on(Wire wire, u32 id, FieldHandler handler) {
  // The handler gets a span over the reply, so it can fill fields but neither resize the reply nor
  // add a block; that takes serve().
  serve(wire, id, [h = std::move(handler)](Exchange& e) { return h(e.reply); });
}

void ScriptedPeer::serve(Wire wire, u32 id, Handler handler) { handlers_[{index(wire), id}] = std::move(handler); }

void ScriptedPeer::otherwise(Wire wire, Handler handler) { otherwise_[index(wire)] = std::move(handler); }

void ScriptedPeer::refuse(Wire wire, u32 id, u32 status, size_t nth) {
  faults_.push_back({wire, id, nth, Fault::Kind::Status, status});
}

void ScriptedPeer::cut_reply(Wire wire, u32 id, size_t bytes, size_t nth) {
  faults_.push_back({wire, id, nth, Fault::Kind::Cut, u32(bytes)});
}

void ScriptedPeer::break_at(Wire wire, u32 id, size_t nth) { faults_.push_back({wire, id, nth, Fault::Kind::Break, 0}); }

std::vector<u32> ScriptedPeer::ids(Wire wire) const {
  std::vector<u32> out;
  for (const Exchange& e : requests(wire)) out.push_back(e.id);
  return out;
}

// The pointers lead into the record itself, so they must not be kept across another request or
// clear_record().
std::vector<const Exchange*> ScriptedPeer::of(Wire wire, u32 id) const {
  std::vector<const Exchange*> out;
  for (const Exchange& e : requests(wire))
    if (e.id == id) out.push_back(&e);
  return out;
}

std::vector<std::string> ScriptedPeer::names() const {
  std::vector<std::string> out;
  for (const Exchange& e : all_) out.emplace_back(e.wire == Wire::System ? sys_name(e.id) : fb_name(e.id));
  return out;
}

const std::vector<u8>& ScriptedPeer::written(Wire wire) const {
  return wire == Wire::System ? system_.written() : faxbios_.written();
}

// With the counts gone, the next request of an id is the first again, and a fault set for nth = 1
// can strike once more. Handlers, open files and a broken connection stay as they are.
void ScriptedPeer::clear_record() {
  all_.clear();
  by_wire_[0].clear();
  by_wire_[1].clear();
  counts_.clear();
}

namespace {

// The length a request or block gives at its start, when it is a plausible one within bytes.
size_t framed_length(Wire wire, bool block, std::span<const u8> bytes) {
  const size_t width = wire == Wire::System && !block ? 4 : 2;
  if (bytes.size() < width) return 0;
  const size_t n = width == 4 ? get_u32le(bytes, 0) : get_u16le(bytes, 0);
  // Of 40 bytes, a stated length of 24 is taken, while 50 or 1 gives 0, which makes take() pass on
  // the rest as one piece.
  return n >= width && n <= bytes.size() ? n : 0;
}

}  // namespace

void ScriptedPeer::take(FakeChannel& channel, Wire wire, std::span<const u8> bytes) {
  // Requests sent ahead come several to a write: each is taken as if it had come alone.
  while (!bytes.empty()) {
    // A 30-byte write holding requests of 12 and 18 bytes hands over 12 here; the 18 left equal
    // their own length, so the loop ends and the call below takes them.
    const size_t n = framed_length(wire, !awaiting_block_[index(wire)].empty(), bytes);
    if (n == 0 || n == bytes.size()) break;
    take_one(channel, wire, bytes.first(n));
    bytes = bytes.subspan(n);
  }
  if (!bytes.empty()) take_one(channel, wire, bytes);
}

void ScriptedPeer::take_one(FakeChannel& channel, Wire wire, std::span<const u8> bytes) {
  auto& awaiting = awaiting_block_[index(wire)];
  // These bytes are the block of the request before, whatever they look like. At most one request
  // waits per wire, since none is added while one is there.
  if (!awaiting.empty()) {
    Exchange e = std::move(awaiting.back());
    awaiting.clear();
    e.block.assign(bytes.begin(), bytes.end());
    answer(channel, std::move(e));
    return;
  }
  const size_t header = wire == Wire::System ? 12 : 8;
  if (bytes.size() < header) {
    problems_.push_back("a write of " + std::to_string(bytes.size()) + " bytes is no request");
    return;
  }
  Exchange e;
  e.wire = wire;
  e.id = wire == Wire::System ? get_u32le(bytes, sys_header::kFunction) : get_u16le(bytes, fb_header::kFunction);
  e.nth = ++counts_[{index(wire), e.id}];
  e.record.assign(bytes.begin(), bytes.end());
  // Neither answered nor recorded until its block comes, though it is already counted.
  if (carries_block(wire, e.id)) {
    awaiting.push_back(std::move(e));
    return;
  }
  answer(channel, std::move(e));
}

const ScriptedPeer::Fault* ScriptedPeer::fault_for(const Exchange& e) const {
  // The first fault that fits wins, in the order they were set. With nth = 2, a status or cut
  // strikes the second request alone, while a break set after three requests strikes the fourth.
  for (const Fault& f : faults_) {
    // A break set after the kth request already went by still comes at the next one.
    const bool at = f.nth == 0 || f.nth == e.nth || (f.kind == Fault::Kind::Break && e.nth > f.nth);
    if (f.wire == e.wire && f.id == e.id && at) return &f;
  }
  return nullptr;
}

void ScriptedPeer::answer(FakeChannel& channel, Exchange e) {
  const Fault* fault = fault_for(e);
  // Nothing resets this, so later requests get no reply but are still recorded, with the reply
  // empty.
  if (fault && fault->kind == Fault::Kind::Break) broken_ = true;
  if (!broken_) {
    e.reply = e.record;
    u32 status = 0;
    if (fault && fault->kind == Fault::Kind::Status) {
      status = fault->value;
      // The server follows every FB_FILE_READ reply with a block, a refusal too.
      if (e.wire == Wire::Faxbios && e.id == FB_FILE_READ) e.reply_block = transfer_block(get(e.reply, FileTransferRec::wanted));
    } else if (auto h = handlers_.find({index(e.wire), e.id}); h != handlers_.end()) {
      status = h->second(e);
    } else if (otherwise_[index(e.wire)]) {
      status = otherwise_[index(e.wire)](e);
    } else {
      status = built_in(e);
    }
    // Written after the handler has run, so its return value replaces anything it put in the
    // status field. The size check leaves a cleared reply empty.
    if (e.wire == Wire::System && e.reply.size() >= sys_header::kStatus + 4)
      put_u32le(e.reply, sys_header::kStatus, status);
    // This field has 16 bits, so a status of 0x10005 would arrive as 5.
    if (e.wire == Wire::Faxbios && e.reply.size() >= fb_header::kStatus + 2)
      put_u16le(e.reply, fb_header::kStatus, u16(status));
    // The cut comes after the status, so the bytes kept are those of the finished reply. The
    // minimum stops resize from lengthening a reply that is already shorter.
    if (fault && fault->kind == Fault::Kind::Cut) {
      e.reply.resize(std::min<size_t>(e.reply.size(), fault->value));
      e.reply_block.clear();
    }
    if (on_reply) on_reply(e);
    channel.queue_reply(e.reply);
    channel.queue_reply(e.reply_block);
  }
  if (!recording) return;
  by_wire_[index(e.wire)].push_back(e);
  all_.push_back(std::move(e));
}

u32 ScriptedPeer::built_in(Exchange& e) {
  if (e.wire == Wire::System) return 0;
  switch (e.id) {
    case FB_OPEN_SESSION: put_u16le(e.reply, fb_header::kSession, session_id); return 0;
    case FB_FILE_OPEN: return file_open(e);
    case FB_FILE_READ: return file_read(e);
    case FB_FILE_WRITE: return file_write(e);
    default: return 0;
  }
}

u32 ScriptedPeer::file_open(Exchange& e) {
  std::string name = get_raw_text(e.reply, FileOpenRec::path.at, FileOpenRec::path.width);
  if (get(e.reply, FileOpenRec::mode) == kFileModeCreate) {
    if (name.empty()) {
      char made[96];
      // The pattern must take exactly one size_t; the default one names the first file
      // QUEUE\F0001.TMP.
      std::snprintf(made, sizeof made, created_pattern.c_str(), ++files_created_);
      name = made;
    }
    files[name].clear();
  } else if (!files.count(name)) {
    return 2;  // no such file
  }
  open_files_.push_back({name, 0});
  put_raw_text(e.reply, FileOpenRec::path.at, FileOpenRec::path.width, name);
  // With first_file_handle = 1 the third open gets 1 + 3 - 1 = 3. A close removes no entry, so an
  // index is not given out again.
  put(e.reply, FileOpenRec::handle, u32(first_file_handle + open_files_.size() - 1));
  return 0;
}

u32 ScriptedPeer::file_read(Exchange& e) {
  const size_t wanted = get(e.reply, FileTransferRec::wanted);
  // Set before the handle check, so a refused read carries a block of the wanted size too.
  e.reply_block = transfer_block(wanted);
  // A handle below first_file_handle wraps to a huge unsigned value, so the check that follows
  // turns it away as well.
  const size_t handle = get(e.reply, FileTransferRec::handle) - first_file_handle;
  if (handle >= open_files_.size()) return 6;  // no such handle
  OpenFile& open = open_files_[handle];
  const std::vector<u8>& file = files[open.name];
  // Reading a 5000-byte file with wanted = 8192 and the default chunk delivers 4096, then 904,
  // then 0 at the end. The offset belongs to the handle, so two opens of one file read
  // independently.
  const size_t delivered = std::min({wanted, max_read_chunk, file.size() - std::min(open.offset, file.size())});
  std::copy_n(file.begin() + std::ptrdiff_t(open.offset), delivered, e.reply_block.begin() + 2);
  open.offset += delivered;
  put(e.reply, FileTransferRec::delivered, u16(delivered));
  return 0;
}

u32 ScriptedPeer::file_write(Exchange& e) {
  const size_t handle = get(e.reply, FileTransferRec::handle) - first_file_handle;
  if (handle >= open_files_.size() || e.block.size() < 4) return 6;
  std::vector<u8>& file = files[open_files_[handle].name];
  // A 104-byte block that states 104 adds 100 bytes, taken from behind the leading length. Data
  // goes to the end of the file; the handle's offset plays no part.
  const size_t n = std::min<size_t>(get_u16le(e.block, 0), e.block.size()) - 4;
  file.insert(file.end(), e.block.begin() + 2, e.block.begin() + 2 + std::ptrdiff_t(n));
  return 0;
}

// With 10 input bytes left, a 16-byte reply shrinks to 10, and whatever is filled next ends up
// empty.
void ReplyFeed::fill(std::vector<u8>& bytes) {
  const size_t take = std::min(bytes.size(), input_.size());
  std::copy_n(input_.begin(), take, bytes.begin());
  bytes.resize(take);
  input_ = input_.subspan(take);
}

// The sizes are those the answer has already set; the contents, status included, are replaced by
// input bytes.
void ReplyFeed::operator()(Exchange& e) {
  fill(e.reply);
  fill(e.reply_block);
}

}  // namespace brivon::link::testing
