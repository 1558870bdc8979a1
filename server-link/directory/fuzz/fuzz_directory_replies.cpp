// Server replies of any content to the directory listing, person, group and member reads and the
// default-directory changes: the client must end cleanly, whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "brivon/directory/store.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/records/link.h"

using namespace brivon;
using link::testing::Wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // The input, handed out as reply bytes: each reply takes as many as it holds from the front.
  link::testing::ScriptedPeer peer;
  link::testing::ReplyFeed feed{std::span<const u8>(bytes, size)};
  peer.recording = false;
  peer.on_reply = [&](link::testing::Exchange& e) { feed(e); };
  // A member read is followed by its block (at most 30 members are asked for below).
  peer.serve(Wire::Faxbios, link::FB_READ_MEMBERS, [](link::testing::Exchange& e) {
    e.reply_block.assign(64, 0);
    return 0u;
  });
  link::Link link(&peer.system_channel(), &peer.faxbios_channel(), 7);
  directory::DirSession session{"C:\\PDIR\\", "AB", link::kRightAdministrator, ""};

  (void)directory::list_directories(link, session);
  if (auto dir = directory::DirOpenDefault(link, session, directory::kOpenUpdate)) {
    if (auto groups = dir->read_groups())
      for (const auto& g : groups->entries) (void)dir->read_members(g.id, std::min<u16>(g.member_count, 30));
    (void)dir->read_persons();
  }
  (void)directory::DirMarkChanged(link);
  (void)directory::create_directory(link, session, true, "Fuzz");
  return 0;
}
