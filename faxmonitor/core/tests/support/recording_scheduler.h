// A scheduler that takes every request as job 3 and keeps the requests, for the window's tests.
#pragma once

#include <vector>

#include "brivon/faxmonitor/fax_monitor.h"

namespace brivon::faxmonitor::testing {

struct RecordingScheduler : Scheduler {
  std::vector<Request> calls;
  Report send(const Request& r) override {
    calls.push_back(r);
    return {true, 3, {}};
  }
};

}  // namespace brivon::faxmonitor::testing
