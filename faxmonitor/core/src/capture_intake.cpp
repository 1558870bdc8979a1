/*
 * Decodes a capture message and lets its job through only after the spool file it names has been
 * opened and found, by its real path, below the real path of the folder.
 */
#include "brivon/faxmonitor/capture_intake.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "brivon/capture/capture_socket.h"

namespace brivon::faxmonitor {

Result<std::string> check_spool_file(std::string_view folder, std::string_view path, uid_t owner) {
  auto fd = capture::open_spool_file(folder, path, owner);
  if (!fd) return fd.error();
  // The file as opened, by its descriptor: whatever its name says, it must live in the folder.
  char real[PATH_MAX];
  // The descriptor stays open until the link is read, since its /proc/self/fd entry goes away when
  // it is closed.
  const std::string by_fd = "/proc/self/fd/" + std::to_string(*fd);
  const ssize_t n = ::readlink(by_fd.c_str(), real, sizeof real - 1);
  ::close(*fd);
  char* real_folder = ::realpath(std::string(folder).c_str(), nullptr);
  if (n <= 0 || real_folder == nullptr) {
    ::free(real_folder);
    return make_error(EACCES, "spool file: its real path cannot be had", std::string(path));
  }
  const std::string file(real, size_t(n));
  // The closing slash keeps a sibling out: with /spool/u1 as folder, /spool/u10/a would otherwise
  // pass as a prefix match.
  const std::string inside = std::string(real_folder) + "/";
  ::free(real_folder);
  if (!file.starts_with(inside)) return make_error(EACCES, "spool file: its real path is outside the spool folder", file);
  return std::string(path);
}

Result<capture::CapturedJob> take_capture_record(std::span<const u8> message, std::string_view folder, uid_t owner) {
  auto job = capture::decode_capture_record(message);
  if (!job) return job.error();
  auto checked = check_spool_file(folder, job->path, owner);
  if (!checked) return checked.error();
  return job;
}

}  // namespace brivon::faxmonitor
