// The message handlers, by subsystem. Each returns the reply status (a ServerStatus or 0) and
// fills the reply fields of the record.
#pragma once

#include "brivon/base/result.h"
#include "protocol/dispatch.h"

namespace brivon::emulator::handlers {

u32 sys_unsupported(SysCall& call);
u16 fb_unsupported(FbCall& call);

// Accounts (system_users.cpp)
u32 sys_logon(SysCall& call);
u32 sys_get_user(SysCall& call);
u32 sys_find_user(SysCall& call);
u32 sys_put_user(SysCall& call);

// Configuration, fonts and cover pages (system_config.cpp)
u32 sys_get_config(SysCall& call);
u32 sys_put_config(SysCall& call);
u32 sys_enum_fonts(SysCall& call);
u32 sys_get_cover_page(SysCall& call);

// Session and server information (faxbios_session.cpp)
u16 fb_open_session(FbCall& call);
u16 fb_close_session(FbCall& call);
u16 fb_get_server_info(FbCall& call);
u16 fb_modem_init(FbCall& call);
u16 fb_get_station(FbCall& call);

// Phone directories (faxbios_directories.cpp)
u32 sys_find_file(SysCall& call);
u16 fb_open_directory(FbCall& call);
u16 fb_close_directory(FbCall& call);
u16 fb_read_person(FbCall& call);
u16 fb_read_group(FbCall& call);
u16 fb_read_members(FbCall& call);
u16 fb_write_person(FbCall& call);
u16 fb_write_group(FbCall& call);
u16 fb_delete_person(FbCall& call);
u16 fb_delete_group(FbCall& call);
u16 fb_add_member(FbCall& call);
u16 fb_remove_member(FbCall& call);
u16 fb_create_directory(FbCall& call);
u16 fb_delete_file(FbCall& call);
u16 fb_read_directory_info(FbCall& call);
u16 fb_write_directory_info(FbCall& call);

// Send jobs (faxbios_jobs.cpp)
u16 fb_create_job(FbCall& call);
u16 fb_add_destination(FbCall& call);
u16 fb_add_file(FbCall& call);
u16 fb_set_job(FbCall& call);
u16 fb_discard_job(FbCall& call);
u16 fb_submit_job(FbCall& call);

// Send and receive folders (faxbios_folders.cpp)
u16 fb_open_send_folder(FbCall& call);
u16 fb_close_send_folder(FbCall& call);
u16 fb_read_envelope(FbCall& call);
u16 fb_read_job(FbCall& call);
u16 fb_read_send_event(FbCall& call);
u16 fb_reschedule_job(FbCall& call);
u16 fb_read_send_file(FbCall& call);
u16 fb_cancel_send_event(FbCall& call);
u16 fb_delete_jobs(FbCall& call);
u16 fb_open_receive_folder(FbCall& call);
u16 fb_close_receive_folder(FbCall& call);
u16 fb_read_receive_event(FbCall& call);
u16 fb_set_receive_event(FbCall& call);
u16 fb_delete_receive_events(FbCall& call);

// Fax lines (faxbios_devices.cpp)
u16 fb_get_device_status(FbCall& call);

// Account administration (system_accounts.cpp)
u32 sys_enum_users(SysCall& call);
u32 sys_create_user(SysCall& call);
u32 sys_delete_user(SysCall& call);
u32 sys_get_default_rights(SysCall& call);
u32 sys_put_default_rights(SysCall& call);
u32 sys_get_routing(SysCall& call);
u32 sys_put_routing(SysCall& call);

// Devices and the fax services (system_devices.cpp)
// Makes the device records of the lines once and applies the records to the lines (mu held).
Status apply_device_records(Core& core);
u32 sys_enum_devices(SysCall& call);
u32 sys_get_device(SysCall& call);
u32 sys_create_device(SysCall& call);
u32 sys_put_device(SysCall& call);
u32 sys_delete_device(SysCall& call);
u32 sys_enum_device_types(SysCall& call);
u32 sys_get_capabilities(SysCall& call);
u32 sys_get_service(SysCall& call);
u32 sys_put_service(SysCall& call);
u32 sys_service_control(SysCall& call);
u32 sys_read_event_log(SysCall& call);
u16 fb_set_device_mode(FbCall& call);

// Gateways, CSI routes, configuration taken up (system_gateways.cpp)
u32 sys_enum_gateways(SysCall& call);
u32 sys_create_gateway(SysCall& call);
u32 sys_delete_gateway(SysCall& call);
u32 sys_get_gateway(SysCall& call);
u32 sys_put_gateway(SysCall& call);
u32 sys_enum_csi_routes(SysCall& call);
u32 sys_delete_csi_route(SysCall& call);
u32 sys_get_csi_route(SysCall& call);
u32 sys_put_csi_route(SysCall& call);
u16 fb_config_changed(FbCall& call);

// Report definitions (system_reports.cpp)
u32 sys_enum_reports(SysCall& call);
u32 sys_create_report(SysCall& call);
u32 sys_delete_report(SysCall& call);
u32 sys_get_report(SysCall& call);
u32 sys_put_report(SysCall& call);

// Remote files (faxbios_files.cpp)
u16 fb_file_open(FbCall& call);
u16 fb_file_close(FbCall& call);
u16 fb_file_read(FbCall& call);
u16 fb_file_write(FbCall& call);

}  // namespace brivon::emulator::handlers
