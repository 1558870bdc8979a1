/*
 * Carries requests and replies over one connection, with the same record buffer holding the
 * request and then its reply. Both loops look up the record size by message id and refuse any
 * other length before they read the body, so the peer does not choose how much is read there. The
 * faxbios loop adds a length copy at the end of the record and blocks around it; in_data and
 * out_data carry those between read_block, the handler and frame_block. A fault is looked up only
 * after the request has been read in full, and takes the handler's place.
 */
#include "protocol/serve.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "brivon/emulator/status_codes.h"
#include "brivon/records/link.h"
#include "protocol/dispatch.h"

namespace brivon::emulator {
namespace {

using link::Channel;

std::string hex(u32 v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", unsigned(v));
  return buf;
}

std::string describe(Channel ch, u32 id) {
  const std::string_view name = ch == Channel::System ? link::sys_name(id) : link::fb_name(id);
  return name.empty() ? (ch == Channel::System ? "system id " : "faxbios id ") + hex(id) : std::string(name);
}

// Writes half the reply, as a server dying in the middle of its answer would.
void write_short(platform::Channel& ch, std::span<const u8> reply) {
  ch.write_all(reply.first(reply.size() / 2));
}

void serve_system(platform::Channel& ch, Connection& conn) {
  std::vector<u8> record;
  for (;;) {
    u8 head[link::sys_header::kBody];
    if (!ch.read_all(head)) return;
    const u32 length = get_u32le(head, link::sys_header::kLength);
    const u32 id = get_u32le(head, link::sys_header::kFunction);
    const u32 size = link::sys_size(id);
    if (size == 0) {
      conn.core.log("system: unknown message id " + hex(id) + "; closing the connection");
      return;
    }
    if (length != size) {
      conn.core.log("system: " + describe(Channel::System, id) + " with length " + std::to_string(length) +
                    " (expected " + std::to_string(size) + "); closing the connection");
      return;
    }
    record.assign(head, head + sizeof head);
    record.resize(size);
    if (!ch.read_all(std::span(record).subspan(sizeof head))) return;

    if (const auto fault = conn.core.fault_for(Channel::System, id)) {
      if (fault->action == FaultAction::Drop) {
        conn.core.log("fault: dropping the connection at " + describe(Channel::System, id));
        return;
      }
      if (fault->action == FaultAction::Short) {
        conn.core.log("fault: short reply to " + describe(Channel::System, id));
        write_short(ch, record);
        return;
      }
      // The handler does not run here: the client gets its own request back with only the status
      // changed.
      put_u32le(record, link::sys_header::kStatus, fault->status);
    } else {
      SysCall call{conn, record};
      // The size check above has already turned away ids outside the catalogue, for which
      // sys_handler would give null.
      const u32 status = sys_handler(id)(call);
      put_u32le(record, link::sys_header::kStatus, status);
    }
    if (!ch.write_all(record)) return;
  }
}

// Reads a block framed as u16 L, L - 4 bytes, u16 L; false when it is not.
bool read_block(platform::Channel& ch, size_t expected_length, size_t max_length, std::vector<u8>& data) {
  u8 len[2];
  if (!ch.read_all(len)) return false;
  const size_t l = get_u16le(len, 0);
  // The length counts both of its own fields, so 4 is an empty block; an expected_length of 0
  // accepts any size up to max_length.
  if (l < 4 || l > max_length || (expected_length && l != expected_length)) return false;
  std::vector<u8> rest(l - 2);
  if (!ch.read_all(rest)) return false;
  // rest starts after the first length field: for l = 10 it holds 8 bytes, 6 of data and the copy
  // at offset 6.
  if (get_u16le(rest, l - 4) != l) return false;
  data.assign(rest.begin(), rest.end() - 2);
  return true;
}

// Short data is padded with zeros and long data cut, so the block always has n data bytes. For n =
// 6 it is 10 bytes long with the length at offsets 0 and 8. n + 4 must fit in 16 bits.
std::vector<u8> frame_block(std::span<const u8> data, size_t n) {
  std::vector<u8> block(n + 4, 0);
  put_u16le(block, 0, u16(n + 4));
  std::copy(data.begin(), data.begin() + std::min(data.size(), n), block.begin() + 2);
  put_u16le(block, n + 2, u16(n + 4));
  return block;
}

void serve_faxbios(platform::Channel& ch, Connection& conn) {
  std::vector<u8> record;
  std::vector<u8> in_data;
  std::vector<u8> out_data;
  for (;;) {
    u8 head[link::fb_header::kBody];
    if (!ch.read_all(head)) return;
    const u16 length = get_u16le(head, link::fb_header::kLength);
    const u16 id = get_u16le(head, link::fb_header::kFunction);
    const u16 size = link::fb_size(id);
    if (size == 0) {
      conn.core.log("faxbios: unknown message id " + hex(id) + "; closing the connection");
      return;
    }
    if (length != size) {
      conn.core.log("faxbios: " + describe(Channel::Faxbios, id) + " with length " + std::to_string(length) +
                    " (expected " + std::to_string(size) + "); closing the connection");
      return;
    }
    record.assign(head, head + sizeof head);
    record.resize(size);
    if (!ch.read_all(std::span(record).subspan(sizeof head))) return;
    if (get_u16le(record, size - 2) != size) {
      conn.core.log("faxbios: " + describe(Channel::Faxbios, id) + " with a wrong length copy; closing the connection");
      return;
    }

    in_data.clear();
    bool framed = true;
    switch (fb_block_in(id)) {
      case BlockIn::None: break;
      case BlockIn::Transfer: framed = read_block(ch, 0, link::kTransferBufferSize, in_data); break;
      case BlockIn::IdList: {
        // Three ids give an expected length of 10. From 32,766 ids on, the expected length is
        // above what a u16 can hold, so no block matches and the request is refused.
        const size_t count = get_u16le(record, 14);
        framed = read_block(ch, 2 * count + 4, 2 * 0xFFFF + 4, in_data);
        break;
      }
    }
    size_t wanted = 0;
    if (fb_block_out(id) == BlockOut::TransferAlways) {
      // Taken before the handler runs, because the handler writes its reply into the same record.
      wanted = link::get(record, link::FileTransferRec::wanted);
      // A block longer than a transfer buffer cannot be framed for the reader.
      if (wanted > link::kMaxChunk) framed = false;
    }
    // Checked ahead of the handler so that a badly framed request changes nothing.
    if (!framed) {
      conn.core.log("faxbios: " + describe(Channel::Faxbios, id) + " with a badly framed block; closing the connection");
      return;
    }

    out_data.clear();
    u16 status;
    if (const auto fault = conn.core.fault_for(Channel::Faxbios, id)) {
      if (fault->action == FaultAction::Drop) {
        conn.core.log("fault: dropping the connection at " + describe(Channel::Faxbios, id));
        return;
      }
      if (fault->action == FaultAction::Short) {
        conn.core.log("fault: short reply to " + describe(Channel::Faxbios, id));
        write_short(ch, record);
        return;
      }
      status = u16(fault->status);
    } else {
      FbCall call{conn, record, in_data, out_data};
      status = dispatch_fb(id, call);
    }
    put_u16le(record, link::fb_header::kStatus, status);
    if (!ch.write_all(record)) return;
    switch (fb_block_out(id)) {
      case BlockOut::None: break;
      case BlockOut::TransferAlways:
        // After a failed read or a forced status out_data may be short or empty; the zero padding
        // keeps the block at the size the reader expects.
        if (!ch.write_all(frame_block(out_data, wanted))) return;
        break;
      case BlockOut::ListOnSuccess:
        if (status == kStatusOk && !ch.write_all(frame_block(out_data, out_data.size()))) return;
        break;
    }
  }
}

}  // namespace

void serve_connection(platform::Channel& channel, Connection& conn) {
  if (conn.channel == Channel::System) {
    serve_system(channel, conn);
  } else {
    serve_faxbios(channel, conn);
  }
}

}  // namespace brivon::emulator
