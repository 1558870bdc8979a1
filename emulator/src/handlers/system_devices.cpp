// The fax devices and the fax services: SYS_ENUM_DEVICES, SYS_GET_DEVICE (every account: the event
// details show a device's CSI), SYS_CREATE/PUT/DELETE_DEVICE, SYS_ENUM_DEVICE_TYPES,
// SYS_GET_CAPABILITIES, SYS_GET/PUT_SERVICE, SYS_SERVICE_CONTROL, SYS_READ_EVENT_LOG and
// FB_SET_DEVICE_MODE (administrators only).
//
// The device records of the emulated lines are made once; device n drives line n. Changes of a
// record reach its line when the services start again; FB_SET_DEVICE_MODE puts a line on-line or
// off-line, and enables transmit and receive, at once.
#include "brivon/records/admin.h"
#include "handlers/admin_access.h"
#include "handlers/handlers.h"

namespace brivon::emulator::handlers {
namespace {

using namespace link;

// Device flags of a seeded line: on-line, transmit and receive enabled, dial tone detection, call
// progress, ECM, tone dialing.
constexpr u32 kLineFlags = kDeviceOnline | kDeviceTransmit | kDeviceReceive | kDeviceDialTone | kDeviceCallProgress |
                           kDeviceEcm | kDeviceToneDialing;

// Builds the first record of an emulated line: a board with one line, set to the first address and
// first IRQ of its type. The type lookup is dereferenced directly, so kLineDeviceType must stay in
// the type table and list at least one address and one IRQ.
state::Bytes line_device(u32 number, const devices::LineInfo& line) {
  const state::DeviceTypeInfo& t = *state::find_device_type(state::kLineDeviceType);
  state::Bytes r(sys_size(SYS_GET_DEVICE), 0);
  put(r, DeviceRec::number, number);
  put(r, DeviceRec::line_count, 1);
  put(r, DeviceRec::flags, kLineFlags);
  put(r, DeviceRec::io_address, t.addresses[0]);
  put(r, DeviceRec::irq, t.irqs[0]);
  put(r, DeviceRec::answer_rings, 2);
  put(r, DeviceRec::dial_tone_wait, 2);
  put(r, DeviceRec::carrier_wait, 60);
  put(r, DeviceRec::comma_delay, 2);
  put(r, DeviceRec::dtmf_duration, 50);
  put(r, DeviceRec::host_speed, 19200);
  put(r, DeviceRec::modem_speeds, t.modem_speeds);
  put(r, DeviceRec::speaker_mode, 1);
  put(r, DeviceRec::routing_digits, 4);
  // Name and station id come from the line itself; apply_device_records later passes them back the
  // other way, from record to line.
  put_wire(r, DeviceRec::name, line.name);
  put_wire(r, DeviceRec::type, t.type);
  put_wire(r, DeviceRec::family, t.family);
  put_wire(r, DeviceRec::csi, line.station_id);
  return r;
}

// The order is on-line, transmit, receive. Flags with only kDeviceOnline and kDeviceReceive set
// give {true, false, true}.
devices::LineMode mode_of(u32 flags) {
  return {(flags & kDeviceOnline) != 0, (flags & kDeviceTransmit) != 0, (flags & kDeviceReceive) != 0};
}

// The manager depends on the driver, so either one in the stopped set halts the lines. The serial
// service has no influence here.
bool manager_running(const state::Admin& a) {
  return !a.stopped.contains(kManagerService) && !a.stopped.contains(kDriverService);
}

// Why the device manager cannot drive a device: an event code and its message; nullopt when it can.
std::optional<state::EventEntry> device_fault(const state::Bytes& d) {
  // The checks run in the order type, IRQ, address, and the first failure is the one reported.
  const u32 number = get(d, DeviceRec::number);
  const std::string where = " on device " + std::to_string(number);
  const state::DeviceTypeInfo* t = state::find_device_type(wire_text(d, DeviceRec::type));
  if (!t) return state::EventEntry{kEventTypeError, 45, kManagerService, "Unknown device type" + where};
  if (get(d, DeviceRec::line_count) == 0) return std::nullopt;  // a board's further line: the board's settings
  const u32 irq = get(d, DeviceRec::irq);
  // Only types that carry an IRQ list are held to it; for others the stored IRQ is not looked at.
  if ((t->flags & kCapIrqList) && std::find(t->irqs.begin(), t->irqs.end(), irq) == t->irqs.end())
    return state::EventEntry{kEventTypeError, 37, kManagerService, "IRQ " + std::to_string(irq) + " could not be set" + where};
  u32 address = get(d, DeviceRec::io_address);
  // For such types the lists hold offsets from the base: with a base of 0x200, a stored address of
  // 0x220 is compared as 0x20.
  if (t->address_flags & kAddressRelative) address -= t->base_address;
  // Starts out true only for a type with neither list, which therefore accepts any address.
  // Otherwise one of the loops has to find a match.
  bool address_ok = !(t->flags & (kCapAddressList | kCapParagraphList));
  for (u16 a : t->addresses) address_ok |= (t->flags & kCapAddressList) && a == address;
  // Paragraphs are units of 16 bytes, so an entry of 0xD000 matches address 0xD0000.
  for (u16 p : t->paragraphs) address_ok |= (t->flags & kCapParagraphList) && u32(p) * 16 == address;
  if (!address_ok) return state::EventEntry{kEventTypeError, 38, kManagerService, "IO base address could not be set" + where};
  return std::nullopt;
}

// The lowest numbers n .. n + count - 1 that no device has.
u32 free_numbers(const std::map<u32, state::Bytes>& devices, u32 count) {
  // Looks for one unbroken run. With devices 0, 1 and 3 present, a count of 1 gives 2, but a count
  // of 2 gives 4, because 3 interrupts the run that starts at 2.
  for (u32 n = 0;; ++n) {
    bool free = true;
    for (u32 k = 0; k < count && free; ++k) free = !devices.contains(n + k);
    if (free) return n;
  }
}

// The event goes into the copied model, so it is kept only if the caller commits that copy.
void log_manager(state::Model& next, u32 code, const char* text) {
  next.admin.log_event({state::kEventInformation, code, kManagerService, text});
}

}  // namespace

// May be called again at any time under the mutex: later calls skip the seeding and only bring the
// lines in step with the records. If the seeding commit fails, it returns before a line is
// touched, and the flag stays unset for the next call.
Status apply_device_records(Core& core) {
  const state::Model& model = core.store().model();
  devices::LineSimulator& lines = core.lines();
  // A flag decides, not an empty device list; otherwise the records would come back after an
  // administrator deleted the last one.
  if (!model.admin.devices_seeded) {
    state::Model next = model;
    for (size_t i = 0; i < lines.line_count(); ++i)
      next.admin.devices[u32(i)] = line_device(u32(i), lines.line_info(i));
    next.admin.devices_seeded = true;
    if (auto ok = core.store().commit(std::move(next)); !ok) return ok;
  }
  // Fetched anew after the commit, so the loop works on the records just made and not on the model
  // read at the top.
  const state::Admin& a = core.store().model().admin;
  for (size_t i = 0; i < lines.line_count(); ++i) {
    const auto d = a.devices.find(u32(i));
    if (d == a.devices.end()) {
      // A line whose record was deleted is switched off here; skipping it would leave it in its
      // earlier mode.
      lines.set_mode(i, {false, false, false});
      continue;
    }
    lines.set_line(i, wire_text(d->second, DeviceRec::name), wire_text(d->second, DeviceRec::csi));
    lines.set_mode(i, mode_of(get(d->second, DeviceRec::flags)));
  }
  // Comes last, so the lines have their names and modes before they are told to run.
  lines.set_running(manager_running(a));
  return {};
}

// The ordinal is a position in number order, not a device number: with devices 0 and 4 stored,
// ordinal 1 returns device 4. A deletion between two calls moves the later devices down by one.
u32 sys_enum_devices(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (!core.account_for(call.conn)) return kStatusNotLoggedOn;
  const u32 ordinal = get(r, EnumDevicesRec::ordinal);
  const auto& devices = core.store().model().admin.devices;
  std::fill(r.begin() + 16, r.end(), 0);
  if (ordinal >= devices.size()) return kStatusNotFound;
  // The ordinal was tested against the size above, so the step stays inside the map.
  const state::Bytes& d = std::next(devices.begin(), long(ordinal))->second;
  put(r, EnumDevicesRec::number, get(d, DeviceRec::number));
  put(r, EnumDevicesRec::flags, get(d, DeviceRec::flags));
  put(r, EnumDevicesRec::line_count, get(d, DeviceRec::line_count));
  put_wire(r, EnumDevicesRec::name, wire_text(d, DeviceRec::name));
  put_wire(r, EnumDevicesRec::type, wire_text(d, DeviceRec::type));
  put_wire(r, EnumDevicesRec::csi, wire_text(d, DeviceRec::csi));
  return kStatusOk;
}

// Returns the record as stored. After an edit it can differ from what the line is doing, because
// the line follows only when the records are applied.
u32 sys_get_device(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (!core.account_for(call.conn)) return kStatusNotLoggedOn;
  const auto& devices = core.store().model().admin.devices;
  const auto it = devices.find(get(r, DeviceRec::number));
  if (it == devices.end()) return kStatusNotFound;
  copy_body(it->second, r);
  return kStatusOk;
}

namespace {
// Shared by creating and changing a device. The texts must be terminated before the length and
// emptiness tests, so that those measure complete texts.
u32 device_problem(std::span<const u8> r) {
  for (const Text f : {DeviceRec::name, DeviceRec::type, DeviceRec::family, DeviceRec::csi})
    if (!terminated(r, f)) return kStatusBadRequest;
  if (wire_text(r, DeviceRec::csi).size() > kMaxCsi || wire_text(r, DeviceRec::name).empty()) return kStatusBadRequest;
  return kStatusOk;
}
}  // namespace

// One request makes a record for each line of the board. A type with 4 lines gets four consecutive
// numbers; the first record holds 4 in line_count and the other three hold 0. The numbers must be
// consecutive because sys_delete_device finds the further lines by counting up from the first.
u32 sys_create_device(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  if (const u32 s = device_problem(r); s != kStatusOk) return s;
  const state::DeviceTypeInfo* t = state::find_device_type(wire_text(r, DeviceRec::type));
  if (!t) return kStatusNotFound;
  state::Model next = core.store().model();
  // Counts all lines of the new board, so a board that would fit only in part is refused as a
  // whole.
  if (next.admin.devices.size() + t->lines > state::kMaxDevices) return kStatusLimit;
  const u32 first = free_numbers(next.admin.devices, t->lines);
  for (u32 k = 0; k < t->lines; ++k) {
    state::Bytes d(r.begin(), r.end());
    std::fill(d.begin(), d.begin() + 12, 0);
    put(d, DeviceRec::number, first + k);
    // The 0 marks a further line: device_fault skips its IRQ and address, and it cannot be deleted
    // on its own.
    put(d, DeviceRec::line_count, k == 0 ? t->lines : 0);
    put_wire(d, DeviceRec::family, t->family);
    // The first line keeps the name as sent and the others get a number: "Board", "Board 2",
    // "Board 3".
    if (k > 0) put_wire(d, DeviceRec::name, wire_text(r, DeviceRec::name) + " " + std::to_string(k + 1));
    next.admin.devices[first + k] = std::move(d);
  }
  return commit(core, std::move(next));
}

// Replaces the whole record, so a caller must send back the fields it does not want to change as
// well. The line itself is left alone until apply_device_records runs.
u32 sys_put_device(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  if (const u32 s = device_problem(r); s != kStatusOk) return s;
  state::Model next = core.store().model();
  const auto it = next.admin.devices.find(get(r, DeviceRec::number));
  if (it == next.admin.devices.end()) return kStatusNotFound;
  state::Bytes d(r.begin(), r.end());
  std::fill(d.begin(), d.begin() + 12, 0);
  // What the device is stays the server's: its type, family and place on its board.
  put(d, DeviceRec::line_count, get(it->second, DeviceRec::line_count));
  put_wire(d, DeviceRec::type, wire_text(it->second, DeviceRec::type));
  put_wire(d, DeviceRec::family, wire_text(it->second, DeviceRec::family));
  // Has to follow the lines above, which still read the type, family and line count from the old
  // record.
  it->second = std::move(d);
  return commit(core, std::move(next));
}

// Removes a board with its further lines. The emulated lines are switched off only after the
// commit, so a failed commit leaves them working.
u32 sys_delete_device(SysCall& call) {
  Core& core = call.conn.core;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 number = get(call.record, DeleteRec::key);
  state::Model next = core.store().model();
  auto& devices = next.admin.devices;
  const auto it = devices.find(number);
  if (it == devices.end()) return kStatusNotFound;
  const u32 count = get(it->second, DeviceRec::line_count);
  if (count == 0) return kStatusBadRequest;  // a further line goes with its board
  devices.erase(it);
  // For a board at number 2 with 3 lines this tries 3 and 4. It stops at a gap or at a record with
  // its own line count, since that one belongs to another board.
  for (u32 k = 1; k < count; ++k) {
    const auto further = devices.find(number + k);
    if (further == devices.end() || get(further->second, DeviceRec::line_count) != 0) break;
    devices.erase(further);
  }
  if (const u32 s = commit(core, std::move(next)); s != kStatusOk) return s;
  if (number < core.lines().line_count()) {
    // Takes effect at once, without waiting for a service start. The record test spares a line
    // whose number still has a device.
    for (u32 k = 0; k < count && number + k < core.lines().line_count(); ++k)
      if (!core.store().model().admin.devices.contains(number + k)) core.lines().set_mode(number + k, {false, false, false});
  }
  return kStatusOk;
}

u32 sys_enum_device_types(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  // The ordinal is the position in the type table; callers count up from 0 until kStatusNotFound.
  const u32 ordinal = get(r, EnumDeviceTypesRec::ordinal);
  const auto& types = state::device_types();
  std::fill(r.begin() + 20, r.end(), 0);
  if (ordinal >= types.size()) return kStatusNotFound;
  put_wire(r, EnumDeviceTypesRec::display_name, types[ordinal].display);
  put_wire(r, EnumDeviceTypesRec::type, types[ordinal].type);
  return kStatusOk;
}

u32 sys_get_capabilities(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  // The type must be taken out before the body is cleared. The table's own spelling is written
  // back further down.
  const state::DeviceTypeInfo* t = state::find_device_type(wire_text(r, CapabilitiesRec::type));
  std::fill(r.begin() + 12, r.end(), 0);
  if (!t) return kStatusNotFound;
  put(r, CapabilitiesRec::flags, t->flags);
  put(r, CapabilitiesRec::address_flags, t->address_flags);
  put(r, CapabilitiesRec::modem_speeds, t->modem_speeds);
  put(r, CapabilitiesRec::lines, t->lines);
  put(r, CapabilitiesRec::base_address, t->base_address);
  put_wire(r, CapabilitiesRec::display_name, t->display);
  put_wire(r, CapabilitiesRec::type, t->type);
  put_wire(r, CapabilitiesRec::family, t->family);
  // IRQs and DMAs take one byte each, addresses and paragraphs two: address entry 3 lands at
  // kAddresses + 6. Slots past the end of a list stay zero from the clearing above.
  std::copy(t->irqs.begin(), t->irqs.end(), r.begin() + CapabilitiesRec::kIrqs);
  std::copy(t->dmas.begin(), t->dmas.end(), r.begin() + CapabilitiesRec::kDmas);
  for (size_t i = 0; i < t->addresses.size(); ++i) put_u16le(r, CapabilitiesRec::kAddresses + 2 * i, t->addresses[i]);
  for (size_t i = 0; i < t->paragraphs.size(); ++i) put_u16le(r, CapabilitiesRec::kParagraphs + 2 * i, t->paragraphs[i]);
  return kStatusOk;
}

u32 sys_get_service(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const state::Model& model = core.store().model();
  copy_body(model.admin.service, r);
  // Filled in from the live accounts on each read; sys_put_service stores 0 there, so no outdated
  // number is kept.
  put(r, ServiceRec::account_count, u32(model.accounts.by_id.size()));
  return kStatusOk;
}

u32 sys_put_service(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  for (const Text f : {ServiceRec::send_message, ServiceRec::error_message, ServiceRec::receive_message})
    if (!terminated(r, f)) return kStatusBadRequest;
  if (get(r, ServiceRec::device_state) > kDeviceStateRestarted) return kStatusBadRequest;
  // Both intervals must lie from 1 to 60, the limits included.
  for (const Field<u32> f : {ServiceRec::send_interval, ServiceRec::receive_interval})
    if (get(r, f) < 1 || get(r, f) > 60) return kStatusBadRequest;
  state::Model next = core.store().model();
  // Leaves the first 12 stored bytes as they are and overwrites the rest in place, so the record
  // must not be longer than the stored one.
  std::copy(r.begin() + 12, r.end(), next.admin.service.begin() + 12);
  put(next.admin.service, ServiceRec::account_count, 0);  // counted when read
  return commit(core, std::move(next));
}

// Starts and stops services by editing the set of stopped ones, then applies the device records to
// the lines. Only starting the manager can fail on its own checks, and that failure is committed
// too, so that its event stays in the log.
u32 sys_service_control(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 op = get(r, ServiceControlRec::operation);
  const std::string name = wire_text(r, ServiceControlRec::service);
  const bool manager = equals_ignore_case(name, kManagerService);
  if (!manager && !equals_ignore_case(name, kDriverService) && !equals_ignore_case(name, kSerialService))
    return kStatusNotFound;
  // The constant's spelling is used as the key, since the name may arrive in any case while
  // lookups in the set use the constants.
  const std::string key = manager ? kManagerService : equals_ignore_case(name, kDriverService) ? kDriverService : kSerialService;
  state::Model next = core.store().model();
  u32 status = kStatusOk;
  if (op == kServiceStop) {
    // Logged only if the manager was not already stopped, so a repeated stop adds no second event.
    if (manager && !next.admin.stopped.contains(key)) log_manager(next, kEventManagerStopped, "The Fax Device Manager has been stopped.");
    next.admin.stopped.insert(key);
  } else if (op == kServiceStart) {
    next.admin.stopped.erase(key);
    if (manager) {
      std::optional<state::EventEntry> fault;
      if (next.admin.stopped.contains(kDriverService))
        fault = state::EventEntry{kEventTypeError, 13, kManagerService, "The fax device driver is not started"};
      // Only the first fault is kept, with devices taken in number order; a driver that is not
      // started comes before any device.
      for (const auto& [n, d] : next.admin.devices)
        if (!fault) fault = device_fault(d);
      if (fault) {
        // Undoes the erase above, so a manager that failed to start counts as stopped.
        next.admin.stopped.insert(key);
        next.admin.log_event(*fault);
        // Kept for the end instead of returned here, because the event and the stopped state still
        // have to be committed.
        status = kStatusIoError;
      } else {
        log_manager(next, kEventManagerStarted, "The Fax Device Manager has been started.");
      }
    }
  } else {
    return kStatusBadRequest;
  }
  if (const u32 s = commit(core, std::move(next)); s != kStatusOk) return s;
  core.log("service " + key + (op == kServiceStop ? " stopped" : status == kStatusOk ? " started" : " failed to start"));
  // Here edited device records reach their lines. An error is only logged, because the service
  // change is already committed.
  if (auto ok = apply_device_records(core); !ok) core.log(ok.error().text());
  core.kick_lines();
  return status;
}

u32 sys_read_event_log(SysCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return s;
  const u32 ordinal = get(r, EventLogRec::ordinal);
  // Read before the clearing below. A log other than the application log is answered with
  // kStatusNotFound, as if it had no entries.
  const bool application = equals_ignore_case(wire_text(r, EventLogRec::log_name), kApplicationLog);
  const auto& log = core.store().model().admin.event_log;
  std::fill(r.begin() + 20, r.end(), 0);
  if (!application) return kStatusNotFound;
  if (ordinal >= log.size()) return kStatusNotFound;
  // With 5 entries, ordinal 0 reads index 4 and ordinal 4 reads index 0. An event added between
  // two calls shifts the older ones up by one ordinal.
  const state::EventEntry& e = log[log.size() - 1 - ordinal];  // newest first
  put(r, EventLogRec::count, u32(log.size()));
  put(r, EventLogRec::entry_type, e.type);
  put(r, EventLogRec::code, e.code);
  put_wire(r, EventLogRec::source, e.source);
  put_wire(r, EventLogRec::message, e.message);
  return kStatusOk;
}

u16 fb_set_device_mode(FbCall& call) {
  Core& core = call.conn.core;
  auto r = call.record;
  std::lock_guard lock(core.mu);
  if (const u32 s = admin_gate(core, call.conn); s != kStatusOk) return u16(s);
  const u16 device = get(r, DeviceModeRec::device);
  const u16 mode = get(r, DeviceModeRec::mode);
  // Zero is refused first, because subtracting 1 from it would wrap to the largest unsigned value.
  if (device == 0 || !core.store().model().admin.devices.contains(device - 1u)) return kStatusNotFound;
  // A device with a record but no emulated line is accepted without effect. The mode bits switch
  // things off, so mode 0 puts the line on-line with transmit and receive enabled.
  if (device - 1u < core.lines().line_count())
    core.lines().set_mode(device - 1u, {!(mode & kModeOffline), !(mode & kModeTransmitOff), !(mode & kModeReceiveOff)});
  core.kick_lines();
  return kStatusOk;
}

}  // namespace brivon::emulator::handlers
