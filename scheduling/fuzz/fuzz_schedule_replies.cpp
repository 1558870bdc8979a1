// A whole job against a server whose replies carry arbitrary bytes: statuses, job ids, file names,
// paths and user records as a broken or hostile server might send them. The call must end, close
// what it opened, and never report success for a job it did not submit.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "brivon/records/catalogue.h"
#include "brivon/scheduling/schedule.h"
#include "schedule_peer.h"

using namespace brivon;
using namespace brivon::scheduling;
using brivon::scheduling::testing::Exchange;
using brivon::scheduling::testing::SchedulePeer;
using brivon::scheduling::testing::Wire;

namespace {

const std::string& document() {
  // Never destroyed, so the exit handler that removes the file can still name it.
  static const std::string& path = *[] {
    const auto p = std::filesystem::temp_directory_path() / ("fuzz-qplan-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(p, std::ios::binary) << std::string(5000, 'x');
    return new std::string(p.string());
  }();
  static const bool removed_at_exit = std::atexit([] { std::filesystem::remove(path); }) == 0;
  (void)removed_at_exit;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SchedulePeer peer;
  size_t pos = 0;
  // Each reply takes a count, then that many (offset, value) pairs laid over it.
  peer.on_reply = [&](Exchange& e) {
    if (pos >= size) return;
    const size_t n = data[pos++] % 16;
    for (size_t i = 0; i < n && pos + 3 <= size; ++i, pos += 3) {
      const size_t at = (size_t(data[pos]) | size_t(data[pos + 1]) << 8) % e.reply.size();
      e.reply[at] = data[pos + 2];
    }
  };

  ScheduleCall call;
  call.faxbios = peer.faxbios();
  call.system = peer.system();
  call.user_id = 7;
  Recipient r;
  r.fax_number = "+1 555 0100";
  r.name = "Ada Lovelace";
  r.time = "14:30";
  call.recipients = {r, r};
  call.files = {FileEntry{document(), "Doc", 0, 2}};
  call.options = Options{};
  call.mode = kModeMonitor;
  call.priority = Priority::High;
  call.env.now = [] { return u32(825638400); };
  call.env.computer_name = [] { return std::string("FUZZ"); };

  auto result = schedule_fax(call);
  if (result.ok() && peer.of(Wire::Faxbios, link::FB_SUBMIT_JOB).empty()) std::abort();
  if (result.ok() && !peer.of(Wire::Faxbios, link::FB_DISCARD_JOB).empty()) std::abort();
  return 0;
}
