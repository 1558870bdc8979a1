/*
 * Makes a folder path by creating its prefixes from the top down, then checks that the result is a
 * folder.
 */
#include "state/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "brivon/emulator/status_codes.h"

namespace brivon::emulator::state {

Status make_private_folders(const std::string& path) {
  // Starting at 1 skips a leading slash: "/a/b" creates "/a", then "/a/b".
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return make_error(kErrStateIo, "emulator: cannot create folder", part + ": " + std::strerror(errno));
  }
  // Needed because mkdir reports EEXIST for a plain file too.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return make_error(kErrStateIo, "emulator: not a folder", path);
  return {};
}

}  // namespace brivon::emulator::state
