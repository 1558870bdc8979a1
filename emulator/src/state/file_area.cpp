/*
 * Turns the path a client sends into UTF-8 components, and those into a host path below
 * files_dir_. parse_server_path works on the text alone and never touches the disk. find_file and
 * place_file then walk the components from the top, letting find_entry settle the spelling on disk
 * and kind_of check each step before going deeper. place_file creates missing folders but not the
 * file itself.
 */
#include "state/file_area.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "brivon/base/text.h"
#include "brivon/emulator/status_codes.h"
#include "state/folders.h"

namespace brivon::emulator::state {
namespace {

Error refused(const char* why, std::string_view path) {
  return make_error(kStatusBadRequest, why, std::string(path));
}

// Slash and backslash are absent from the list because parse_server_path has already turned one
// into the other and split there.
bool bad_name_char(unsigned char c) {
  return c < 0x20 || c == 0x7F || std::strchr(":*?\"<>|", c) != nullptr;
}

bool starts_with_ignore_case(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && equals_ignore_case(s.substr(0, prefix.size()), prefix);
}

// The entry of folder whose name equals name ignoring case (the exact name first).
std::optional<std::string> find_entry(const std::string& folder, const std::string& name) {
  struct stat st {};
  // On a host that tells case apart, "a.txt" and "A.TXT" can both exist; without this lookup the
  // winner would depend on readdir order.
  if (::lstat((folder + "/" + name).c_str(), &st) == 0) return name;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  while (dirent* e = ::readdir(d)) {
    // The view points into the dirent, which the next readdir may overwrite, so a match is copied
    // into a string before the folder is closed.
    const std::string_view entry = e->d_name;
    if (entry != "." && entry != ".." && equals_ignore_case(entry, name)) {
      found = std::string(entry);
      break;
    }
  }
  ::closedir(d);
  return found;
}

enum class Kind { Missing, File, Folder, Other };

// Any lstat failure counts as Missing, whatever errno says.
Kind kind_of(const std::string& host) {
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0) return Kind::Missing;
  if (S_ISREG(st.st_mode)) return Kind::File;
  if (S_ISDIR(st.st_mode)) return Kind::Folder;
  return Kind::Other;  // symbolic links included: never followed
}

}  // namespace

// "C:/BRIVON/PHONE/x.txt" gives {PHONE, x.txt}, while "sub\x.txt" gives {DATA, sub, x.txt}. A
// successful result has at least one component, since the bare root and an empty name both end in
// an empty part.
Result<ServerPath> parse_server_path(std::string_view wire_path) {
  std::string s(wire_path);
  for (char& c : s)
    if (c == '/') c = '\\';
  std::string_view rest = s;
  std::string prefixed;
  if (starts_with_ignore_case(rest, kServerRoot)) {
    rest.remove_prefix(kServerRoot.size());
  } else if (rest.find(':') != std::string_view::npos || rest.starts_with('\\')) {
    return refused("emulator: path outside the file area", wire_path);
  } else {
    // rest is only a view, so the prefixed string has to live outside this block until the loop is
    // done.
    prefixed = "DATA\\" + std::string(rest);
    rest = prefixed;
  }
  ServerPath out;
  while (true) {
    const size_t sep = rest.find('\\');
    const std::string_view part = rest.substr(0, sep);
    // Also catches doubled and trailing separators; the back() call below needs a part that is not
    // empty.
    if (part.empty()) return refused("emulator: empty path component", wire_path);
    if (part.find_first_not_of('.') == std::string_view::npos) return refused("emulator: dot path component", wire_path);
    if (part.back() == '.' || part.back() == ' ') return refused("emulator: name ends in a dot or blank", wire_path);
    for (unsigned char c : part)
      if (bad_name_char(c)) return refused("emulator: character a file name cannot hold", wire_path);
    // The checks above look at the wire bytes, so conversion comes after them.
    out.push_back(cp1252_to_utf8(part));
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 1);
  }
  return out;
}

std::string client_name(const ServerPath& path) {
  std::string out(kServerRoot);
  for (size_t i = 0; i < path.size(); ++i) {
    if (i) out += '\\';
    out += utf8_to_cp1252(path[i]);
  }
  return out;
}

// The remainder keeps the number at seven digits, so the name is 12 characters and fits the
// buffer; 10000001 gives U0000001.DAT again.
ServerPath chosen_name(u32 number) {
  char name[16];
  std::snprintf(name, sizeof name, "U%07u.DAT", unsigned(number % 10000000));
  return {"DATA", std::string(kQueueFolder), name};
}

// Must run before any upload is open, because it empties uploads_dir_. A leftover that cannot be
// removed is not reported.
Status FileArea::prepare() const {
  for (const std::string& f : {files_dir_ + "/DATA/QUEUE", files_dir_ + "/PHONE", uploads_dir_})
    if (auto ok = make_private_folders(f); !ok) return ok;
  std::error_code ec;
  // Uploads that were never closed belong to connections of an earlier run.
  for (const auto& e : std::filesystem::directory_iterator(uploads_dir_, ec)) std::filesystem::remove(e.path(), ec);
  return {};
}

Result<std::string> FileArea::find_file(const ServerPath& path) const {
  std::string host = files_dir_;
  for (size_t i = 0; i < path.size(); ++i) {
    const auto entry = find_entry(host, path[i]);
    if (!entry) return make_error(kStatusNotFound, "emulator: no such file", client_name(path));
    host += "/" + *entry;
    const Kind k = kind_of(host);
    const bool last = i + 1 == path.size();
    // A symbolic link is Kind::Other and so fails both tests.
    if ((last && k != Kind::File) || (!last && k != Kind::Folder))
      return make_error(kStatusNotFound, "emulator: no such file", client_name(path));
  }
  return host;
}

Result<std::string> FileArea::place_file(const ServerPath& path) const {
  std::string host = files_dir_;
  for (size_t i = 0; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    const auto entry = find_entry(host, path[i]);
    // An existing entry keeps its spelling on disk, so "data" leads into DATA instead of creating
    // a second folder beside it.
    host += "/" + (entry ? *entry : path[i]);
    const Kind k = kind_of(host);
    if (last) {
      if (k != Kind::Missing && k != Kind::File) return refused("emulator: the name is a folder", client_name(path));
    } else if (k == Kind::Missing) {
      // EEXIST is let through because the folder may have appeared since kind_of looked; the check
      // below then makes sure it really is a folder.
      if (::mkdir(host.c_str(), 0700) != 0 && errno != EEXIST)
        return make_error(kStatusIoError, "emulator: cannot create folder", host);
      if (kind_of(host) != Kind::Folder) return refused("emulator: a folder on the way is a file", client_name(path));
    } else if (k != Kind::Folder) {
      return refused("emulator: a folder on the way is a file", client_name(path));
    }
  }
  return host;
}

}  // namespace brivon::emulator::state
