// The fax lines: FB_GET_DEVICE_STATUS. Line status shows whose fax goes where, so it needs
// "Monitor Devices". The device records are system_devices.cpp's.
#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "brivon/records/link.h"
#include "core.h"
#include "handlers/access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

void text(std::span<u8> r, size_t at, size_t width, std::string_view wire) { put_raw_text(r, at, width, wire); }

}  // namespace

u16 fb_get_device_status(FbCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  const state::Account* me = core.account_for(call.conn);
  if (!me) return kStatusNotLoggedOn;
  // Tested before the device number, so an account without the right gets the same answer for
  // every number.
  if (!has_right(*me, link::kRightMonitor)) return kStatusAccessDenied;
  const u16 device = get_u16le(r, 12);
  if (device == 0 || device > core.lines().line_count()) return kStatusNotFound;
  const devices::LineStatus s = core.lines().status(device - 1u);
  put_u32le(r, 8, s.owner);
  put_u16le(r, 14, s.state);
  put_u16le(r, 30, s.page);
  // Copied at its full size, without cutting or padding. The field has 80 bytes, from 32 up to the
  // number at 112.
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

}  // namespace brivon::emulator::handlers
