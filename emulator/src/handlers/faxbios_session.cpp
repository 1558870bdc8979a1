// FB_OPEN_SESSION, FB_CLOSE_SESSION, FB_GET_SERVER_INFO.
#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/atwork.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {

// Opens and closes sessions on the core and answers small queries about the server, writing the
// replies into the caller's record. A session id is held twice, by the core and in the
// connection's own set, and both change under the core's mutex. Opening hands the id back in the
// record header, and closing reads it from the same field. The two modem calls need a logged-on
// account; the session and server information calls do not check for one.
u16 fb_open_session(FbCall& call) {
  Connection& conn = call.conn;
  if (conn.sessions.size() >= kMaxSessionsPerConnection) return kStatusLimit;
  std::lock_guard lock(conn.core.mu);
  const auto id = conn.core.open_session();
  if (!id) return kStatusLimit;
  conn.sessions.insert(*id);
  put_u16le(call.record, link::fb_header::kSession, *id);
  return kStatusOk;
}

u16 fb_close_session(FbCall& call) {
  Connection& conn = call.conn;
  const u16 id = get_u16le(call.record, link::fb_header::kSession);
  std::lock_guard lock(conn.core.mu);
  conn.core.close_session(id);
  conn.sessions.erase(id);
  conn.discard_jobs(id);  // jobs never submitted end with their session
  return kStatusOk;
}

u16 fb_get_server_info(FbCall& call) {
  using link::ServerInfoRec;
  put_raw_text(call.record, ServerInfoRec::data_path.at, ServerInfoRec::data_path.width, state::kServerDataPath);
  put_raw_text(call.record, ServerInfoRec::directory_path.at, ServerInfoRec::directory_path.width,
               state::kServerDirectoryPath);
  return kStatusOk;
}

// A logical modem of the At Work provider starts; nothing to keep.
u16 fb_modem_init(FbCall& call) {
  std::lock_guard lock(call.conn.core.mu);
  return call.conn.core.account_for(call.conn) ? kStatusOk : kStatusNotLoggedOn;
}

// The number a logical modem shows: the server's own fax number.
u16 fb_get_station(FbCall& call) {
  using R = atwork::StationRec;
  std::lock_guard lock(call.conn.core.mu);
  if (!call.conn.core.account_for(call.conn)) return kStatusNotLoggedOn;
  // The mode is tested after the logon, so a caller without an account gets the logon status
  // whatever mode it sent.
  if (link::get(call.record, R::mode) != 1) return kStatusBadRequest;
  put_raw_text(call.record, R::number.at, R::number.width, call.conn.core.lines().options().fax_number);
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
