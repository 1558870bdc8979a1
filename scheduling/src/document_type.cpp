#include "brivon/scheduling/document_type.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <initializer_list>
#include <optional>
#include <span>
#include <vector>

#include "brivon/imaging/pdf_input.h"
#include "brivon/imaging/pixkit.h"

namespace brivon::scheduling {
namespace {

// Text lines are read in pieces of at most this many characters, as the keyword search sees them.
constexpr size_t kPostscriptPiece = 255;
// Bytes of one line, its line end counted, at which a file stops being text.
constexpr size_t kTextLineLimit = 200;

constexpr std::string_view kPostscriptWords[] = {"showpage", "userdict", "statusdict", "grestore"};

class File {
 public:
  explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return fd_ >= 0; }
  // Bytes read, 0 at the end, -1 on error.
  ssize_t read(std::span<u8> into) {
    for (;;) {
      const ssize_t n = ::read(fd_, into.data(), into.size());
      if (n >= 0 || errno != EINTR) return n;
    }
  }

 private:
  int fd_;
};

u16 type_for_container(int file_type) {
  switch (file_type) {
    case IMG_DCX: return kTypeDcx;
    case IMG_PCX: return kTypePcx;
    case IMG_GIF: return kTypeGif;
    case IMG_MG3: return kTypeMg3;
    case IMG_BMP: return kTypeBmp;
    case IMG_TIFF_II:
    case IMG_TIFF_MM: return kTypeTiff;
    default: return 0;
  }
}

// One pass over the bytes for the three content rules; the earlier rule wins.
class ContentScan {
 public:
  void feed(std::span<const u8> bytes) {
    for (const u8 c : bytes) {
      scan_pcl(c);
      scan_postscript(c);
      scan_text(c);
    }
  }
  void finish() { end_piece(); }
  bool pcl() const { return pcl_; }
  bool postscript() const { return postscript_; }
  bool text() const { return text_; }
  bool decided() const { return pcl_; }

 private:
  // ESC E, ESC & l, ESC ( s (either case for the last letter).
  void scan_pcl(u8 c) {
    constexpr u8 kEsc = 27;
    switch (pcl_state_) {
      case 1:
        if (c == 'E') pcl_ = true;
        pcl_state_ = c == '&' ? 2 : c == '(' ? 3 : c == kEsc ? 1 : 0;
        return;
      case 2:
        if (c == 'l' || c == 'L') pcl_ = true;
        break;
      case 3:
        if (c == 's' || c == 'S') pcl_ = true;
        break;
      default: break;
    }
    pcl_state_ = c == kEsc ? 1 : 0;
  }

  void scan_postscript(u8 c) {
    if (postscript_) return;
    piece_.push_back(char(c));
    if (c == '\n' || piece_.size() == kPostscriptPiece) end_piece();
  }
  void end_piece() {
    for (const std::string_view word : kPostscriptWords)
      if (piece_.find(word) != std::string::npos) postscript_ = true;
    piece_.clear();
  }

  // A line ends at LF, CR LF or a lone CR; a CR is known to be alone only at the next byte, so that
  // a CR LF is counted as one two-byte line end.
  void scan_text(u8 c) {
    if (!text_) return;
    if (last_ == '\r' && c != '\n') line_ = 0;
    if (++line_ >= kTextLineLimit) text_ = false;
    if (c == '\n') line_ = 0;
    last_ = c;
  }

  int pcl_state_ = 0;
  bool pcl_ = false;
  std::string piece_;
  bool postscript_ = false;
  size_t line_ = 0;
  u8 last_ = 0;
  bool text_ = true;
};

Detection refused(Refusal why) { return Detection{kTypeUnsupported, why, false}; }

// PDF comes before the content rules, whose PCL escapes turn up in any compressed stream, by its
// header; a file no rule takes is PDF when poppler opens it (a header behind some other bytes).
std::optional<Detection> detect_pdf(const std::string& path, bool by_header) {
  const bool pdf = by_header ? imaging::pdf::has_pdf_header(path) : imaging::pdf::opens_as_pdf(path);
  if (!pdf) return std::nullopt;
  return Detection{kTypePdf, Refusal::None, false};
}

constexpr size_t kHeadBytes = 16;

// Whether the first bytes name an image or document container. Such a file that the image
// library cannot open is damaged: it is never taken for text.
bool names_a_container(std::span<const u8> h) {
  const auto starts = [&](std::initializer_list<u8> bytes) {
    if (h.size() < bytes.size()) return false;
    size_t i = 0;
    for (const u8 b : bytes)
      if (h[i++] != b) return false;
    return true;
  };
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return true;  // TIFF
  if (starts({0xB1, 0x68, 0xDE, 0x3A})) return true;                         // DCX
  if (starts({0x0A, 0x00})) return true;                                     // MG3, PCX 2.5
  if (h.size() >= 3 && h[0] == 0x0A && h[1] <= 5 && h[2] == 1) return true;  // PCX
  // BMP: "BM", then the file size and four reserved zero bytes; text has no NULs there.
  if (h.size() >= 10 && starts({'B', 'M'}) && h[6] == 0 && h[7] == 0 && h[8] == 0 && h[9] == 0) return true;
  if (starts({'%', 'P', 'D', 'F', '-'})) return true;
  if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) return true;
  return false;
}

}  // namespace

size_t document_type_index(u16 code) {
  for (size_t i = 0; i < kDocumentTypes.size(); ++i)
    if (kDocumentTypes[i].code == code) return i;
  return 0;
}

std::string_view document_type_name(u16 code) { return kDocumentTypes[document_type_index(code)].name; }

bool is_printer_language(u16 code) {
  return code == kTypePcl4 || code == kTypePcl5 || code == kTypePostscript1 || code == kTypePostscript2;
}

ImageProbe probe_image(const char* path) {
  ImageProbe probe;
  ImgFile* img = ImgOpenFile(path, IMG_NONE, 0);
  if (img == nullptr) return probe;
  probe.opened = true;
  probe.page_selected = ImgSelectPage(img, 0) != 0;
  if (probe.page_selected) {
    probe.width = ImgGetWidth(img);
    probe.color_bits = ImgGetColorBits(img);
  }
  probe.file_type = ImgGetFileType(img);
  ImgCloseFile(img);
  return probe;
}

Detection detect_document_type(const std::string& path, ImageProber prober) {
  // Only plain files are documents; a pipe or a device would block or never end.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return refused(Refusal::NotIdentified);
  // An empty file holds no page to send.
  if (st.st_size == 0) return refused(Refusal::Empty);
  const ImageProbe image = prober(path.c_str());
  if (image.opened) {
    if (!image.page_selected) return refused(Refusal::Damaged);
    if (image.color_bits >= 2 && image.file_type != IMG_BMP) return refused(Refusal::Color);
    if (const u16 type = type_for_container(image.file_type); type != 0)
      return Detection{type, Refusal::None, image.width != kStandardPageWidth};
  }

  File file(path);
  if (!file.ok()) return refused(Refusal::NotIdentified);
  // Programs and help files are never documents.
  std::array<u8, kHeadBytes> head{};
  size_t have = 0;
  while (have < head.size()) {
    const ssize_t n = file.read(std::span<u8>(head).subspan(have));
    if (n < 0) return refused(Refusal::NotIdentified);
    if (n == 0) break;
    have += size_t(n);
  }
  if (have >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 0x3F && head[1] == 0x5F)))
    return refused(Refusal::NotIdentified);
  if (const auto pdf = detect_pdf(path, true)) return *pdf;
  if (names_a_container(std::span<const u8>(head).first(have))) return refused(Refusal::Damaged);

  ContentScan scan;
  scan.feed(std::span<const u8>(head).first(have));
  std::vector<u8> buffer(65536);
  while (have == head.size() && !scan.decided()) {
    const ssize_t n = file.read(buffer);
    if (n < 0) return refused(Refusal::NotIdentified);
    if (n == 0) break;
    scan.feed(std::span<const u8>(buffer.data(), size_t(n)));
  }
  scan.finish();
  if (scan.pcl()) return Detection{kTypePcl5, Refusal::None, false};
  if (scan.postscript()) return Detection{kTypePostscript1, Refusal::None, false};
  if (scan.text()) return Detection{kTypeText, Refusal::None, false};
  if (const auto pdf = detect_pdf(path, false)) return *pdf;
  return refused(Refusal::NotIdentified);
}

}  // namespace brivon::scheduling
