// The service settings record, the restart of the fax services and the outcome check.
#include <cctype>
#include <cstdio>

#include "brivon/admin/admin.h"
#include "wire.h"

namespace brivon::admin {

using namespace link;

// Reads and rewrites the service settings record, stops and starts the fax services over the link,
// and works out from the event log how a restart went. Settings are written by changing a copy of
// the record that was read, so a read has to come before a write. A restart stores the restarted
// device state; the outcome check puts it back to clean once it finds the manager's start event.
// During the restart a broken pipe ends the sequence with an error, while a refused command is
// reported or passed over.
Outcome<ServiceSettings> read_service(Link& link) {
  auto r = wire::sys_record(SYS_GET_SERVICE);
  if (auto o = wire::sys(link, r, SYS_GET_SERVICE); !o) return o.error();
  ServiceSettings s;
  s.notify = get(r, ServiceRec::notify);
  s.send_interval = get(r, ServiceRec::send_interval);
  s.receive_interval = get(r, ServiceRec::receive_interval);
  s.csi_routing = get(r, ServiceRec::csi_routing);
  s.device_state = get(r, ServiceRec::device_state);
  s.account_count = get(r, ServiceRec::account_count);
  s.send_message = wire::text(r, ServiceRec::send_message);
  s.error_message = wire::text(r, ServiceRec::error_message);
  s.receive_message = wire::text(r, ServiceRec::receive_message);
  // The raw bytes stay with the settings so that write_service can send back the parts of the
  // record that have no field here. The move comes last because the reads above still need r.
  s.record = std::move(r);
  return s;
}

LinkStatus write_service(Link& link, const ServiceSettings& s) {
  // Settings that were not filled by read_service are refused here, before anything is sent.
  if (!s.loaded() || s.record.size() != sys_size(SYS_PUT_SERVICE)) return wire::not_read("the service settings");
  std::vector<u8> r = s.record;
  put(r, ServiceRec::notify, s.notify);
  put(r, ServiceRec::send_interval, s.send_interval);
  put(r, ServiceRec::receive_interval, s.receive_interval);
  put(r, ServiceRec::csi_routing, s.csi_routing);
  put(r, ServiceRec::device_state, s.device_state);
  put(r, ServiceRec::account_count, s.account_count);
  wire::put(r, ServiceRec::send_message, s.send_message);
  wire::put(r, ServiceRec::error_message, s.error_message);
  wire::put(r, ServiceRec::receive_message, s.receive_message);
  return wire::sys(link, r, SYS_PUT_SERVICE);
}

// A failed read gives kDeviceStateClean, the same value as a clean record. A caller that has to
// tell the two apart uses read_service.
u32 device_state(Link& link) {
  auto s = read_service(link);
  return s ? s->device_state : kDeviceStateClean;
}

// Takes two requests: the whole record is read and then written back with one field changed. If
// the read fails, nothing is written.
LinkStatus set_device_state(Link& link, u32 state) {
  auto s = read_service(link);
  if (!s) return s.error();
  s->device_state = state;
  return write_service(link, *s);
}

namespace {
LinkStatus control(Link& link, u32 operation, const char* service) {
  auto r = wire::sys_record(SYS_SERVICE_CONTROL);
  put(r, ServiceControlRec::operation, operation);
  wire::put(r, ServiceControlRec::service, service);
  return wire::sys(link, r, SYS_SERVICE_CONTROL);
}
// A stop's result is not looked at, but a broken connection ends the sequence.
bool broke(const LinkStatus& o) { return !o && is_pipe_failure(o.error().status); }
}  // namespace

// The manager is stopped first and started last, so the driver and the optional serial service go
// down and come up around it. The report tells only whether the start requests succeeded;
// check_restart_outcome finds out from the event log what became of the manager.
Outcome<RestartReport> restart_services(Link& link, bool serial, std::string_view device_type,
                                        const RestartProgress& progress) {
  auto show = [&](std::string_view service, std::string_view status) {
    if (progress.show) progress.show(service, status);
  };
  show("Fax Device Manager", "Stopping...");
  if (auto o = control(link, kServiceStop, kManagerService); broke(o)) return o.error();
  show(device_type, "Stopping...");
  if (auto o = control(link, kServiceStop, kDriverService); broke(o)) return o.error();
  if (serial)
    if (auto o = control(link, kServiceStop, kSerialService); broke(o)) return o.error();
  show(device_type, "Starting...");
  RestartReport report;
  auto driver = control(link, kServiceStart, kDriverService);
  if (broke(driver)) return driver.error();
  // Set after a pipe failure has been ruled out, so false means that the start was refused, not
  // that the connection was lost. The sequence goes on to the manager either way.
  report.driver_started = driver.ok();
  if (serial)
    if (auto o = control(link, kServiceStart, kSerialService); broke(o)) return o.error();
  show("Fax Device Manager", "Starting...");
  auto manager = control(link, kServiceStart, kManagerService);
  if (broke(manager)) return manager.error();
  report.manager_started = manager.ok();
  // Written even when a start was refused, as the restart was still attempted. A refusal of this
  // write is dropped and the report is returned.
  if (auto o = set_device_state(link, kDeviceStateRestarted); broke(o)) return o.error();
  return report;
}

Outcome<std::vector<EventLogEntry>> read_event_log(Link& link, const std::function<void(u32, u32)>& progress) {
  std::vector<EventLogEntry> out;
  for (u32 n = 0; n < wire::kMaxListing; ++n) {
    // Request and answer share one buffer, so each ordinal gets a fresh record.
    auto r = wire::sys_record(SYS_READ_EVENT_LOG);
    put(r, EventLogRec::ordinal, n);
    put(r, EventLogRec::kind, kEventLogKind);
    wire::put(r, EventLogRec::log_name, kApplicationLog);
    // No value means that an entry arrived. A value ends the listing: a failed status is returned
    // as the error and the entries gathered so far are dropped, a good one is the normal end of
    // the log.
    if (auto end = wire::listing_end(link, link.sys_request(r, SYS_READ_EVENT_LOG), SYS_READ_EVENT_LOG)) {
      if (!*end) return end->error();
      break;
    }
    out.push_back({get(r, EventLogRec::count), get(r, EventLogRec::entry_type), get(r, EventLogRec::code),
                   wire::text(r, EventLogRec::source), wire::text(r, EventLogRec::message)});
    // The first call passes 1, as ordinals start at 0, together with the count carried by the
    // entry just read.
    if (progress) progress(n + 1, out.back().count);
  }
  return out;
}

Outcome<RestartOutcome> check_restart_outcome(Link& link, const std::function<void(u32, u32)>& progress) {
  // The whole log is read before looking, as the search reads on until a read fails.
  auto log = read_event_log(link, progress);
  if (!log) return log.error();
  RestartOutcome out;
  // The first deciding entry of the manager wins: an error at ordinal 0 and a start at ordinal 1
  // give Failed. If no entry decides, the verdict keeps its initial value and the device state is
  // not touched.
  for (const EventLogEntry& e : *log) {
    if (!equals_ignore_case(e.source, kManagerService)) continue;
    if (e.code == kEventManagerStarted) {
      out.verdict = OutcomeVerdict::Started;
      out.entry = e;
      break;
    }
    if (e.type == kEventTypeError) {
      out.verdict = OutcomeVerdict::Failed;
      out.entry = e;
      break;
    }
  }
  if (out.verdict == OutcomeVerdict::Started) {
    // The verdict stands even if this write is refused; only a pipe failure replaces it with an
    // error.
    if (auto o = set_device_state(link, kDeviceStateClean); !o && is_pipe_failure(o.error().status)) return o.error();
  } else if (out.verdict == OutcomeVerdict::Failed) {
    out.status = diagnostics_status(link, out.entry);
    out.description = std::string(event_text(out.entry.code));
  }
  return out;
}

// Looks for a device number in the last word of the message. Code 13 with "Cannot open device 3"
// gives "Error 13 on device 3", followed by the device name in brackets if that device can be
// read.
std::string diagnostics_status(Link& link, const EventLogEntry& entry) {
  std::string s = "Error " + std::to_string(entry.code);
  const std::string& m = entry.message;
  const size_t blank = m.find_last_of(' ');
  // The size test covers a message that ends in a blank, where no last word exists. The cast keeps
  // a negative char out of isdigit, which is undefined for it.
  if (blank == std::string::npos || blank + 1 >= m.size() || !std::isdigit(u8(m[blank + 1]))) return s;
  const std::string word = m.substr(blank + 1);
  s += " on device " + word;
  u32 number = 0;
  for (char c : word) {
    // A digit is added only while the number is at most 100000000, so the result is at most
    // 1000000009 and fits in 32 bits. Parsing also stops at the first non-digit: "3." gives 3,
    // though the text shows the word in full.
    if (!std::isdigit(u8(c)) || number > 100000000) break;
    number = number * 10 + u32(c - '0');
  }
  if (auto d = read_device(link, number)) s += " (" + d->name + ")";
  return s;
}

// An unknown code gives an empty view, and the status text still shows its number. The views point
// to string literals, so they stay valid.
std::string_view event_text(u32 code) {
  switch (code) {
    case 1: return "The Fax Device Manager has been started.";
    case 2: return "The Fax Device Manager has been stopped.";
    case 8: return "The service could not read initialization settings from the registry.";
    case 13: return "The fax device driver could not be opened or has not been started by the system.";
    case 16: return "The firmware file associated with the fax hardware device could not be opened.";
    case 17: return "An error occurred reading the firmware file for the fax hardware device.";
    case 35: return "Version information could not be retrieved from the device driver.";
    case 36: return "The device sub-type could not be set.";
    case 37: return "The interrupt (IRQ) could not be set for this device. Please verify that your hardware settings are correct and re-start the system.";
    case 38: return "The IO base address could not be set. Please verify that your hardware settings are correct and re-start the system.";
    case 39: return "The secondary IO base address could not be set. Please verify that your hardware settings are correct and re-start the system.";
    case 40: return "The extended error could not be retrieved from the fax hardware device.";
    case 41: return "The firmware file name could not be determined.";
    case 42: return "An error occurred while writing firmware to the device driver.";
    case 43: return "The input file format could not be retrieved from the device driver.";
    case 44: return "The output file format could not be retrieved from the device driver.";
    case 45: return "Capabilities for the fax device could not be determined.";
    case 46: return "Dialing characters for the fax device could not be determined.";
    case 47: return "The manufacturer id for the fax device could not be determined.";
    case 48: return "The test answer failed for the fax hardware device.";
    case 49: return "The sub-address could not be set.";
    case 50: return "Another instance if the Fax Device Manager is already in operation.";
    default: return {};
  }
}

}  // namespace brivon::admin
