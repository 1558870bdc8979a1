// The phone directory a command names (persons DIR, send --dir DIR, dir export DIR ...).
#pragma once

#include <string>

#include "brivon/base/result.h"
#include "brivon/directory/directory.h"
#include "client.h"

namespace brivon::cli {

// wanted: "default", or a directory's name or base name (case ignored). base is set to the base
// name chosen (the name given when none was); on failure problem holds the cause for the error line.
// mode: directory::kOpenReadOnly, or kOpenUpdate for the commands that change a directory.
Result<directory::Directory> open_named_directory(Client& client, const std::string& wanted, std::string& base,
                                                  std::string& problem, u16 mode = directory::kOpenReadOnly);

// The Error::code of open_named_directory() when no directory has the name.
inline constexpr int kNoSuchDirectory = -20;

}  // namespace brivon::cli
