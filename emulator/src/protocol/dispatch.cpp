#include "protocol/dispatch.h"

#include "brivon/emulator/status_codes.h"
#include "core.h"
#include "handlers/handlers.h"

namespace brivon::emulator {
namespace {

using namespace handlers;

// Implemented messages; every other id falls back to the unsupported handler.
template <u32 Id>
inline constexpr SysHandler kSys = &sys_unsupported;
template <> inline constexpr SysHandler kSys<link::SYS_LOGON> = &sys_logon;
template <> inline constexpr SysHandler kSys<link::SYS_GET_USER> = &sys_get_user;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_USER> = &sys_put_user;

template <u32 Id>
inline constexpr FbHandler kFb = &fb_unsupported;
template <> inline constexpr FbHandler kFb<link::FB_OPEN_SESSION> = &fb_open_session;
template <> inline constexpr FbHandler kFb<link::FB_CLOSE_SESSION> = &fb_close_session;
template <> inline constexpr FbHandler kFb<link::FB_GET_SERVER_INFO> = &fb_get_server_info;
template <> inline constexpr FbHandler kFb<link::FB_FILE_OPEN> = &fb_file_open;
template <> inline constexpr FbHandler kFb<link::FB_FILE_CLOSE> = &fb_file_close;
template <> inline constexpr FbHandler kFb<link::FB_FILE_READ> = &fb_file_read;
template <> inline constexpr FbHandler kFb<link::FB_FILE_WRITE> = &fb_file_write;

}  // namespace

SysHandler sys_handler(u32 id) {
  switch (id) {
#define SYS_MESSAGE(id, size, name) case id: return kSys<id>;
#include "brivon/link/messages.def"
    default: return nullptr;
  }
}

FbHandler fb_handler(u32 id) {
  switch (id) {
#define FB_MESSAGE(id, size, name) case id: return kFb<id>;
#include "brivon/link/messages.def"
    default: return nullptr;
  }
}

bool implemented(link::Channel channel, u32 id) {
  if (channel == link::Channel::System) {
    const SysHandler h = sys_handler(id);
    return h && h != &sys_unsupported;
  }
  const FbHandler h = fb_handler(id);
  return h && h != &fb_unsupported;
}

BlockIn fb_block_in(u32 id) {
  switch (id) {
    case link::FB_FILE_WRITE: return BlockIn::Transfer;
    case link::FB_DELETE_JOBS:
    case link::FB_DELETE_RECEIVE_EVENTS: return BlockIn::IdList;
    default: return BlockIn::None;
  }
}

BlockOut fb_block_out(u32 id) {
  switch (id) {
    case link::FB_FILE_READ: return BlockOut::TransferAlways;
    case link::FB_READ_MEMBERS: return BlockOut::ListOnSuccess;
    default: return BlockOut::None;
  }
}

u16 dispatch_fb(u32 id, FbCall& call) {
  const FbHandler h = fb_handler(id);
  if (!h) return kStatusUnsupported;
  if (id != link::FB_OPEN_SESSION) {
    const u16 session = get_u16le(call.record, link::fb_header::kSession);
    if (!call.conn.sessions.contains(session)) return kStatusNoSession;
  }
  return h(call);
}

namespace handlers {

u32 sys_unsupported(SysCall&) { return kStatusUnsupported; }
u16 fb_unsupported(FbCall&) { return kStatusUnsupported; }

}  // namespace handlers

}  // namespace brivon::emulator
