// Whole-file reads and atomic replacement, for the settings files.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "brivon/base/result.h"

namespace brivon::platform {

// The file's bytes; nullopt when there is no such file. Larger files than max_bytes are an error.
Result<std::optional<std::string>> read_whole_file(const std::string& path, size_t max_bytes);

// Writes bytes to a temporary file beside path, flushes it to disk and renames it over path, so
// readers see the old file or the new one, never a part. Creates the folder (0700) when missing.
Status replace_file_atomically(const std::string& path, std::string_view bytes, mode_t mode);

// An exclusive lock on the folder that holds path (created 0700 when missing), held while it
// lives. Programs that re-read a shared file, change it and replace it take it around all three
// steps, so two writers at one moment cannot drop each other's change.
class FolderLock {
 public:
  static Result<FolderLock> acquire(const std::string& path);
  FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FolderLock& operator=(FolderLock&&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

// $XDG_CONFIG_HOME/brivon, else $HOME/.config/brivon.
std::string user_config_dir();

}  // namespace brivon::platform
