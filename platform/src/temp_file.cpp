/*
 * Makes uniquely named files under TMPDIR, or /tmp when that is unset or empty, and ties each one
 * to a TempFile object that unlinks it when destroyed. create() leaves an empty, closed file and
 * keeps only its path; spool() builds on it, reopening that path to copy a stream in. An empty
 * path_ marks an object that owns no file.
 */
#include "brivon/platform/temp_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brivon::platform {
namespace {

constexpr int kErrTempFile = 1;

std::string temp_dir() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

Result<TempFile> TempFile::create(const std::string& prefix, const std::string& suffix) {
  std::string path = temp_dir() + "/" + prefix + "XXXXXX" + suffix;
  // mkstemps() overwrites the six X's in place, so path then holds the real name; it needs the
  // suffix length to find them.
  const int fd = ::mkstemps(path.data(), int(suffix.size()));
  if (fd < 0) return make_error(kErrTempFile, "temporary file: cannot create", std::strerror(errno));
  ::close(fd);
  return TempFile(std::move(path));
}

Result<TempFile> TempFile::spool(std::istream& in, const std::string& prefix) {
  auto file = create(prefix);
  if (!file) return file.error();
  const int fd = ::open(file->path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return make_error(kErrTempFile, "temporary file: cannot write", std::strerror(errno));
  char block[65536];
  bool ok = true;
  while (ok && in) {
    in.read(block, sizeof block);
    ok = write_all(fd, block, size_t(in.gcount()));
  }
  // The last read normally ends short and sets eof and fail, which is no error; only bad() means
  // the stream broke.
  ok = ok && !in.bad();
  if (::close(fd) != 0) ok = false;
  if (!ok) return make_error(kErrTempFile, "temporary file: cannot spool the input");
  return file;
}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::move(other.path_);
    // A moved-from string may keep its text, and other's destructor would then unlink the file now
    // owned here.
    other.path_.clear();
  }
  return *this;
}

TempFile::~TempFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace brivon::platform
