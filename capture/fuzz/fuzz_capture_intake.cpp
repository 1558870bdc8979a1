// Whatever arrives on the capture socket or the job socket is taken apart safely: a message is a
// capture record (first byte even) or a job header (odd) after that byte. What decodes encodes to
// an equal record again, and a decoded spool path is checked against a scratch spool folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "brivon/capture/capture_socket.h"
#include "brivon/capture/job_socket.h"
#include "brivon/records/capture.h"

namespace {

using namespace brivon;
using namespace brivon::capture;

const std::string& scratch_folder() {
  static const std::string folder = [] {
    std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/fuzz_capture.XXXXXX";
    return ::mkdtemp(p.data()) ? p : std::string("/nonexistent");
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const u8> message(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    auto job = decode_capture_record(message);
    if (!job) return 0;
    if (job->path.size() > kMaxCapturePath || job->document.empty() != (message[256] == 0)) __builtin_trap();
    // The path comes back byte for byte; the name once normalised (bytes Windows-1252 leaves
    // unassigned come back as "?").
    auto again = encode_capture_record(*job);
    if (!again) __builtin_trap();
    const CapturedJob second = decode_capture_record(*again).value();
    if (second.path != job->path || decode_capture_record(encode_capture_record(second).value()).value() != second)
      __builtin_trap();
    if (auto fd = open_spool_file(scratch_folder(), job->path, ::getuid())) ::close(*fd);
  } else {
    auto header = decode_job_header(message);
    if (!header) return 0;
    auto again = encode_job_header(*header);
    if (again && decode_job_header(*again).value() != *header) __builtin_trap();
  }
  return 0;
}
