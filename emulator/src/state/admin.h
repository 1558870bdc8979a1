// The administration tables of the server: default rights, routing profiles, fax devices, the
// service settings and the state of the fax services, the event log, mail gateways and CSI
// routes; and the device types the server knows. Rows of the state file:
//
//   admin_rights <rights>                      rights and flags of new accounts
//   admin_counter <name> <value>               next_gateway_id, next_csi_route_id, next_report_id
//   routing <user id> <record bytes 12.., hex> a routing profile
//   device <number> <record bytes 12.., hex>   a device record
//   devices_seeded                             the devices of the lines were set up once
//   service <record bytes 12.., hex>           the service settings
//   service_stopped <name>                     a service that is stopped
//   event <type> <code> <source> <message>     an event log entry, oldest first
//   gateway <id> <record bytes 12.., hex>      a gateway record (its password included)
//   csi_route <id> <user id> <CSI>             a CSI route
//   report <id> <record bytes 12.., hex>       a report definition
//
// Texts are wire bytes (Windows-1252).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/admin.h"
#include "state/state_file.h"

namespace brivon::emulator::state {

using Bytes = std::vector<u8>;

// A device type the server can drive, with its capabilities.
struct DeviceTypeInfo {
  const char* type;
  const char* display;
  const char* family;
  u8 flags;
  u8 address_flags;
  u32 modem_speeds;
  u32 lines;
  u32 base_address;
  std::vector<u8> irqs;
  std::vector<u8> dmas;
  std::vector<u16> addresses;
  std::vector<u16> paragraphs;
};
const std::vector<DeviceTypeInfo>& device_types();
// By type name, without regard to case; null when unknown.
const DeviceTypeInfo* find_device_type(std::string_view type);
inline constexpr const char* kLineDeviceType = "EMULATED";

struct EventEntry {
  u32 type = 0;  // 1 error, 4 information
  u32 code = 0;
  std::string source;
  std::string message;
};
inline constexpr u32 kEventInformation = 4;
inline constexpr size_t kMaxEventLog = 256;

// What the tables hold at most (status 12 beyond).
inline constexpr size_t kMaxDevices = 64;
inline constexpr size_t kMaxGateways = 64;
inline constexpr size_t kMaxCsiRoutes = 256;
inline constexpr size_t kMaxReports = 256;

struct CsiRoute {
  u32 user = 0;  // 0: none
  std::string csi;
};

struct Admin {
  u32 default_rights = link::kRightSchedule | link::kRightCancel | link::kRightDelete | link::kRightChangePassword;
  std::map<u32, Bytes> routing;  // by user id; whole records, header zero
  std::map<u32, Bytes> devices;  // by device number
  bool devices_seeded = false;
  Bytes service = default_service();
  std::set<std::string> stopped;  // services not running
  std::vector<EventEntry> event_log;
  std::map<u32, Bytes> gateways;  // by gateway id
  std::map<u32, CsiRoute> csi_routes;
  u32 next_gateway_id = 1;
  u32 next_csi_route_id = 1;
  std::map<u32, Bytes> reports;  // report definitions by report id
  u32 next_report_id = 1;

  static Bytes default_service();
  void log_event(EventEntry e);
  // The route of a CSI (compared exactly); null when none.
  const CsiRoute* csi_route(std::string_view csi) const;
};

void append_admin_rows(const Admin& admin, StateDoc& doc);
// False when the row is not an administration row; an error when it is one and is malformed.
Result<bool> load_admin_row(Admin& admin, const Row& row);
Status check_admin(const Admin& admin);

}  // namespace brivon::emulator::state
