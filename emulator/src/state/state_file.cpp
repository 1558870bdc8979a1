/*
 * Defines the text form of a state file and moves such text to and from the disk. encode_state
 * writes a header, a line of tab-separated escaped fields for each row, and a last line with a
 * checksum of all that precedes it. decode_state works from the outside in and parses rows only
 * after the checksum has matched. A byte has exactly one accepted spelling, so text that decodes
 * is the text the encoder would write for those rows. The file functions know nothing of this form
 * and handle plain bytes.
 */
#include "state/state_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "brivon/emulator/status_codes.h"

namespace brivon::emulator::state {
namespace {

constexpr std::string_view kHeader = "BRIVON-EMULATOR-STATE 1\n";
constexpr std::string_view kEnd = "END ";
constexpr char kHex[] = "0123456789abcdef";

std::string checksum_hex(std::string_view bytes) {
  // 32 bytes make 64 hex digits, the length decode_state expects after "END ".
  std::array<unsigned char, 32> sum{};
  crypto_generichash(sum.data(), sum.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                     nullptr, 0);
  std::string hex;
  for (unsigned char c : sum) {
    hex += kHex[c >> 4];
    hex += kHex[c & 15];
  }
  return hex;
}

// Tab and line end lie below 0x20 and are thus escaped, which leaves them free to separate fields
// and rows. '%' is left out because it starts an escape.
bool plain(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '%'; }

void escape_into(std::string& out, std::string_view field) {
  for (unsigned char c : field) {
    if (plain(c)) {
      out += char(c);
    } else {
      // A tab becomes "%09" and the byte 0xE9 becomes "%e9".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is never written
}

Error damaged(std::string reason) { return make_error(kErrStateDamaged, "emulator: state file is damaged", std::move(reason)); }

Result<std::string> unescape(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    const unsigned char c = field[i];
    if (c != '%') {
      if (!plain(c)) return damaged("byte that is never written in a field");
      out += char(c);
      continue;
    }
    // Two digits must follow the '%': in "%4" the index i + 2 is 2, equal to the size, so it is
    // refused.
    if (i + 2 >= field.size()) return damaged("escape cut short");
    const int hi = hex_value(field[i + 1]);
    const int lo = hex_value(field[i + 2]);
    if (hi < 0 || lo < 0) return damaged("bad escape");
    const unsigned char v = u8(hi << 4 | lo);
    // "%41" would be a second way to write "A"; refusing it keeps the spelling of each field
    // unique.
    if (plain(v)) return damaged("escape of a byte that is written plain");
    out += char(v);
    i += 2;
  }
  return out;
}

Error io_error(const char* what, const std::string& path) {
  return make_error(kErrStateIo, what, path + ": " + std::strerror(errno));
}

}  // namespace

std::string encode_state(const StateDoc& doc) {
  std::string out(kHeader);
  for (const Row& row : doc.rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out += '\t';
      escape_into(out, row[i]);
    }
    out += '\n';
  }
  // Taken before the last line is added, so it covers the header and the rows but not "END ".
  const std::string sum = checksum_hex(out);
  out += kEnd;
  out += sum;
  out += '\n';
  return out;
}

Result<StateDoc> decode_state(std::string_view text) {
  if (!text.starts_with(kHeader)) return damaged("no state header");
  if (!text.ends_with('\n')) return damaged("cut short (no line end)");
  // Starts before the final line end and so finds the one that closes the body. A file with
  // nothing but the header has no such line end and is refused.
  const size_t last = text.rfind('\n', text.size() - 2);
  if (last == std::string_view::npos) return damaged("cut short");
  const std::string_view body = text.substr(0, last + 1);
  // Leaves out the final line end: in a text of 100 bytes with last at 30 this is 100 - 30 - 2 =
  // 68 characters, the 4 of "END " and 64 digits.
  const std::string_view end_line = text.substr(last + 1, text.size() - last - 2);
  if (!end_line.starts_with(kEnd) || end_line.size() != kEnd.size() + 64) return damaged("cut short (no checksum line)");
  if (end_line.substr(kEnd.size()) != checksum_hex(body)) return damaged("checksum does not match");

  StateDoc doc;
  std::string_view rows = body.substr(kHeader.size());
  while (!rows.empty()) {
    // The body ends with a line end, so one is found for as long as rows is not empty.
    const size_t nl = rows.find('\n');
    const std::string_view line = rows.substr(0, nl);
    rows.remove_prefix(nl + 1);
    Row row;
    size_t start = 0;
    while (true) {
      const size_t tab = line.find('\t', start);
      auto field = unescape(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (!field) return field.error();
      row.push_back(std::move(*field));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    // An empty line still yields one empty field, so row[0] exists here. Codecs rely on that and
    // read row[0] without looking at the size.
    if (row[0].empty()) return damaged("row without a kind");
    doc.rows.push_back(std::move(row));
  }
  return doc;
}

// Writes a temporary file, flushes it and renames it over the target, so a reader sees either the
// old content or the new, never a part.
Status write_file_atomically(const std::string& path, std::string_view bytes) {
  // Placed beside the target because rename cannot cross file systems. RecordFolder knows this
  // ending and skips or deletes such files.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return io_error("emulator: cannot create state file", tmp);
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done; an interrupted call is
    // simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error is built before the clean-up, because close and unlink may overwrite errno.
      Error e = io_error("emulator: cannot write state file", tmp);
      ::close(fd);
      ::unlink(tmp.c_str());
      return e;
    }
    done += size_t(n);
  }
  // Must come before the rename, or a crash could leave the final name on a file whose data never
  // reached the disk.
  if (::fsync(fd) != 0) {
    Error e = io_error("emulator: cannot flush state file", tmp);
    ::close(fd);
    ::unlink(tmp.c_str());
    return e;
  }
  ::close(fd);
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Error e = io_error("emulator: cannot replace state file", path);
    ::unlink(tmp.c_str());
    return e;
  }
  const size_t slash = path.rfind('/');
  // "a/b" gives "a", "/b" gives "/", and a bare name gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Flushing the folder makes the rename itself last. The file is already replaced by now, so a
  // failure here is not reported.
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return {};
}

Result<std::optional<std::string>> read_file_if_exists(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file gives an empty optional, which differs from an existing file of zero bytes,
    // whose result is an empty string.
    if (errno == ENOENT) return std::optional<std::string>();
    return io_error("emulator: cannot open state file", path);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      Error e = io_error("emulator: cannot read state file", path);
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(out));
}

}  // namespace brivon::emulator::state
