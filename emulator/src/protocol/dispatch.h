// Handler tables by message id, expanded from the catalogue: every id of both channels has an
// entry; ids this server does not carry out get the "unsupported" handler (status
// kStatusUnsupported, record unchanged).
#pragma once

#include <span>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/records/catalogue.h"

namespace brivon::emulator {

struct Connection;

struct SysCall {
  Connection& conn;
  std::span<u8> record;  // request in, reply out (status written by the caller)
};

struct FbCall {
  Connection& conn;
  std::span<u8> record;
  std::span<const u8> in_data;  // data bytes of the block that followed the request
  std::vector<u8>& out_data;    // data bytes of the block that follows the reply
};

using SysHandler = u32 (*)(SysCall&);
using FbHandler = u16 (*)(FbCall&);

// Null for an id outside the catalogue.
SysHandler sys_handler(u32 id);
FbHandler fb_handler(u32 id);
bool implemented(link::Channel channel, u32 id);

// Blocks that travel with a faxbios record.
enum class BlockIn {
  None,
  Transfer,  // FB_FILE_WRITE: u16 n + 4, n bytes, u16 copy; n <= 4,096
  IdList,    // FB_DELETE_JOBS, FB_DELETE_RECEIVE_EVENTS: u16 2k + 4, k u16 ids, u16 copy (k at +14)
};
enum class BlockOut {
  None,
  TransferAlways,  // FB_FILE_READ: a block of the size asked for (+20) after every reply
  ListOnSuccess,   // FB_READ_MEMBERS: u16 2k + 4, k u16 ids, u16 copy, after a status-0 reply
};
BlockIn fb_block_in(u32 id);
BlockOut fb_block_out(u32 id);

// Runs the handler of a faxbios request after checking its session (every id but
// FB_OPEN_SESSION needs a session open on the connection).
u16 dispatch_fb(u32 id, FbCall& call);

}  // namespace brivon::emulator
