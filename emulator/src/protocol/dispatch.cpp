/*
 * Maps message ids of the system and FB channels to the functions that answer them. Two constexpr
 * tables hold the handlers, with a stub as the default, and switches generated from messages.def
 * turn a run-time id into a table entry. An id thus ends in one of three ways: no handler at all,
 * the stub, or a real handler. FB calls go through dispatch_fb, which also insists on an open
 * session, and two further lookups tell which data block travels with an FB message.
 */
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
// A new message needs two things: a specialization here and an entry in messages.def. Without the
// first it compiles and answers as unsupported; without the second no switch case leads to it.
// Specializations must stand before the switches below, which instantiate the template.
template <> inline constexpr SysHandler kSys<link::SYS_LOGON> = &sys_logon;
template <> inline constexpr SysHandler kSys<link::SYS_GET_USER> = &sys_get_user;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_USER> = &sys_put_user;
// Unlike a plain lookup, this handler can also tie the connection to the account found, so it
// belongs with the logon messages.
template <> inline constexpr SysHandler kSys<link::SYS_FIND_USER> = &sys_find_user;
template <> inline constexpr SysHandler kSys<link::SYS_FIND_FILE> = &sys_find_file;
template <> inline constexpr SysHandler kSys<link::SYS_ENUM_DEVICES> = &sys_enum_devices;
template <> inline constexpr SysHandler kSys<link::SYS_GET_DEVICE> = &sys_get_device;
template <> inline constexpr SysHandler kSys<link::SYS_GET_CONFIG> = &sys_get_config;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_CONFIG> = &sys_put_config;
template <> inline constexpr SysHandler kSys<link::SYS_ENUM_FONTS> = &sys_enum_fonts;
template <> inline constexpr SysHandler kSys<link::SYS_GET_COVER_PAGE> = &sys_get_cover_page;
// The table makes no access check of its own; a handler has to do that itself, as this one does by
// asking for the routing right.
template <> inline constexpr SysHandler kSys<link::SYS_ENUM_USERS> = &sys_enum_users;
template <> inline constexpr SysHandler kSys<link::SYS_CREATE_USER> = &sys_create_user;
template <> inline constexpr SysHandler kSys<link::SYS_DELETE_USER> = &sys_delete_user;
template <> inline constexpr SysHandler kSys<link::SYS_GET_DEFAULT_RIGHTS> = &sys_get_default_rights;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_DEFAULT_RIGHTS> = &sys_put_default_rights;
template <> inline constexpr SysHandler kSys<link::SYS_GET_ROUTING> = &sys_get_routing;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_ROUTING> = &sys_put_routing;
template <> inline constexpr SysHandler kSys<link::SYS_CREATE_DEVICE> = &sys_create_device;
template <> inline constexpr SysHandler kSys<link::SYS_DELETE_DEVICE> = &sys_delete_device;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_DEVICE> = &sys_put_device;
template <> inline constexpr SysHandler kSys<link::SYS_ENUM_DEVICE_TYPES> = &sys_enum_device_types;
template <> inline constexpr SysHandler kSys<link::SYS_GET_CAPABILITIES> = &sys_get_capabilities;
// The five gateway handlers each pass admin_gate before they touch the model.
template <> inline constexpr SysHandler kSys<link::SYS_ENUM_GATEWAYS> = &sys_enum_gateways;
template <> inline constexpr SysHandler kSys<link::SYS_CREATE_GATEWAY> = &sys_create_gateway;
template <> inline constexpr SysHandler kSys<link::SYS_DELETE_GATEWAY> = &sys_delete_gateway;
template <> inline constexpr SysHandler kSys<link::SYS_GET_GATEWAY> = &sys_get_gateway;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_GATEWAY> = &sys_put_gateway;
template <> inline constexpr SysHandler kSys<link::SYS_GET_SERVICE> = &sys_get_service;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_SERVICE> = &sys_put_service;
// CSI routes have no create message: SYS_PUT_CSI_ROUTE with association 0 does that work.
template <> inline constexpr SysHandler kSys<link::SYS_ENUM_CSI_ROUTES> = &sys_enum_csi_routes;
template <> inline constexpr SysHandler kSys<link::SYS_DELETE_CSI_ROUTE> = &sys_delete_csi_route;
template <> inline constexpr SysHandler kSys<link::SYS_GET_CSI_ROUTE> = &sys_get_csi_route;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_CSI_ROUTE> = &sys_put_csi_route;
template <> inline constexpr SysHandler kSys<link::SYS_SERVICE_CONTROL> = &sys_service_control;
template <> inline constexpr SysHandler kSys<link::SYS_READ_EVENT_LOG> = &sys_read_event_log;
// These ask for the Reporting right through report_gate, not for an administrator.
template <> inline constexpr SysHandler kSys<link::SYS_ENUM_REPORTS> = &sys_enum_reports;
template <> inline constexpr SysHandler kSys<link::SYS_CREATE_REPORT> = &sys_create_report;
template <> inline constexpr SysHandler kSys<link::SYS_DELETE_REPORT> = &sys_delete_report;
template <> inline constexpr SysHandler kSys<link::SYS_GET_REPORT> = &sys_get_report;
template <> inline constexpr SysHandler kSys<link::SYS_PUT_REPORT> = &sys_put_report;

// Same scheme for the FB channel. The two tables stay apart because the handler types differ: FB
// handlers take an FbCall and return a 16-bit status.
template <u32 Id>
inline constexpr FbHandler kFb = &fb_unsupported;
// The one FB message that dispatch_fb lets through without a session, as there can be none before
// it.
template <> inline constexpr FbHandler kFb<link::FB_OPEN_SESSION> = &fb_open_session;
template <> inline constexpr FbHandler kFb<link::FB_CLOSE_SESSION> = &fb_close_session;
template <> inline constexpr FbHandler kFb<link::FB_GET_SERVER_INFO> = &fb_get_server_info;
template <> inline constexpr FbHandler kFb<link::FB_FILE_OPEN> = &fb_file_open;
template <> inline constexpr FbHandler kFb<link::FB_FILE_CLOSE> = &fb_file_close;
// Listed in fb_block_out as well, since its reply comes with a data block; the same goes for
// FB_READ_MEMBERS.
template <> inline constexpr FbHandler kFb<link::FB_FILE_READ> = &fb_file_read;
// Listed in fb_block_in as well, because data comes with the request. A further message of this
// sort needs an entry there besides its line here.
template <> inline constexpr FbHandler kFb<link::FB_FILE_WRITE> = &fb_file_write;
template <> inline constexpr FbHandler kFb<link::FB_GET_DEVICE_STATUS> = &fb_get_device_status;
template <> inline constexpr FbHandler kFb<link::FB_OPEN_DIRECTORY> = &fb_open_directory;
template <> inline constexpr FbHandler kFb<link::FB_CLOSE_DIRECTORY> = &fb_close_directory;
template <> inline constexpr FbHandler kFb<link::FB_READ_PERSON> = &fb_read_person;
template <> inline constexpr FbHandler kFb<link::FB_READ_GROUP> = &fb_read_group;
template <> inline constexpr FbHandler kFb<link::FB_READ_MEMBERS> = &fb_read_members;
template <> inline constexpr FbHandler kFb<link::FB_WRITE_PERSON> = &fb_write_person;
template <> inline constexpr FbHandler kFb<link::FB_WRITE_GROUP> = &fb_write_group;
template <> inline constexpr FbHandler kFb<link::FB_DELETE_PERSON> = &fb_delete_person;
template <> inline constexpr FbHandler kFb<link::FB_DELETE_GROUP> = &fb_delete_group;
template <> inline constexpr FbHandler kFb<link::FB_ADD_MEMBER> = &fb_add_member;
template <> inline constexpr FbHandler kFb<link::FB_REMOVE_MEMBER> = &fb_remove_member;
template <> inline constexpr FbHandler kFb<link::FB_CREATE_JOB> = &fb_create_job;
template <> inline constexpr FbHandler kFb<link::FB_ADD_DESTINATION> = &fb_add_destination;
template <> inline constexpr FbHandler kFb<link::FB_ADD_FILE> = &fb_add_file;
template <> inline constexpr FbHandler kFb<link::FB_SET_JOB> = &fb_set_job;
template <> inline constexpr FbHandler kFb<link::FB_DISCARD_JOB> = &fb_discard_job;
template <> inline constexpr FbHandler kFb<link::FB_SUBMIT_JOB> = &fb_submit_job;
template <> inline constexpr FbHandler kFb<link::FB_OPEN_SEND_FOLDER> = &fb_open_send_folder;
template <> inline constexpr FbHandler kFb<link::FB_CLOSE_SEND_FOLDER> = &fb_close_send_folder;
template <> inline constexpr FbHandler kFb<link::FB_READ_ENVELOPE> = &fb_read_envelope;
template <> inline constexpr FbHandler kFb<link::FB_READ_JOB> = &fb_read_job;
template <> inline constexpr FbHandler kFb<link::FB_READ_SEND_EVENT> = &fb_read_send_event;
template <> inline constexpr FbHandler kFb<link::FB_READ_SEND_FILE> = &fb_read_send_file;
template <> inline constexpr FbHandler kFb<link::FB_CANCEL_SEND_EVENT> = &fb_cancel_send_event;
template <> inline constexpr FbHandler kFb<link::FB_OPEN_RECEIVE_FOLDER> = &fb_open_receive_folder;
template <> inline constexpr FbHandler kFb<link::FB_CLOSE_RECEIVE_FOLDER> = &fb_close_receive_folder;
template <> inline constexpr FbHandler kFb<link::FB_READ_RECEIVE_EVENT> = &fb_read_receive_event;
// This message and the next take a list of ids, which fb_block_in has to announce.
template <> inline constexpr FbHandler kFb<link::FB_DELETE_JOBS> = &fb_delete_jobs;
template <> inline constexpr FbHandler kFb<link::FB_DELETE_RECEIVE_EVENTS> = &fb_delete_receive_events;
template <> inline constexpr FbHandler kFb<link::FB_CREATE_DIRECTORY> = &fb_create_directory;
template <> inline constexpr FbHandler kFb<link::FB_DELETE_FILE> = &fb_delete_file;
template <> inline constexpr FbHandler kFb<link::FB_SET_RECEIVE_EVENT> = &fb_set_receive_event;
template <> inline constexpr FbHandler kFb<link::FB_READ_DIRECTORY_INFO> = &fb_read_directory_info;
template <> inline constexpr FbHandler kFb<link::FB_WRITE_DIRECTORY_INFO> = &fb_write_directory_info;
template <> inline constexpr FbHandler kFb<link::FB_SET_DEVICE_MODE> = &fb_set_device_mode;
// Administrators only, although it arrives on the FB channel: the handler applies the same
// admin_gate as the gateway messages.
template <> inline constexpr FbHandler kFb<link::FB_CONFIG_CHANGED> = &fb_config_changed;
template <> inline constexpr FbHandler kFb<link::FB_MODEM_INIT> = &fb_modem_init;
template <> inline constexpr FbHandler kFb<link::FB_GET_STATION> = &fb_get_station;
template <> inline constexpr FbHandler kFb<link::FB_RESCHEDULE_JOB> = &fb_reschedule_job;

}  // namespace

// Returns null for an id messages.def does not list, and the stub for one that is listed but has
// no specialization. Callers must therefore test for null before calling.
SysHandler sys_handler(u32 id) {
  switch (id) {
// Each system message in the .def file becomes one case. The id has to be a compile-time constant,
// as it is also the template argument, and two entries with the same id would not compile.
#define SYS_MESSAGE(id, size, name) case id: return kSys<id>;
#include "brivon/records/messages.def"
    default: return nullptr;
  }
}

FbHandler fb_handler(u32 id) {
  switch (id) {
// Only the FB entries of the shared list are wanted here, so the macro differs from the one above
// and picks from kFb.
#define FB_MESSAGE(id, size, name) case id: return kFb<id>;
#include "brivon/records/messages.def"
    default: return nullptr;
  }
}

// True only for a real handler: a null result and the stub both count as not implemented. Any
// channel other than System is looked up as FB.
bool implemented(link::Channel channel, u32 id) {
  if (channel == link::Channel::System) {
    const SysHandler h = sys_handler(id);
    return h && h != &sys_unsupported;
  }
  const FbHandler h = fb_handler(id);
  return h && h != &fb_unsupported;
}

// Names the kind of data block that comes with an FB request. It goes by the id alone, so an
// unknown message gives None just like a known one without a block.
BlockIn fb_block_in(u32 id) {
  switch (id) {
    case link::FB_FILE_WRITE: return BlockIn::Transfer;
    // Both deletions share one form of block, a list of ids.
    case link::FB_DELETE_JOBS:
    case link::FB_DELETE_RECEIVE_EVENTS: return BlockIn::IdList;
    default: return BlockIn::None;
  }
}

// The counterpart for replies. FB_FILE_READ and FB_READ_MEMBERS get different values, so a caller
// must not treat every reply block alike.
BlockOut fb_block_out(u32 id) {
  switch (id) {
    case link::FB_FILE_READ: return BlockOut::TransferAlways;
    case link::FB_READ_MEMBERS: return BlockOut::ListOnSuccess;
    default: return BlockOut::None;
  }
}

// Runs one FB call: find the handler, check the session, call. The order shows in the status: an
// unlisted id gives kStatusUnsupported even without a session, while a listed message that only
// has the stub gives kStatusNoSession first and kStatusUnsupported once a session is open.
u16 dispatch_fb(u32 id, FbCall& call) {
  const FbHandler h = fb_handler(id);
  if (!h) return kStatusUnsupported;
  if (id != link::FB_OPEN_SESSION) {
    // The session number sits in the record's header, low byte first: bytes 2C 01 mean 300. The
    // record must be long enough to hold that field, as its size is not checked here.
    const u16 session = get_u16le(call.record, link::fb_header::kSession);
    // The number is looked up among this connection's own sessions, so one opened only on another
    // connection does not count.
    if (!call.conn.sessions.contains(session)) return kStatusNoSession;
  }
  return h(call);
}

namespace handlers {

// The two stubs are both the tables' default and the mark that implemented() compares against, so
// a real handler must not be replaced by a copy of them: it would count as implemented.
u32 sys_unsupported(SysCall&) { return kStatusUnsupported; }
u16 fb_unsupported(FbCall&) { return kStatusUnsupported; }

}  // namespace handlers

}  // namespace brivon::emulator
