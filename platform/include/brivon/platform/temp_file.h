// A private temporary file (mode 0600, in $TMPDIR or /tmp) that is removed when it goes out of scope.
#pragma once

#include <istream>
#include <string>

#include "brivon/base/result.h"

namespace brivon::platform {

class TempFile {
 public:
  // An empty file named prefix, six random characters and suffix.
  static Result<TempFile> create(const std::string& prefix, const std::string& suffix = {});
  // A new temporary file holding everything `in` gives until its end.
  static Result<TempFile> spool(std::istream& in, const std::string& prefix);

  TempFile() = default;
  TempFile(TempFile&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  const std::string& path() const { return path_; }

 private:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace brivon::platform
