/*
 * Turns the message typed for a cover page into a text file attached to the job. add_cover_message
 * is the path through it: the cover page name is checked, the message is broken into CR LF lines,
 * written to a private temporary file, uploaded and added to the job with FB_ADD_FILE. Success is
 * recorded as an "@" behind the cover page name in the caller's parameters, so it has to run
 * before those parameters are encoded for the server.
 */
#include "brivon/scheduling/cover_message.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/records/config.h"
#include "brivon/scheduling/dialog_server.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/records.h"
#include "brivon/scheduling/strings.h"

namespace brivon::scheduling {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Byte offsets of the characters of a UTF-8 line, and its end.
std::vector<size_t> character_starts(std::string_view line) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < line.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and start none. "aé" is three bytes and
    // gives 0, 1 and, with the end added below, 3.
    if ((u8(line[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  starts.push_back(line.size());
  return starts;
}

// Breaks one line into pieces of at most kCoverLineWidth characters. An empty line still gets its
// CR LF, so blank lines of the message survive.
void append_broken_line(std::string& out, std::string_view line) {
  for (;;) {
    const std::vector<size_t> starts = character_starts(line);
    // starts has one entry more than the line has characters, because of the end offset. A line of
    // exactly the full width stays whole.
    if (starts.size() - 1 <= kCoverLineWidth) break;
    // The piece is the first 78 characters; it ends after its last space when it has one.
    const std::string_view piece = line.substr(0, starts[kCoverLineWidth]);
    const size_t space = piece.rfind(' ');
    // The space stays at the end of its piece, so the next piece begins with a word. Without a
    // space the cut falls on a character boundary; either way at least one byte is taken, so the
    // loop ends.
    const size_t cut = space == std::string_view::npos ? piece.size() : space + 1;
    out.append(line.substr(0, cut)).append(kCrLf);
    line.remove_prefix(cut);
  }
  out.append(line).append(kCrLf);
}

// A private temporary file ("~" and six characters in the temporary folder), removed when it
// goes out of scope.
class TemporaryFile {
 public:
  TemporaryFile() {
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec) folder = "/tmp";
    path_ = (folder / "~XXXXXX").string();
    // mkstemp replaces the six X in path_ itself, so path() names the real file afterwards. On
    // failure the path is cleared and the destructor has nothing to unlink.
    fd_ = ::mkstemp(path_.data());  // created 0600
    if (fd_ < 0) path_.clear();
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  // Two copies would close the same descriptor and unlink the same file twice.
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Works once per object: the descriptor is closed at the end, and a second call returns false.
  // The file itself stays until the destructor, so that it can be read by its path.
  bool write_all(std::string_view bytes) {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(size_t(n));
    }
    // The result of close counts, because a write error can be reported as late as that. fd_ is
    // reset first so that the destructor does not close the number again.
    return ::close(std::exchange(fd_, -1)) == 0;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace

// An empty message is replaced by the library's own text for that case. A break at the very end
// adds no empty line: "a\r\n\r\nb\r\n" gives "a", an empty line and "b".
std::string cover_message_text(std::string_view message) {
  const std::string empty(qplan_strings().text(kStrNoMessage));
  if (message.empty()) message = empty;
  std::string out;
  while (!message.empty()) {
    const size_t end = message.find_first_of("\r\n");
    if (end == std::string_view::npos) {
      append_broken_line(out, message);
      break;
    }
    append_broken_line(out, message.substr(0, end));
    // CR LF counts as one break; a lone CR or a lone LF is a break too.
    const bool crlf = message[end] == '\r' && end + 1 < message.size() && message[end + 1] == '\n';
    message.remove_prefix(end + (crlf ? 2 : 1));
  }
  return out;
}

// The length is measured in Windows-1252 bytes, not UTF-8, so "é" counts as one. At least one byte
// of the field must stay free behind the name and its "@".
Status check_cover_name(std::string_view cover_page, bool with_message) {
  const size_t bytes = utf8_to_cp1252(cover_page).size() + (with_message ? 1 : 0);
  if (bytes >= SetJobRec::cover_page.width)
    return make_error(kErrCoverName,
                      with_message ? "scheduling: the cover page name and its \"@\" do not fit their field"
                                   : "scheduling: the cover page name does not fit its field",
                      std::string(cover_page));
  return {};
}

Status add_cover_message(link::Link& link, u16 job_id, std::string_view message, bool high_resolution,
                         JobParameters& parameters) {
  // Checked before anything is written or sent, since a name without room for the "@" could not
  // announce the message.
  if (auto ok = check_cover_name(parameters.cover_page, true); !ok) return ok;
  TemporaryFile file;
  if (!file.write_all(cover_message_text(message)))
    return make_error(kErrCoverFile, "scheduling: the cover message could not be written", std::strerror(errno));
  std::string server_name;
  if (!link.put_server_file(file.path(), server_name))
    return make_error(kErrCoverUpload, "scheduling: the cover message could not be sent to the server");

  JobFile f;
  f.path = server_name;
  f.title = parameters.subject.empty() ? std::string(qplan_strings().text(kStrMessage)) : parameters.subject;
  f.type = kTypeText;
  f.font = server_text_font(link);
  f.high_resolution = high_resolution;
  f.disposition = kDispositionDelete;
  auto rec = encode_add_file(job_id, f, server_name);
  if (!rec) return make_error(kErrCoverAddFile, rec.error().message, rec.error().detail);
  if (const u16 status = link.fax_request(*rec, link::FB_ADD_FILE); status != 0)
    return make_error(kErrCoverAddFile, "scheduling: the server refused the cover message", "status " + std::to_string(status));
  // Added last: every earlier return leaves parameters as they were, so the name does not announce
  // a message that the server has not accepted.
  parameters.cover_page += "@";
  return {};
}

// The message follows the first document's resolution. Printer language files count as high
// whatever their flag says, and a job without files gets a high resolution message.
bool cover_message_resolution(const JobPlan& plan) {
  if (plan.files.empty()) return true;
  return plan.files.front().high_resolution || is_printer_language(plan.files.front().type);
}

}  // namespace brivon::scheduling
