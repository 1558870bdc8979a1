// Server replies of any content to the folder lists, a whole job and the receive-event changes:
// the client must end cleanly, whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "brivon/events/folder_service.h"
#include "brivon/events/folders.h"
#include "brivon/records/link.h"
#include "scripted_server.h"

using namespace brivon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::span<const u8> data(bytes, size);
  link::testing::FakeChannel sys;
  link::testing::FakeChannel fb;
  // Each request, on either channel, takes as many reply bytes as it wrote from the front of the input.
  auto feed = [&](link::testing::FakeChannel& c, std::span<const u8> w) {
    const size_t take = std::min(w.size(), data.size());
    c.queue_reply(data.first(take));
    data = data.subspan(take);
  };
  fb.on_write = feed;
  sys.on_write = feed;
  link::Link link(&sys, &fb, 7);

  events::FolderService folders(link, {7, link::kRightRoute});
  (void)folders.list_send({.expand_all = true});
  (void)folders.list_receive({.show_errors = false, .order = events::Order::Reverse});
  (void)folders.further_destinations(1, 3, true);
  (void)events::read_whole_job(link, events::ReadBy::Position, 0);
  (void)events::reown_receive_event(link, 1, 2);
  (void)events::cancel_send_event(link, 1, 0);
  return 0;
}
