// Flows of independent faxbios requests: one at a time, or a window of them sent ahead.
#include <array>
#include <vector>

#include "brivon/link/link.h"
#include "brivon/records/link.h"

namespace brivon::link {
namespace {

bool is_transfer(u32 id) { return id == FB_FILE_READ || id == FB_FILE_WRITE; }

}  // namespace

u16 Link::fax_flow(u32 id, const FillRequest& fill, const TakeReply& take) {
  if (fb_size(id) == 0) return kFbPipeFailure;
  return pipeline_depth_ <= 1 ? flow_one_by_one(id, fill, take) : flow_ahead(id, fill, take);
}

// The plain requests, so that a depth of 1 sends exactly what the link always sent.
u16 Link::flow_one_by_one(u32 id, const FillRequest& fill, const TakeReply& take) {
  std::vector<u8> record(fb_size(id));
  std::array<u8, kTransferBufferSize> block{};
  for (size_t i = 0;; ++i) {
    std::fill(record.begin(), record.end(), u8(0));
    FlowRequest request{record, is_transfer(id) ? std::span<u8>(block).subspan(2, kMaxChunk) : std::span<u8>()};
    if (!fill(i, request)) return 0;
    const size_t n = is_transfer(id) ? request.count : 0;
    const u16 status = is_transfer(id) ? fax_transfer(record, id, block, n) : fax_request(record, id);
    if (is_pipe_failure(status)) return status;
    const std::span<const u8> data =
        id == FB_FILE_READ ? std::span<const u8>(block).subspan(2, n) : std::span<const u8>();
    if (!take(i, FlowReply{record, data, status})) return 0;
  }
}

u16 Link::flow_ahead(u32 id, const FillRequest& fill, const TakeReply& take) {
  const size_t size = fb_size(id);
  std::array<u8, fb_header::kBody> failed{};
  if (faxbios_ == nullptr || !fb_allowed(id)) return fb_failure(failed, id);
  const bool transfer = is_transfer(id);
  const size_t block_room = transfer ? kTransferBufferSize : 0;
  // One window's requests, each record followed by its block (FB_FILE_WRITE), as one write; then
  // its replies (FB_FILE_READ: each with its block) as one read.
  struct Slot {
    size_t n = 0;
    size_t request_bytes = 0;
    size_t reply_bytes = 0;
  };
  std::vector<Slot> slots;
  std::vector<u8> out;
  std::vector<u8> in;
  std::vector<u8> record(size);
  std::vector<u8> block(block_room);
  const bool whole = faxbios_->whole_records();

  for (size_t next = 0;;) {
    slots.clear();
    out.clear();
    size_t in_size = 0;
    bool more = true;
    while (slots.size() < pipeline_depth_) {
      std::fill(record.begin(), record.end(), u8(0));
      std::fill(block.begin(), block.end(), u8(0));
      FlowRequest request{record, transfer ? std::span<u8>(block).subspan(2, kMaxChunk) : std::span<u8>()};
      if (!fill(next + slots.size(), request)) {
        more = false;
        break;
      }
      Slot slot;
      if (transfer) {
        if (request.count > kMaxChunk) return fb_failure(failed, id);
        slot.n = request.count;
        frame_block(record, id, block, slot.n);
      } else {
        frame_fb(record, id);
      }
      out.insert(out.end(), record.begin(), record.end());
      slot.request_bytes = size;
      if (id == FB_FILE_WRITE) {
        out.insert(out.end(), block.begin(), block.begin() + std::ptrdiff_t(slot.n + 4));
        slot.request_bytes += slot.n + 4;
      }
      slot.reply_bytes = size + (id == FB_FILE_READ ? slot.n + 4 : 0);
      in_size += slot.reply_bytes;
      slots.push_back(slot);
    }
    if (slots.empty()) return 0;

    // A plug-in moves a record per call, and a block as a call of its own, as the one-at-a-time
    // requests go; any other channel the whole window at once.
    const auto move_window = [&](auto bytes, size_t Slot::*part, auto move) {
      if (!whole) return move(bytes);
      size_t at = 0;
      for (const Slot& s : slots) {
        const auto one = bytes.subspan(at, s.*part);
        if (!move(one.first(size)) || (s.*part != size && !move(one.subspan(size)))) return false;
        at += s.*part;
      }
      return true;
    };
    if (!move_window(std::span<const u8>(out), &Slot::request_bytes,
                     [&](std::span<const u8> b) { return faxbios_->write_all(b); }))
      return fb_failure(failed, id);
    in.resize(in_size);
    if (!move_window(std::span<u8>(in), &Slot::reply_bytes, [&](std::span<u8> b) { return faxbios_->read_all(b); }))
      return fb_failure(failed, id);

    size_t at = 0;
    for (size_t k = 0; k < slots.size(); ++k) {
      const std::span<const u8> reply = std::span<const u8>(in).subspan(at, slots[k].reply_bytes);
      at += slots[k].reply_bytes;
      const std::span<const u8> data =
          id == FB_FILE_READ ? reply.subspan(size + 2, slots[k].n) : std::span<const u8>();
      // Once the flow stops, the rest of this window's replies are read and dropped.
      if (!take(next + k, FlowReply{reply.first(size), data, get_u16le(reply, fb_header::kStatus)})) return 0;
    }
    next += slots.size();
    if (!more) return 0;
  }
}

}  // namespace brivon::link
