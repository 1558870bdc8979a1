// Expected "Activity Detail" fields for the device monitor's tests.
#pragma once

#include <string>

#include "brivon/admin/device_monitor.h"

namespace brivon::admin::testing {

// The fields of an inactive device: the state name and nothing else.
inline ActivityFields only_action(std::string action) {
  ActivityFields f;
  f.action = std::move(action);
  return f;
}

}  // namespace brivon::admin::testing
