// The fax lines: FB_GET_DEVICE_STATUS (faxbios), SYS_ENUM_DEVICES and SYS_GET_DEVICE (system).
// Line status shows whose fax goes where, so it needs "Monitor Devices"; the device list and
// records are read by every account (the event details show a device's CSI).
#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

// Device flags of every emulated line: on-line, transmit and receive enabled, dial tone
// detection, call progress, ECM, tone dialing.
constexpr u32 kLineFlags = 0x1 | 0x2 | 0x4 | 0x20 | 0x100 | 0x200 | 0x400;
constexpr const char* kDeviceType = "EMULATED";
constexpr const char* kDeviceFamily = "Brivon emulator";

void text(std::span<u8> r, size_t at, size_t width, std::string_view wire) { put_raw_text(r, at, width, wire); }

}  // namespace

u16 fb_get_device_status(FbCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  if (!has_right(*me, link::kRightMonitor)) return kStatusAccessDenied;
  const u16 device = get_u16le(r, 12);
  if (device == 0 || device > core.lines().line_count()) return kStatusNotFound;
  const devices::LineStatus s = core.lines().status(device - 1u);
  put_u32le(r, 8, s.owner);
  put_u16le(r, 14, s.state);
  put_u16le(r, 30, s.page);
  std::copy(s.file.begin(), s.file.end(), r.begin() + 32);
  text(r, 112, 104, s.number);
  text(r, 216, 20, s.last_name);
  text(r, 236, 20, s.first_name);
  text(r, 256, 64, s.company);
  put_u16le(r, 320, s.job_id);
  put_u16le(r, 322, s.total_pages);
  put_u32le(r, 324, s.connect_seconds);
  put_u16le(r, 328, s.destination);
  return kStatusOk;
}

u32 sys_enum_devices(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (!core.account_for(call.conn)) return kStatusNotLoggedOn;
  const u32 ordinal = get_u32le(r, 12);
  if (ordinal >= core.lines().line_count()) return kStatusNotFound;
  const devices::LineInfo& line = core.lines().line_info(ordinal);
  put_u32le(r, 20, line.number);
  put_u32le(r, 24, kLineFlags);
  put_u32le(r, 28, 1);
  text(r, 32, 48, line.name);
  text(r, 80, 24, kDeviceType);
  text(r, 104, 40, core.lines().options().station_id);
  return kStatusOk;
}

u32 sys_get_device(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (!core.account_for(call.conn)) return kStatusNotLoggedOn;
  const u32 number = get_u32le(r, 12);
  if (number >= core.lines().line_count()) return kStatusNotFound;
  const devices::LineInfo& line = core.lines().line_info(number);
  std::fill(r.begin() + 16, r.end(), 0);
  put_u32le(r, 20, 1);           // line count
  put_u32le(r, 24, kLineFlags);
  put_u32le(r, 44, 2);           // answer on ring
  put_u32le(r, 48, 2);           // wait for dial tone
  put_u32le(r, 52, 60);          // wait for carrier
  put_u32le(r, 56, 2);           // comma delay
  put_u32le(r, 60, 50);          // DTMF duration
  put_u32le(r, 68, 19200);       // host speed
  put_u32le(r, 72, 0x3F);        // 2400 .. 14400 bits per second
  put_u32le(r, 76, 1);           // speaker on until carrier
  put_u32le(r, 88, 4);           // routing digits
  text(r, 100, 48, line.name);
  text(r, 148, 24, kDeviceType);
  text(r, 172, 32, kDeviceFamily);
  text(r, 204, 40, core.lines().options().station_id);
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
