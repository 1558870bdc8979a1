// Demonstration content for a fresh data folder (brivon-emulator --seed-demo,
// EmulatorServer::seed_demo()).
#pragma once

#include <string>

#include "brivon/base/result.h"
#include "core.h"

namespace brivon::emulator {

// The accounts it adds, their rights and what else it fills are listed in emulator/README.md.
// Every account gets `password` (the administrator's). Refused (kErrBadOption) unless the data
// folder holds nothing but the administrator.
Status seed_demo(Core& core, const std::string& password);

}  // namespace brivon::emulator
