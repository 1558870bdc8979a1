// Whatever a server answers, the link and the logon end cleanly: the replies of both channels come
// from the input, and the usual operations run against them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "brivon/link/link.h"
#include "brivon/link/session.h"
#include "brivon/link/testing/fake_channel.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/platform/settings.h"

namespace {

using namespace brivon;
using namespace brivon::link;

// A private scratch file: a failed download deletes its local file, so the target must never
// point the copies at a shared path such as a device node.
const std::string& scratch_path() {
  static const std::string path = [] {
    std::string p = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                    "/fuzz_link_replies.XXXXXX";
    const int fd = ::mkstemp(p.data());
    if (fd >= 0) ::close(fd);
    return p;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
  const std::span<const u8> sys_bytes(data + 2, split);
  const std::span<const u8> fb_bytes(data + 2 + split, size - 2 - split);

  // Each reply takes as many bytes as it holds from the front of its channel's part of the input.
  testing::FakeTransport transport;
  testing::ScriptedPeer peer{transport, "fuzz"};
  testing::ReplyFeed sys_feed{sys_bytes};
  testing::ReplyFeed fb_feed{fb_bytes};
  peer.recording = false;
  peer.on_reply = [&](testing::Exchange& e) { (e.wire == testing::Wire::System ? sys_feed : fb_feed)(e); };
  platform::MemorySettingsStore settings;
  (void)settings.set(platform::kClientSettingsKey, kPreferredServerValue, std::string("fuzz"));
  LogonPrompts prompts;
  prompts.ask_credentials = [](std::string_view) { return std::optional<LogonEntry>(LogonEntry{"user", "pw"}); };
  prompts.choose_server = [](std::string_view) { return ServerChoice{}; };
  Link link(transport);
  Session session(link, settings, std::move(prompts));
  if (!session.logon_procedure(1)) return 0;

  PasswordChange change(session);
  if (change.open()) (void)change.submit("pw", "new", "new");
  std::array<u8, 34> members{};
  std::array<u8, 64> ids{};
  (void)link.fax_request_data(members, FB_READ_MEMBERS, ids, Direction::Receive);
  (void)link.get_server_file("FILE", scratch_path());
  std::string name;
  (void)link.put_server_file(scratch_path(), name);
  (void)session.logoff();
  return 0;
}
