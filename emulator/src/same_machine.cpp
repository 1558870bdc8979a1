/*
 * Maps server file names to host paths and back for clients on this machine, and tells such
 * clients by the server name they use.
 */
#include "same_machine.h"

#include "brivon/platform/pipe_path.h"

namespace brivon::emulator {

bool is_same_machine_name(std::string_view server_name) {
  auto folder = platform::server_folder_name(server_name);
  return folder && *folder == platform::local_host_name();
}

std::string same_machine_name(const Core& core, const std::string& server_name, size_t width) {
  auto path = state::parse_server_path(server_name);
  if (!path) return server_name;
  auto host = core.files().find_file(*path);
  // The terminator needs a byte, so a width of 80 takes a path of at most 79.
  if (!host || host->size() >= width) return server_name;
  return *host;
}

Result<state::ServerPath> parse_client_path(const Core& core, const Connection& conn, std::string_view name) {
  // The final slash keeps a sibling folder whose name merely begins like the area's from matching.
  const std::string area = core.files().files_dir() + "/";
  if (!conn.same_machine || !name.starts_with(area)) return state::parse_server_path(name);
  // Back to the server's name, so that the same checks apply to both spellings.
  std::string wire(state::kServerRoot);
  for (char c : name.substr(area.size())) wire += c == '/' ? '\\' : c;
  return state::parse_server_path(wire);
}

}  // namespace brivon::emulator
