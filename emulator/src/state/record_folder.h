// A folder of small state files, one per record (send jobs, received faxes). Each file has the
// state file's form (header, rows, checksum) and is replaced whole and atomically, so a change to
// one record never rewrites the others.
#pragma once

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "state/state_file.h"

namespace brivon::emulator::state {

class RecordFolder {
 public:
  explicit RecordFolder(std::string path) : path_(std::move(path)) {}

  Status prepare() const;  // creates the folder (owner-only) and drops unfinished writes
  Status write(const std::string& name, const StateDoc& doc) const;
  Status remove(const std::string& name) const;  // a missing file is not an error
  // Every record, by file name; a file that does not read back exactly is kErrStateDamaged.
  Result<std::vector<std::pair<std::string, StateDoc>>> read_all() const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Field helpers of the row codecs: bytes as lower-case hex (trailing zero bytes left off).
std::string hex_field(std::span<const u8> bytes);
// The bytes of a hex field, zero-filled to size; kErrStateDamaged when it is not hex or too long.
Result<std::vector<u8>> parse_hex_field(const std::string& field, size_t size);

}  // namespace brivon::emulator::state
