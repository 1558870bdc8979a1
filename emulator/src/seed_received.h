// A received fax put straight into the receive folder (EmulatorServer::add_received_fax()).
#pragma once

#include <string>

#include "brivon/base/result.h"
#include "brivon/emulator/server.h"
#include "core.h"

namespace brivon::emulator {

Result<u16> seed_received_fax(Core& core, const ReceivedFaxSeed& seed);

}  // namespace brivon::emulator
