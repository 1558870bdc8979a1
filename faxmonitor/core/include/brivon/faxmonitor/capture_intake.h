// What the fax monitor takes from the capture socket: a record whose spool file lies inside this
// user's folder of the host's spool folder, reached without links, and whose real path says so too.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/capture.h"

namespace brivon::faxmonitor {

// The spool file checked again where it will be read: opened without following links, a regular
// file of owner's, and its real path inside folder's real path. The checked path.
Result<std::string> check_spool_file(std::string_view folder, std::string_view path, uid_t owner);

// A capture record as received, decoded and its spool file checked.
Result<capture::CapturedJob> take_capture_record(std::span<const u8> message, std::string_view folder, uid_t owner);

}  // namespace brivon::faxmonitor
