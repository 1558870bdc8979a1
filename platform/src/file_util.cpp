/*
 * Reads files whole, replaces them through a temporary file and locks the folder they sit in. A
 * caller that changes a shared file holds a FolderLock while it reads, edits in memory and
 * replaces; neither the read nor the replacement takes the lock itself. The lock and the
 * replacement both work out the folder from the file's path and create it first, so a first write
 * needs no preparation. A failed read, write or lock comes back as an error with the path in it.
 */
#include "file_util.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "brivon/platform/channel.h"

namespace brivon::platform {
namespace {

// Reads errno, so it must run before any close or unlink, which could overwrite the cause. That is
// why callers build the error first and clean up afterwards.
Error io_error(const char* message, const std::string& path) {
  return make_error(kErrSettingsIo, message, path + ": " + std::strerror(errno));
}

// Creates each parent in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips a leading
// slash, and a part that exists already keeps its mode.
Status make_folders(const std::string& folder) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      return io_error("settings: cannot create folder", part);
  }
  return {};
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

}  // namespace

// The lock is advisory: it holds back only programs that also call flock on this folder. It sits
// on the folder because replacing the file by rename gives the path a new inode, which would leave
// a lock on the old file behind.
Result<FolderLock> FolderLock::acquire(const std::string& path) {
  const std::string folder = folder_of(path);
  if (auto ok = make_folders(folder); !ok) return ok.error();
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return io_error("settings: cannot open folder", folder);
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    const Error e = io_error("settings: cannot lock folder", folder);
    ::close(fd);
    return e;
  }
  return FolderLock(fd);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

Result<std::optional<std::string>> read_whole_file(const std::string& path, size_t max_bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return io_error("settings: cannot open file", path);
  }
  std::string bytes;
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const Error e = io_error("settings: cannot read file", path);
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    // Tested before the append, so bytes never grows past max_bytes; a file of exactly that size
    // is accepted.
    if (bytes.size() + size_t(n) > max_bytes) {
      ::close(fd);
      return make_error(kErrSettingsDamaged, "settings: file too large", path);
    }
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(bytes));
}

Status replace_file_atomically(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string folder = folder_of(path);
  if (auto ok = make_folders(folder); !ok) return ok;

  std::string temp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return io_error("settings: cannot create temporary file", temp);
  auto fail = [&](const char* message) -> Error {
    const Error e = io_error(message, temp);
    ::close(fd);
    ::unlink(temp.c_str());
    return e;
  };
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("settings: cannot write temporary file");
    }
    done += size_t(n);
  }
  // mkostemp creates the file as 0600; fchmod sets the wanted mode exactly, unaffected by the
  // umask, before the file appears under its final name.
  if (::fchmod(fd, mode) != 0) return fail("settings: cannot set file mode");
  if (::fsync(fd) != 0) return fail("settings: cannot flush temporary file");
  if (::close(fd) != 0) {
    const Error e = io_error("settings: cannot close temporary file", temp);
    ::unlink(temp.c_str());
    return e;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const Error e = io_error("settings: cannot replace file", path);
    ::unlink(temp.c_str());
    return e;
  }
  // Make the rename itself durable.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the new file is already in place, so a failure here does not turn the replacement
  // into an error.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::string user_config_dir() {
  // A relative XDG_CONFIG_HOME is ignored, as it would make the folder depend on the current
  // directory.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return std::string(xdg) + "/brivon";
  const char* home = std::getenv("HOME");
  std::string base;
  if (home && *home) {
    base = home;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    base = pw->pw_dir;
  } else {
    base = "/tmp";
  }
  return base + "/.config/brivon";
}

}  // namespace brivon::platform
