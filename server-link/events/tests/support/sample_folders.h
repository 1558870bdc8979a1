// Sample folders for the folder tests: send jobs with their destinations, receive events and user
// names, served by the scripted peer as the server answers the folder messages (open, read by
// position or id, close) and SYS_GET_USER. Reads can be refused one by one, the connection can
// break off at a chosen request, and every request is counted.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/link/link.h"
#include "brivon/link/testing/scripted_peer.h"

namespace brivon::events::testing {

struct FakeDestination {
  std::string first_name;
  std::string last_name;
  u16 status = 0;
  u32 scheduled = 0;
  u32 finished = 0;
  u16 pages = 0;
  u32 connect = 0;
};

struct FakeJob {
  u16 id = 0;
  u32 owner = 0;
  u16 flags = 0;
  std::vector<FakeDestination> destinations;
};

struct FakeFax {
  u16 id = 0;
  u32 owner = 0;
  u16 status = 1;
  u16 flags = 0;
  u32 received = 0;
  u32 connect = 0;
  u16 pages = 1;
  std::string sender;
  u16 device = 1;  // device number + 1
  std::string image_file{};
};

class SampleFolders {
 public:
  static constexpr u32 kUserId = 7;
  SampleFolders();

  link::Link& link() { return link_; }
  // The server end: every request it took, in order.
  const link::testing::ScriptedPeer& peer() const { return peer_; }

  std::vector<FakeJob> jobs;
  std::vector<FakeFax> faxes;
  std::map<u32, std::string> users;
  std::map<u32, std::string> full_names;  // by user id; none: empty
  std::map<u32, std::string> devices;     // station id by device number (SYS_GET_DEVICE)
  std::set<std::pair<u16, u16>> refused_events;  // (job id, destination) whose read is refused
  std::set<u16> refused_envelopes;                // job ids
  bool refuse_open = false;
  // The status of every cancel, delete and receive-event change (0: they are carried out).
  u32 refuse_changes = 0;
  // The ids of each delete message, in order.
  std::vector<std::vector<u16>> deleted_jobs;
  std::vector<std::vector<u16>> deleted_events;
  // The request of this id after `after` of them were answered, and every request from then on on
  // either channel, gets no reply: the link sees a broken pipe.
  void break_off(u32 id, size_t after);

  // The folders most tests start from, every time stamp at t. Send jobs: 1 (one destination,
  // done), 2 (three: pending, line error, done), 3 (two: busy, pending, another owner), 4 (one: no
  // answer, nobody's). Receive events: 10 (own, unviewed), 11 (nobody's, viewed), 12 (another
  // user's, failed), 13 (own, failed, unviewed). Users 7 "smith" and 9 "jones".
  void seed_sample(u32 t);

  FakeJob* job(u16 id);
  FakeFax* fax(u16 id);
  link::testing::ScriptedPeer& peer() { return peer_; }
  // Requests seen by message id; reset_counts() starts counting again.
  size_t count(u32 id) const;
  void reset_counts() { peer_.clear_record(); }
  // Owner filters of the folder opens, in order.
  const std::vector<u32>& open_filters() const { return open_filters_; }
  // Folders opened and not closed.
  int open_folders() const { return open_; }

 private:
  u32 open_folder(std::span<u8> r, u32 id);
  u32 read_envelope(std::span<u8> r);
  u32 read_send_event(std::span<u8> r);
  u32 read_receive_event(std::span<u8> r);
  u32 read_user(std::span<u8> r);
  u32 list_users(std::span<u8> r);
  u32 read_device(std::span<u8> r);
  u32 cancel(std::span<u8> r);
  u32 set_receive_event(std::span<u8> r);
  u32 delete_ids(link::testing::Exchange& e);
  // Jobs and faxes the open's owner filter lets through, in server order.
  std::vector<const FakeJob*> visible_jobs() const;
  std::vector<const FakeFax*> visible_faxes() const;

  link::testing::ScriptedPeer peer_;
  link::Link link_;
  std::vector<u32> open_filters_;
  u32 filter_ = 0;
  int open_ = 0;
};

}  // namespace brivon::events::testing
