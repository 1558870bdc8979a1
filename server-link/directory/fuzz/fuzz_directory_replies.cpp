// Server replies of any content to the directory listing, person, group and member reads and the
// default-directory changes: the client must end cleanly, whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "brivon/directory/store.h"
#include "brivon/records/link.h"
#include "scripted_server.h"

using namespace brivon;

namespace {

// The input, handed out as reply bytes: each request takes as many as it wrote from the front.
struct Replies {
  std::span<const u8> data;
  void feed(link::testing::FakeChannel& channel, size_t n) {
    const size_t take = std::min(n, data.size());
    channel.queue_reply(data.first(take));
    data = data.subspan(take);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  Replies replies{std::span<const u8>(bytes, size)};
  link::testing::FakeChannel sys;
  link::testing::FakeChannel fb;
  sys.on_write = [&](link::testing::FakeChannel& c, std::span<const u8> w) { replies.feed(c, w.size()); };
  fb.on_write = [&](link::testing::FakeChannel& c, std::span<const u8> w) {
    replies.feed(c, w.size());
    // A member read is followed by its block (at most 30 members are asked for below).
    if (get_u16le(w, link::fb_header::kFunction) == link::FB_READ_MEMBERS) replies.feed(c, 64);
  };
  link::Link link(&sys, &fb, 7);
  directory::DirSession session{"C:\\PDIR\\", "AB", link::kRightAdministrator, ""};

  (void)directory::list_directories(link, session);
  if (auto dir = directory::DirOpenDefault(link, session, directory::kOpenUpdate)) {
    for (const auto& g : dir->read_groups()) (void)dir->read_members(g.id, std::min<u16>(g.member_count, 30));
    (void)dir->read_persons();
  }
  (void)directory::DirMarkChanged(link);
  (void)directory::create_directory(link, session, true, "Fuzz");
  return 0;
}
