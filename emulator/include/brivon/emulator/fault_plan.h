// Fault injection: per message, answer a status, drop the connection or write a short reply.
//
// Rule syntax (command line --fault, FaultPlan::add):
//   TARGET:ACTION[,after=K]
//   TARGET  a catalogue name (SYS_LOGON, FB_FILE_READ; any case), or a number with its channel,
//           "sys.4" / "fb.0xE003"; a bare number is taken when only one channel has that id.
//   ACTION  status=N   reply with status N, the record otherwise as received (FB_FILE_READ still
//                      sends its full transfer block)
//           drop       close the connection instead of answering
//           short      write only the first half of the reply, then close
//   after=K the first K matching requests pass untouched; every later one gets the fault.
// Examples: "SYS_LOGON:status=5", "FB_FILE_READ:drop,after=2", "fb.0xE004:short".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/catalogue.h"

namespace brivon::emulator {

enum class FaultAction { Status, Drop, Short };

struct FaultRule {
  link::Channel channel = link::Channel::System;
  u32 id = 0;
  FaultAction action = FaultAction::Status;
  u32 status = 0;   // for FaultAction::Status
  u32 after = 0;    // matching requests that pass before the fault applies
};

class FaultPlan {
 public:
  // Parses one rule (syntax above) and adds it.
  Status add(std::string_view text);
  void add(const FaultRule& rule);
  const std::vector<FaultRule>& rules() const { return rules_; }
  bool empty() const { return rules_.empty(); }

  static Result<FaultRule> parse(std::string_view text);

 private:
  std::vector<FaultRule> rules_;
};

}  // namespace brivon::emulator
