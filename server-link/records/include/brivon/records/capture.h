// The capture record: what the print monitor hands to a fax monitor for each captured print job,
// one seqpacket message of exactly kCaptureRecordSize bytes on the capture socket.
//
//   offset 0, char[256]: path of the spool file, NUL-terminated (at most 255 bytes, taken as is)
//   offset 256, char[260]: document name of the job, Windows-1252, NUL-terminated (at most 259
//                          characters; empty when the job has none)
//   unused bytes are zero
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/base/result.h"
#include "brivon/records/catalogue.h"

namespace brivon::capture {

using link::Text;

struct CaptureRec {
  static constexpr Text path{0, 256};
  static constexpr Text document{256, 260};
};
inline constexpr size_t kCaptureRecordSize = 516;
static_assert(CaptureRec::path.end() == CaptureRec::document.at);
static_assert(CaptureRec::document.end() == kCaptureRecordSize);

inline constexpr size_t kMaxCapturePath = CaptureRec::path.width - 1;          // 255 bytes
inline constexpr size_t kMaxCaptureDocument = CaptureRec::document.width - 1;  // 259 characters

using CaptureBytes = std::array<u8, kCaptureRecordSize>;

// A captured job as the program sees it: the spool path as bytes, the document name in UTF-8.
struct CapturedJob {
  std::string path;
  std::string document;
  bool operator==(const CapturedJob&) const = default;
};

// Error::code of the record functions.
enum CaptureRecordError : int {
  kErrCapturePathEmpty = 1,
  kErrCapturePathTooLong = 2,     // more than 255 bytes: a path is never cut
  kErrCapturePathHasNul = 3,
  kErrCaptureRecordSize = 4,      // a message that is not exactly 516 bytes
  kErrCaptureUnterminated = 5,    // a field with no NUL inside its width
};

// The record for a job. A document name longer than 259 characters is cut; a path that is empty,
// longer than 255 bytes or holds a NUL is refused.
Result<CaptureBytes> encode_capture_record(const CapturedJob& job);

// A record as received. Refuses a message of any other size, a field without its terminator and an
// empty path; bytes after a field's terminator are not looked at.
Result<CapturedJob> decode_capture_record(std::span<const u8> message);

}  // namespace brivon::capture
