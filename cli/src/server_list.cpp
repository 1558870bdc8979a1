/*
 * Scans one level below the root and keeps the folders that have a valid server name and hold a
 * socket under the system pipe's name. Errors end the scan or skip an entry and are not reported.
 */
#include "server_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "brivon/platform/pipe_path.h"

namespace brivon::cli {

std::vector<std::string> list_servers(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (!platform::check_server_name(name)) continue;
    const std::string socket = (it->path() / std::string(platform::kSystemPipeName)).string();
    struct stat st {};
    // lstat does not follow links, so a link to a socket does not count.
    if (::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace brivon::cli
