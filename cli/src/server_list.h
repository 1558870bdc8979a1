// The servers visible under a pipe root: folders holding a system pipe socket.
#pragma once

#include <string>
#include <vector>

namespace brivon::cli {

// Sorted folder names; an unreadable or missing root lists none.
std::vector<std::string> list_servers(const std::string& root);

}  // namespace brivon::cli
