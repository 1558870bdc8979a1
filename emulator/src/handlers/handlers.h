// The message handlers, by subsystem. Each returns the reply status (a ServerStatus or 0) and
// fills the reply fields of the record.
#pragma once

#include "protocol/dispatch.h"

namespace brivon::emulator::handlers {

u32 sys_unsupported(SysCall& call);
u16 fb_unsupported(FbCall& call);

// Accounts (system_users.cpp)
u32 sys_logon(SysCall& call);
u32 sys_get_user(SysCall& call);
u32 sys_put_user(SysCall& call);

// Session and server information (faxbios_session.cpp)
u16 fb_open_session(FbCall& call);
u16 fb_close_session(FbCall& call);
u16 fb_get_server_info(FbCall& call);

// Remote files (faxbios_files.cpp)
u16 fb_file_open(FbCall& call);
u16 fb_file_close(FbCall& call);
u16 fb_file_read(FbCall& call);
u16 fb_file_write(FbCall& call);

}  // namespace brivon::emulator::handlers
