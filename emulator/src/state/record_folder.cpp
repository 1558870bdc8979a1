/*
 * Stores records as separate files in one folder, using the encoding and the atomic write of the
 * state file code. prepare makes the folder ready and clears temporary files of writes that never
 * reached their rename; read_all decodes the rest in name order and gives up at the first damaged
 * one. The path is the only state held, so a call works on the disk as it is at that moment. The
 * two hex helpers let row codecs keep raw bytes in a text field.
 */
#include "state/record_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "brivon/emulator/status_codes.h"
#include "state/folders.h"

namespace brivon::emulator::state {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Flushes the directory itself, so that a removed name stays removed after a crash. This is best
// effort: a folder that cannot be opened is passed over without an error.
void sync_folder(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

bool ends_with_tmp(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".tmp"; }

}  // namespace

Status RecordFolder::prepare() const {
  if (auto ok = make_private_folders(path_); !ok) return ok;
  DIR* d = ::opendir(path_.c_str());
  if (!d) return make_error(kErrStateIo, "emulator: cannot read folder", path_ + ": " + std::strerror(errno));
  // The names are collected first and deleted after the listing, so the folder does not change
  // under readdir.
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(d))
    if (ends_with_tmp(e->d_name)) stale.emplace_back(e->d_name);
  ::closedir(d);
  for (const auto& name : stale) ::unlink((path_ + "/" + name).c_str());
  return {};
}

Status RecordFolder::write(const std::string& name, const StateDoc& doc) const {
  return write_file_atomically(path_ + "/" + name, encode_state(doc));
}

Status RecordFolder::remove(const std::string& name) const {
  const std::string file = path_ + "/" + name;
  if (::unlink(file.c_str()) != 0 && errno != ENOENT)
    return make_error(kErrStateIo, "emulator: cannot remove record", file + ": " + std::strerror(errno));
  sync_folder(path_);
  return {};
}

Result<std::vector<std::pair<std::string, StateDoc>>> RecordFolder::read_all() const {
  DIR* d = ::opendir(path_.c_str());
  if (!d) {
    // A folder that does not exist yet counts as one without records.
    if (errno == ENOENT) return std::vector<std::pair<std::string, StateDoc>>();
    return make_error(kErrStateIo, "emulator: cannot read folder", path_ + ": " + std::strerror(errno));
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == ".." || ends_with_tmp(n)) continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  // readdir promises no order; sorting makes the result, and which damaged file is reported first,
  // repeatable.
  std::sort(names.begin(), names.end());
  std::vector<std::pair<std::string, StateDoc>> out;
  out.reserve(names.size());
  for (const auto& name : names) {
    const std::string file = path_ + "/" + name;
    struct stat st {};
    // lstat does not follow links, so a symbolic link is refused just like a subfolder.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
      return make_error(kErrStateDamaged, "emulator: state file is damaged", file + ": not a regular file");
    auto text = read_file_if_exists(file);
    if (!text) return text.error();
    // The file vanished between the listing and the read, so it is treated as never listed.
    if (!text->has_value()) continue;
    auto doc = decode_state(**text);
    if (!doc) return make_error(kErrStateDamaged, doc.error().message, file + ": " + doc.error().detail);
    out.emplace_back(name, std::move(*doc));
  }
  return out;
}

std::string hex_field(std::span<const u8> bytes) {
  // Finds the length without trailing zeros: 01 20 00 00 becomes "0120", and bytes that are all
  // zero become an empty field. The original length is lost, so the reader has to supply it.
  size_t n = bytes.size();
  while (n > 0 && bytes[n - 1] == 0) --n;
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

Result<std::vector<u8>> parse_hex_field(const std::string& field, size_t size) {
  auto bad = [&] { return make_error(kErrStateDamaged, "emulator: state file is damaged", "bad hex field"); };
  // A field shorter than size is fine, because out starts as zeros: "0120" with size 4 gives back
  // 01 20 00 00.
  if (field.size() % 2 || field.size() / 2 > size) return bad();
  std::vector<u8> out(size, 0);
  // Upper-case digits give -1 as well, since hex_field writes lower case only.
  auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i < field.size(); i += 2) {
    const int hi = value(field[i]);
    const int lo = value(field[i + 1]);
    if (hi < 0 || lo < 0) return bad();
    out[i / 2] = u8(hi << 4 | lo);
  }
  return out;
}

}  // namespace brivon::emulator::state
