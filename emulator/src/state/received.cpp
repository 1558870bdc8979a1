/*
 * Keeps the received faxes in memory, with a record file for each, and converts between a fax and
 * its row. One map finds a fax by id, the other lists ids by sequence, and the highest sequence
 * decides where numbering goes on after a load. Adding and removing touch the disk first and the
 * maps only on success, so a failed write leaves both maps as they were. A change made through the
 * pointer from find reaches the disk only through save.
 */
#include "state/received.h"

#include <cstdio>

#include "brivon/emulator/status_codes.h"
#include "state/model.h"

namespace brivon::emulator::state {
namespace {

std::string record_name(u16 id) {
  char name[16];
  // Padding to five digits makes names sort by number: id 7 becomes "E00007", and 65535 still
  // fits.
  std::snprintf(name, sizeof name, "E%05u", unsigned(id));
  return name;
}

}  // namespace

StateDoc received_to_doc(const ReceivedFax& f) {
  StateDoc doc;
  doc.rows.push_back({"received", std::to_string(f.id), std::to_string(f.owner), std::to_string(f.device),
                      std::to_string(f.received), std::to_string(f.connect_seconds), std::to_string(f.pages),
                      std::to_string(f.status), std::to_string(f.flags), std::to_string(f.sequence), f.sender,
                      f.image_file, f.routing});
  return doc;
}

Result<ReceivedFax> received_from_doc(const StateDoc& doc) {
  // 13 is the kind in row[0] plus the 12 fields.
  if (doc.rows.size() != 1 || doc.rows[0][0] != "received" || doc.rows[0].size() != 13)
    return make_error(kErrStateDamaged, "emulator: state file is damaged", "expected one received row of 12 fields");
  const Row& row = doc.rows[0];
  u32 v[9] = {};
  for (int i = 0; i < 9; ++i) {
    // The sequence is a u32 here: 4 billion faxes are more than this server will see.
    auto n = parse_u32_field(row[size_t(i) + 1]);
    if (!n) return n.error();
    v[i] = *n;
  }
  // These go into u16 members; without the check an id of 65537 would silently turn into 1. Index
  // i here is row field i + 1.
  for (int i : {0, 2, 5, 6, 7})
    if (v[i] > 0xFFFF) return damaged_row(row, "number above 65535");
  if (v[0] == 0) return damaged_row(row, "event id 0");
  ReceivedFax f;
  f.id = u16(v[0]);
  f.owner = v[1];
  f.device = u16(v[2]);
  f.received = v[3];
  f.connect_seconds = v[4];
  f.pages = u16(v[5]);
  f.status = u16(v[6]);
  f.flags = u16(v[7]);
  f.sequence = v[8];
  f.sender = row[10];
  f.image_file = row[11];
  f.routing = row[12];
  return f;
}

Status ReceiveTable::load() {
  if (auto ok = folder_.prepare(); !ok) return ok;
  auto records = folder_.read_all();
  if (!records) return records.error();
  for (auto& [name, doc] : *records) {
    auto fax = received_from_doc(doc);
    if (!fax) return make_error(kErrStateDamaged, fax.error().message, folder_.path() + "/" + name + ": " + fax.error().detail);
    // Comparing the name with the id inside catches a record file that was copied or renamed.
    if (name != record_name(fax->id) || faxes_.contains(fax->id) || order_.contains(fax->sequence))
      return make_error(kErrStateDamaged, "emulator: state file is damaged", folder_.path() + "/" + name + ": id or sequence used twice");
    order_[fax->sequence] = fax->id;
    faxes_[fax->id] = std::move(*fax);
  }
  if (!order_.empty()) {
    next_sequence_ = order_.rbegin()->first + 1;
    // Goes on from the most recent fax, not from the highest id. After id 65535 this wraps to 0,
    // which add turns into 1.
    next_id_ = u16(order_.rbegin()->second + 1);
  }
  return {};
}

ReceivedFax* ReceiveTable::find(u16 id) {
  auto it = faxes_.find(id);
  return it == faxes_.end() ? nullptr : &it->second;
}

Result<u16> ReceiveTable::add(ReceivedFax fax) {
  // Ids run from 1 to 65535, so below this limit at least one is free and the search loop is sure
  // to end.
  if (faxes_.size() >= 0xFFFF) return make_error(kStatusLimit, "emulator: the receive folder is full");
  do {
    fax.id = next_id_ == 0 ? 1 : next_id_;
    next_id_ = u16(fax.id + 1);
  } while (faxes_.contains(fax.id));
  fax.sequence = next_sequence_;
  if (auto ok = save(fax); !ok) return ok.error();
  // Moves on only after the save, so a failed one uses up no sequence number; next_id_ has
  // advanced by then and simply leaves a gap.
  ++next_sequence_;
  order_[fax.sequence] = fax.id;
  const u16 id = fax.id;
  faxes_[id] = std::move(fax);
  return id;
}

Status ReceiveTable::save(const ReceivedFax& fax) const { return folder_.write(record_name(fax.id), received_to_doc(fax)); }

Status ReceiveTable::remove(u16 id) {
  auto it = faxes_.find(id);
  if (it == faxes_.end()) return {};
  if (auto ok = folder_.remove(record_name(id)); !ok) return ok;
  // The sequence is read through the iterator, so this must come before the fax itself is erased.
  order_.erase(it->second.sequence);
  faxes_.erase(it);
  return {};
}

}  // namespace brivon::emulator::state
