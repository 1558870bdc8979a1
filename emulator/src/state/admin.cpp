/*
 * Holds the known device types and the administration tables, and converts those tables to and
 * from rows of the state file. append_admin_rows() writes them, load_admin_row() takes them back
 * one row at a time, and check_admin() tests the rules that span several rows, so it belongs after
 * the last row. Records are kept whole in memory but stored without their first 12 bytes, which
 * come back as zeros.
 */
#include "state/admin.h"

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "state/model.h"
#include "state/record_folder.h"

namespace brivon::emulator::state {

using namespace link;

// Built on the first call and unchanged afterwards, so references and pointers into it, such as
// those from find_device_type(), stay valid until the program ends.
const std::vector<DeviceTypeInfo>& device_types() {
  static const std::vector<DeviceTypeInfo> types = {
      // The type of the emulated lines.
      {kLineDeviceType, "Emulated Fax Line", "Brivon emulator", kCapAddressList | kCapIrqList | kCapDtmf, 0, 0x3F, 1, 0,
       {5, 7, 10}, {}, {0x300, 0x310, 0x320}, {}},
      // A four-line board: addresses by paragraph, relative to its base; further lines fixed.
      {"EMUBOARD4", "Emulated Four-Line Board", "Brivon emulator",
       kCapParagraphList | kCapIrqList | kCapDmaList | kCapDtmf | kCapDid, kAddressFixedFurtherLines | kAddressRelative,
       0x0F, 4, 0x200, {3, 5, 9}, {1, 3}, {}, {0x2, 0x3, 0x4}},
      // A serial fax modem of another family.
      {"EMUMODEM", "Emulated Serial Modem", "Brivon serial", kCapSerial, 0, 0x3F, 1, 0, {}, {}, {}, {}},
  };
  return types;
}

const DeviceTypeInfo* find_device_type(std::string_view type) {
  for (const DeviceTypeInfo& t : device_types())
    if (equals_ignore_case(t.type, type)) return &t;
  return nullptr;
}

// Bytes not set here stay zero, including the 12 leading ones that are not stored, so a default
// record has the same form as a loaded one.
Bytes Admin::default_service() {
  Bytes r(sys_size(SYS_GET_SERVICE), 0);
  put(r, ServiceRec::send_interval, 5);
  put(r, ServiceRec::receive_interval, 5);
  put_text(r, ServiceRec::send_message.at, ServiceRec::send_message.width, "Your fax has been sent.");
  put_text(r, ServiceRec::error_message.at, ServiceRec::error_message.width, "Your fax could not be sent.");
  put_text(r, ServiceRec::receive_message.at, ServiceRec::receive_message.width, "You have received a fax.");
  return r;
}

// One entry comes in and at most one goes out: with the limit of 256, the 257th entry pushes out
// the oldest. Loading uses this method too, so the limit also holds for a longer log in the state
// file.
void Admin::log_event(EventEntry e) {
  event_log.push_back(std::move(e));
  if (event_log.size() > kMaxEventLog) event_log.erase(event_log.begin());
}

// Goes through the routes in id order, so if two routes had the same CSI the one with the lower id
// would be found.
const CsiRoute* Admin::csi_route(std::string_view csi) const {
  for (const auto& [id, r] : csi_routes)
    if (r.csi == csi) return &r;
  return nullptr;
}

namespace {

// Bytes at the start of a record that are left out of the state file.
constexpr size_t kBody = 12;

std::string body_hex(const Bytes& r) { return hex_field(std::span<const u8>(r).subspan(kBody)); }

// Undoes body_hex(): for a record of 100 bytes the field must give 88, which are put after 12 zero
// bytes. `size` must not be below kBody, because the subtraction is unsigned.
Result<Bytes> body_of(const std::string& field, u32 size) {
  auto b = parse_hex_field(field, size - kBody);
  if (!b) return b.error();
  Bytes r(kBody, 0);
  r.insert(r.end(), b->begin(), b->end());
  return r;
}

// "<kind> <key> <hex>" rows of a table of whole records.
Status load_keyed(std::map<u32, Bytes>& table, const Row& row, u32 size) {
  if (row.size() != 3) return damaged_row(row, "expected a key and the record");
  auto key = parse_u32_field(row[1]);
  if (!key) return key.error();
  auto r = body_of(row[2], size);
  if (!r) return r.error();
  // emplace() keeps the entry that is already there, so a repeated key is reported as damage
  // instead of silently replacing the first record.
  if (!table.emplace(*key, std::move(*r)).second) return damaged_row(row, "key used twice");
  return {};
}

}  // namespace

// Each row kind written here needs its branch in load_admin_row(), with the same number of cells
// in the same order.
void append_admin_rows(const Admin& a, StateDoc& doc) {
  doc.rows.push_back({"admin_rights", std::to_string(a.default_rights)});
  doc.rows.push_back({"admin_counter", "next_gateway_id", std::to_string(a.next_gateway_id)});
  doc.rows.push_back({"admin_counter", "next_csi_route_id", std::to_string(a.next_csi_route_id)});
  doc.rows.push_back({"admin_counter", "next_report_id", std::to_string(a.next_report_id)});
  for (const auto& [id, r] : a.routing) doc.rows.push_back({"routing", std::to_string(id), body_hex(r)});
  for (const auto& [n, r] : a.devices) doc.rows.push_back({"device", std::to_string(n), body_hex(r)});
  // The row has no value: its presence means true, and without it the flag keeps its default of
  // false.
  if (a.devices_seeded) doc.rows.push_back({"devices_seeded"});
  doc.rows.push_back({"service", body_hex(a.service)});
  for (const std::string& s : a.stopped) doc.rows.push_back({"service_stopped", s});
  // Written from the oldest entry on, since loading appends the entries in the order of the rows.
  for (const EventEntry& e : a.event_log)
    doc.rows.push_back({"event", std::to_string(e.type), std::to_string(e.code), e.source, e.message});
  for (const auto& [id, r] : a.gateways) doc.rows.push_back({"gateway", std::to_string(id), body_hex(r)});
  for (const auto& [id, r] : a.reports) doc.rows.push_back({"report", std::to_string(id), body_hex(r)});
  for (const auto& [id, r] : a.csi_routes) doc.rows.push_back({"csi_route", std::to_string(id), std::to_string(r.user), r.csi});
}

// Returns false for a row kind it does not know, so the caller can tell a foreign row from a
// damaged one. Each branch parses its fields before it changes the tables, so a malformed row
// leaves them as they were. The row must hold at least its kind.
Result<bool> load_admin_row(Admin& a, const Row& row) {
  const std::string& kind = row[0];
  if (kind == "admin_rights") {
    if (row.size() != 2) return damaged_row(row, "expected the rights");
    auto v = parse_u32_field(row[1]);
    if (!v) return v.error();
    a.default_rights = *v;
  } else if (kind == "admin_counter") {
    if (row.size() != 3) return damaged_row(row, "expected a name and a value");
    auto v = parse_u32_field(row[2]);
    if (!v) return v.error();
    if (row[1] == "next_gateway_id") a.next_gateway_id = *v;
    else if (row[1] == "next_csi_route_id") a.next_csi_route_id = *v;
    else if (row[1] == "next_report_id") a.next_report_id = *v;
    else return damaged_row(row, "unknown counter");
  } else if (kind == "routing") {
    // The record size comes from the matching request, so a record of another length is refused
    // here rather than read past its end later.
    if (auto ok = load_keyed(a.routing, row, sys_size(SYS_GET_ROUTING)); !ok) return ok.error();
  } else if (kind == "device") {
    if (auto ok = load_keyed(a.devices, row, sys_size(SYS_GET_DEVICE)); !ok) return ok.error();
  } else if (kind == "gateway") {
    if (auto ok = load_keyed(a.gateways, row, sys_size(SYS_GET_GATEWAY)); !ok) return ok.error();
  } else if (kind == "report") {
    if (auto ok = load_keyed(a.reports, row, sys_size(SYS_GET_REPORT)); !ok) return ok.error();
  } else if (kind == "devices_seeded") {
    a.devices_seeded = true;
  } else if (kind == "service") {
    if (row.size() != 2) return damaged_row(row, "expected the record");
    auto r = body_of(row[1], sys_size(SYS_GET_SERVICE));
    if (!r) return r.error();
    a.service = std::move(*r);
  } else if (kind == "service_stopped") {
    if (row.size() != 2) return damaged_row(row, "expected a service name");
    a.stopped.insert(row[1]);
  } else if (kind == "event") {
    if (row.size() != 5) return damaged_row(row, "expected type, code, source and message");
    auto type = parse_u32_field(row[1]);
    if (!type) return type.error();
    auto code = parse_u32_field(row[2]);
    if (!code) return code.error();
    a.log_event({*type, *code, row[3], row[4]});
  } else if (kind == "csi_route") {
    if (row.size() != 4) return damaged_row(row, "expected an id, a user id and a CSI");
    auto id = parse_u32_field(row[1]);
    if (!id) return id.error();
    auto user = parse_u32_field(row[2]);
    if (!user) return user.error();
    if (!a.csi_routes.emplace(*id, CsiRoute{*user, row[3]}).second) return damaged_row(row, "id used twice");
  } else {
    return false;
  }
  return true;
}

// Ids start at 1 and stay below their counter: with a next gateway id of 3, gateways 1 and 2 pass,
// while 0 and 3 are refused. Otherwise a new entry could be given an id already in use. This can't
// be tested row by row, because a counter row may come after the rows it limits.
Status check_admin(const Admin& a) {
  const auto bad = [](const char* why) { return make_error(kErrStateDamaged, "emulator: state file is damaged", why); };
  for (const auto& [id, r] : a.gateways)
    if (id == 0 || id >= a.next_gateway_id) return bad("a gateway id is not below the next gateway id");
  for (const auto& [id, r] : a.reports)
    if (id == 0 || id >= a.next_report_id) return bad("a report id is not below the next report id");
  for (const auto& [id, r] : a.csi_routes) {
    if (id == 0 || id >= a.next_csi_route_id) return bad("a CSI route id is not below the next CSI route id");
    // A CSI must leave at least one byte of its record field free, so its length runs from 1 to
    // the width less 1.
    if (r.csi.empty() || r.csi.size() >= CsiRouteRec::csi.width) return bad("a CSI out of range");
  }
  // A device's number is stored twice, as the key and inside the record, and the two must agree.
  for (const auto& [n, r] : a.devices)
    if (get(r, DeviceRec::number) != n) return bad("a device record names another device");
  return {};
}

}  // namespace brivon::emulator::state
