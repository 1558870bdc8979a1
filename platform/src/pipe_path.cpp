/*
 * Maps pipe names of the form "\\SERVER\pipe\NAME" to socket files at root/server/NAME, and finds
 * the servers present under a root. The server part goes through server_folder_name and the last
 * part through its own check before either joins the path, since both become file names. Folder
 * names are lower case, so spellings of a server that differ only in case meet in one folder. The
 * root comes from the caller; pipe_root() works out the usual one from the environment.
 */
#include "brivon/platform/pipe_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "brivon/base/text.h"
#include "brivon/platform/channel.h"

namespace brivon::platform {
namespace {

bool is_control(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// Pipe names become one file name under the server's folder, so nothing in them may climb out.
Status check_pipe_name(std::string_view name) {
  if (name.empty() || name == ".") return make_error(kErrBadPipePath, "platform: empty pipe name");
  for (char c : name) {
    if (c == '/' || c == '\\' || is_control(c))
      return make_error(kErrBadPipePath, "platform: pipe name holds a path or control character",
                        std::string(name));
  }
  // Refused anywhere in the name, so "a..b" fails too, not just ".." alone.
  if (name.find("..") != std::string_view::npos)
    return make_error(kErrBadPipePath, "platform: pipe name holds \"..\"", std::string(name));
  return {};
}

}  // namespace

// Inserts the server name unchecked; socket_path_for_pipe validates it when the path is resolved.
std::string system_pipe_path(std::string_view server) {
  return "\\\\" + std::string(server) + "\\pipe\\" + std::string(kSystemPipeName);
}

std::string faxbios_pipe_path(std::string_view server) {
  return "\\\\" + std::string(server) + "\\pipe\\" + std::string(kFaxbiosPipeName);
}

Status check_server_name(std::string_view server) {
  if (server.empty()) return make_error(kErrBadServerName, "platform: empty server name");
  // The length is counted in bytes, so non-ASCII characters in UTF-8 use up more than one each.
  if (server.size() > kMaxServerName)
    return make_error(kErrBadServerName, "platform: server name longer than 23 characters",
                      std::string(server));
  // "." stands for this machine. It passes here and must be turned into the host name before it is
  // used as a folder.
  if (server == ".") return {};
  for (char c : server) {
    if (c == '/' || c == '\\' || c == '\0' || is_control(c))
      return make_error(kErrBadServerName, "platform: server name holds a path or control character");
  }
  if (server.find("..") != std::string_view::npos)
    return make_error(kErrBadServerName, "platform: server name holds \"..\"", std::string(server));
  return {};
}

std::string pipe_root() {
  // The first variable that is set and not empty wins. The last resort puts the user id in the
  // name, so users sharing /tmp get different folders.
  if (const char* root = std::getenv("BRIVON_PIPE_ROOT"); root && *root) return root;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::string(run) + "/brivon/pipes";
  return "/tmp/brivon-" + std::to_string(::getuid()) + "/pipes";
}

std::string local_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // gethostname may leave a truncated name unterminated; passing one byte less than the zeroed
  // buffer keeps a NUL at the end.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string host = to_lower_ascii(name);
  // A host name is the OS's, but it still becomes a folder name.
  for (char& c : host)
    if (c == '/' || is_control(c)) c = '_';
  // These two names would point at the root itself or its parent instead of a folder inside it.
  if (host == "." || host == "..") host = "localhost";
  return host;
}

// Servers and clients must both get their folder name here, or "." and the machine's own name
// could lead to different places.
Result<std::string> server_folder_name(std::string_view server) {
  if (auto ok = check_server_name(server); !ok) return ok.error();
  if (server == ".") return local_host_name();
  return to_lower_ascii(server);
}

// With root "/run/p", "\\HOST\pipe\Name" becomes "/run/p/host/Name": the server is lowered, while
// the pipe name keeps its case.
Result<std::string> socket_path_for_pipe(std::string_view pipe_path, std::string_view root) {
  // "\\SERVER\pipe\NAME": two backslashes, the server, "pipe" (any case, as the system treats it), the name.
  if (pipe_path.size() < 2 || pipe_path.substr(0, 2) != "\\\\")
    return make_error(kErrBadPipePath, "platform: pipe path does not start with \\\\", std::string(pipe_path));
  std::string_view rest = pipe_path.substr(2);
  const size_t server_end = rest.find('\\');
  if (server_end == std::string_view::npos)
    return make_error(kErrBadPipePath, "platform: pipe path has no \\pipe\\ part", std::string(pipe_path));
  const std::string_view server = rest.substr(0, server_end);
  auto folder = server_folder_name(server);
  if (!folder) return folder.error();

  rest = rest.substr(server_end + 1);
  const size_t pipe_end = rest.find('\\');
  if (pipe_end == std::string_view::npos || !equals_ignore_case(rest.substr(0, pipe_end), "pipe"))
    return make_error(kErrBadPipePath, "platform: pipe path has no \\pipe\\ part", std::string(pipe_path));
  // Everything after the second separator is the name; a further backslash in it is caught by
  // check_pipe_name.
  const std::string_view name = rest.substr(pipe_end + 1);
  if (auto ok = check_pipe_name(name); !ok) return ok.error();

  if (root.empty()) return make_error(kErrBadPipePath, "platform: empty pipe root");
  std::string path(root);
  if (path.back() != '/') path += '/';
  path += *folder;
  path += '/';
  path += name;
  return path;
}

// Lists folders that hold a socket under the system pipe's name. No connection is tried, so a
// socket file left by a stopped server is listed too.
std::vector<std::string> list_pipe_servers(const std::string& root) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code forms do not throw: a missing root gives an empty list, and an error midway
  // ends the walk with what was found so far.
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_directory(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (!check_server_name(name)) continue;
    const std::string socket = (it->path() / std::string(kSystemPipeName)).string();
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a socket is not counted.
    if (::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) out.push_back(std::move(name));
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace brivon::platform
