// Server replies of any content to the folder lists, a whole job, the event details, the account
// list, Delete Folders and the receive-event changes:
// the client must end cleanly, whatever the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "brivon/events/event_ops.h"
#include "brivon/events/folder_service.h"
#include "brivon/events/folders.h"
#include "brivon/link/testing/scripted_peer.h"
#include "brivon/records/link.h"

using namespace brivon;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  // Each reply, on either channel, takes as many bytes as it holds from the front of the input.
  link::testing::ScriptedPeer peer;
  link::testing::ReplyFeed feed{std::span<const u8>(bytes, size)};
  peer.recording = false;
  peer.on_reply = [&](link::testing::Exchange& e) { feed(e); };
  link::Link link(&peer.system_channel(), &peer.faxbios_channel(), 7);
  events::FolderService folders(link, {7, link::kRightRoute});
  (void)folders.list_send({.expand_all = true});
  (void)folders.list_receive({.show_errors = false, .order = events::Order::Reverse});
  (void)folders.further_destinations(1, 3, true);
  (void)events::read_whole_job(link, events::ReadBy::Position, 0);
  (void)events::reown_receive_event(link, 1, 2);
  (void)events::cancel_send_event(link, 1, 0);
  (void)events::read_send_event_details(link, 1, 0);
  if (auto d = events::read_receive_event_details(link, 1)) (void)events::device_text(*d);
  (void)events::route_fax(link, 1, 2);
  events::DeleteRules rules;
  rules.receive_folder = true;
  rules.older_than_days = 30;
  (void)events::delete_folders(link, rules, 1'000'000'000);
  return 0;
}
