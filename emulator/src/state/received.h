// Received faxes (the receive folder): one file per fax in <data>/received/ ("E" and the event id):
//
//   received <id> <owner> <device> <received> <connect seconds> <pages> <status> <flags> <sequence>
//            <sender> <image file> <routing>
//
// Owner 0 means not yet routed to anybody. Event ids go on after the most recent fax.
#pragma once

#include <map>
#include <string>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "state/record_folder.h"

namespace brivon::emulator::state {

struct ReceivedFax {
  u16 id = 0;
  u32 owner = 0;
  u16 device = 0;  // device number + 1
  u32 received = 0;
  u32 connect_seconds = 0;
  u16 pages = 0;
  u16 status = 0;
  u16 flags = 0;
  u64 sequence = 0;
  std::string sender;      // wire bytes
  std::string image_file;  // the server's name of the image, wire bytes
  std::string routing;     // wire bytes
};

StateDoc received_to_doc(const ReceivedFax& fax);
Result<ReceivedFax> received_from_doc(const StateDoc& doc);

class ReceiveTable {
 public:
  explicit ReceiveTable(std::string folder) : folder_(std::move(folder)) {}

  Status load();
  const std::map<u16, ReceivedFax>& faxes() const { return faxes_; }
  const std::map<u64, u16>& order() const { return order_; }
  ReceivedFax* find(u16 id);

  // Gives the fax the next free id and sequence and stores it; the id, or an error.
  Result<u16> add(ReceivedFax fax);
  Status save(const ReceivedFax& fax) const;
  Status remove(u16 id);

 private:
  RecordFolder folder_;
  std::map<u16, ReceivedFax> faxes_;
  std::map<u64, u16> order_;
  u16 next_id_ = 1;
  u64 next_sequence_ = 1;
};

}  // namespace brivon::emulator::state
