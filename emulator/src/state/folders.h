// Folders of the data area: created owner-only, as the state and the users' files are private.
#pragma once

#include <string>

#include "brivon/base/result.h"

namespace brivon::emulator::state {

// Creates each missing folder of path with mode 0700 (kErrStateIo on failure).
Status make_private_folders(const std::string& path);

}  // namespace brivon::emulator::state
