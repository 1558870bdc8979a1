// Capture records from the socket: any bytes are refused or name a checked spool file inside the
// folder; nothing is read outside the message.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "brivon/faxmonitor/capture_intake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char tmpl[] = "/tmp/bvfz-XXXXXX";
    std::string f = ::mkdtemp(tmpl) ? tmpl : "/nonexistent";
    ::close(::creat((f + "/fax1").c_str(), 0600));
    return f;
  }();
  auto job = brivon::faxmonitor::take_capture_record({data, size}, folder, ::getuid());
  if (job && job->path.rfind(folder + "/", 0) != 0) std::abort();
  return 0;
}
