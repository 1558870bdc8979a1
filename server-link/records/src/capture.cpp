/*
 * Converts a captured job to and from a fixed-size record of two NUL-terminated text fields, the
 * spool path and the document name. Both directions refuse an empty path, and failures come back
 * as error results with a code of their own kind.
 */
#include "brivon/records/capture.h"

#include <algorithm>

#include "brivon/base/text.h"

namespace brivon::capture {
namespace {

// Does no bounds check itself: the message must reach the field's end, so the decoder compares the
// size before calling this.
bool terminated(std::span<const u8> message, Text field) {
  const auto begin = message.begin() + std::ptrdiff_t(field.at);
  return std::find(begin, begin + std::ptrdiff_t(field.width), u8(0)) != begin + std::ptrdiff_t(field.width);
}

}  // namespace

Result<CaptureBytes> encode_capture_record(const CapturedJob& job) {
  if (job.path.empty()) return make_error(kErrCapturePathEmpty, "capture record: empty spool path");
  if (job.path.find('\0') != std::string::npos)
    return make_error(kErrCapturePathHasNul, "capture record: spool path holds a NUL");
  // A path is refused rather than cut, because a shortened one would name another file. The
  // document name has no such check and is cut to fit.
  if (job.path.size() > kMaxCapturePath)
    return make_error(kErrCapturePathTooLong, "capture record: spool path longer than 255 bytes", job.path);
  CaptureBytes record{};
  put_raw_text(record, CaptureRec::path.at, CaptureRec::path.width, job.path);
  put_text(record, CaptureRec::document.at, CaptureRec::document.width, job.document);
  return record;
}

Result<CapturedJob> decode_capture_record(std::span<const u8> message) {
  if (message.size() != kCaptureRecordSize)
    return make_error(kErrCaptureRecordSize, "capture record: wrong size", std::to_string(message.size()));
  if (!terminated(message, CaptureRec::path) || !terminated(message, CaptureRec::document))
    return make_error(kErrCaptureUnterminated, "capture record: field without terminator");
  CapturedJob job{get_raw_text(message, CaptureRec::path.at, CaptureRec::path.width),
                  get_text(message, CaptureRec::document.at, CaptureRec::document.width)};
  if (job.path.empty()) return make_error(kErrCapturePathEmpty, "capture record: empty spool path");
  return job;
}

}  // namespace brivon::capture
