/*
 * Answers the link's folder, user, device and change requests from in-memory sample data, through
 * handlers registered on a scripted peer. Each handler reads its arguments from the record, writes
 * results into that same record and returns the status. Opening a folder sets the owner filter
 * that counts and reads by position use afterwards, so it has to come before them. Cancels,
 * receive-event changes and deletes alter the same data that the reads serve, so a later read
 * shows their effect.
 */
#include "sample_folders.h"

#include <algorithm>
#include <array>

#include "brivon/base/text.h"
#include "brivon/directory/person.h"
#include "brivon/events/codes.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/admin.h"
#include "brivon/records/events.h"
#include "brivon/records/link.h"

namespace brivon::events::testing {

using link::get;
using link::put;

using link::testing::Exchange;
using link::testing::Wire;

// The link borrows the peer's two channels, which works because peer_ is declared before link_ and
// so is built first. The handlers capture this and hold only while the object stays at its
// address.
SampleFolders::SampleFolders() : link_(&peer_.system_channel(), &peer_.faxbios_channel(), kUserId) {
  // Anything else is a request the folders never send.
  peer_.otherwise(Wire::System, [](Exchange&) { return 1u; });
  peer_.otherwise(Wire::Faxbios, [](Exchange&) { return 1u; });
  peer_.on(Wire::System, link::SYS_GET_USER, [this](std::span<u8> r) { return read_user(r); });
  // One handler serves both folders, so it captures the id by value to tell them apart after the
  // loop has ended.
  for (const u32 id : {link::FB_OPEN_SEND_FOLDER, link::FB_OPEN_RECEIVE_FOLDER})
    peer_.on(Wire::Faxbios, id, [this, id](std::span<u8> r) { return open_folder(r, id); });
  for (const u32 id : {link::FB_CLOSE_SEND_FOLDER, link::FB_CLOSE_RECEIVE_FOLDER})
    peer_.on(Wire::Faxbios, id, [this](std::span<u8>) {
      // Both folders share this counter; it is back at 0 once closes match accepted opens.
      --open_;
      return 0u;
    });
  peer_.on(Wire::Faxbios, link::FB_READ_ENVELOPE, [this](std::span<u8> r) { return read_envelope(r); });
  peer_.on(Wire::Faxbios, link::FB_READ_SEND_EVENT, [this](std::span<u8> r) { return read_send_event(r); });
  peer_.on(Wire::Faxbios, link::FB_READ_RECEIVE_EVENT, [this](std::span<u8> r) { return read_receive_event(r); });
  peer_.on(Wire::System, link::SYS_ENUM_USERS, [this](std::span<u8> r) { return list_users(r); });
  peer_.on(Wire::System, link::SYS_GET_DEVICE, [this](std::span<u8> r) { return read_device(r); });
  peer_.on(Wire::Faxbios, link::FB_CANCEL_SEND_EVENT, [this](std::span<u8> r) { return cancel(r); });
  peer_.on(Wire::Faxbios, link::FB_SET_RECEIVE_EVENT, [this](std::span<u8> r) { return set_receive_event(r); });
  // Deletes carry their ids in a data block, so these handlers take the whole exchange instead of
  // the record alone.
  for (const u32 id : {link::FB_DELETE_JOBS, link::FB_DELETE_RECEIVE_EVENTS})
    peer_.serve(Wire::Faxbios, id, [this](Exchange& e) { return delete_ids(e); });
}

// The peer is given the number of the request that breaks, not of those answered before it: after
// = 2 makes the third one break. The id alone does not tell its channel, so the break is set on
// both.
void SampleFolders::break_off(u32 id, size_t after) {
  peer_.break_at(Wire::System, id, after + 1);
  peer_.break_at(Wire::Faxbios, id, after + 1);
}

// Replaces jobs, faxes and users only; full names, devices, refusals and the recorded deletes
// stay. With filter 7, positions 0 and 1 are jobs 1 and 2 in the send folder and events 10 and 13
// in the receive folder.
void SampleFolders::seed_sample(u32 t) {
  users = {{7, "smith"}, {9, "jones"}};
  jobs = {
      {1, 7, 0, {{"Ann", "Lee", 1, t, t + 60, 2, 45}}},
      {2, 7, 0, {{"Bob", "Ray", 0, t}, {"Cy", "Day", 3, t}, {"Di", "Fox", 1, t, t + 90, 4, 80}}},
      {3, 9, 0x2000, {{"Ed", "Gus", 9, t}, {"Flo", "Hay", 0, t}}},
      {4, 0, 0, {{"Gil", "Ito", 34, t}}},
  };
  faxes = {
      {10, 7, 1, 0, t, 30, 1, "alpha", 1, "C:\\BRIVON\\DATA\\QUEUE\\R0000010.TIF"},
      {11, 0, 1, kReceiveViewed, t, 30, 2, "beta", 1, "C:\\BRIVON\\DATA\\QUEUE\\R0000011.TIF"},
      {12, 9, 14, 0, t, 30, 3, "gamma", 1, "C:\\BRIVON\\DATA\\QUEUE\\R0000012.TIF"},
      {13, 7, 3, 0, t, 30, 4, "delta", 1, "C:\\BRIVON\\DATA\\QUEUE\\R0000013.TIF"},
  };
}

// Ignores the owner filter. The pointer leads into jobs, so a delete request or a new seed makes
// it invalid.
FakeJob* SampleFolders::job(u16 id) {
  for (FakeJob& j : jobs)
    if (j.id == id) return &j;
  return nullptr;
}

FakeFax* SampleFolders::fax(u16 id) {
  for (FakeFax& f : faxes)
    if (f.id == id) return &f;
  return nullptr;
}

// Adds up both channels, since the caller gives only an id; an id in use on both would be counted
// together.
size_t SampleFolders::count(u32 id) const {
  return peer_.count(Wire::System, id) + peer_.count(Wire::Faxbios, id);
}

// Filter 0 means every owner, so jobs that belong to nobody (owner 0) show up only in an
// unfiltered folder.
std::vector<const FakeJob*> SampleFolders::visible_jobs() const {
  std::vector<const FakeJob*> out;
  for (const FakeJob& j : jobs)
    if (filter_ == 0 || j.owner == filter_) out.push_back(&j);
  return out;
}

std::vector<const FakeFax*> SampleFolders::visible_faxes() const {
  std::vector<const FakeFax*> out;
  for (const FakeFax& f : faxes)
    if (filter_ == 0 || f.owner == filter_) out.push_back(&f);
  return out;
}

u32 SampleFolders::read_user(std::span<u8> r) {
  auto it = users.find(get(r, link::UserRec::user_id));
  if (it == users.end()) return 12;
  put_text(r, link::UserRec::user.at, link::UserRec::user.width, it->second);
  // Without a full name the field keeps what the request held, and the status is still 0.
  if (auto full = full_names.find(it->first); full != full_names.end())
    put_text(r, link::UserRec::full_name.at, link::UserRec::full_name.width, full->second);
  return 0;
}

u32 SampleFolders::list_users(std::span<u8> r) {
  // Takes the first user id above the cursor, so the caller passes back the last id it got. With
  // the seeded users, cursor 0 gives 7, 7 gives 9, and 9 ends the list with status 2.
  auto it = users.upper_bound(get(r, link::EnumUsersRec::cursor));
  if (it == users.end()) return 2;
  put(r, link::EnumUsersRec::user_id, it->first);
  put_text(r, link::EnumUsersRec::user.at, link::EnumUsersRec::user.width, it->second);
  if (auto full = full_names.find(it->first); full != full_names.end())
    put_text(r, link::EnumUsersRec::full_name.at, link::EnumUsersRec::full_name.width, full->second);
  return 0;
}

u32 SampleFolders::read_device(std::span<u8> r) {
  auto it = devices.find(get(r, link::DeviceRec::number));
  if (it == devices.end()) return 2;
  put_text(r, link::DeviceRec::csi.at, link::DeviceRec::csi.width, it->second);
  return 0;
}

// The refusal comes before any lookup, so a refused cancel changes nothing. Otherwise the
// destination becomes canceled whatever its status was; an unknown job or a destination past the
// end gives 9.
u32 SampleFolders::cancel(std::span<u8> r) {
  if (refuse_changes != 0) return refuse_changes;
  FakeJob* j = job(get(r, CancelRec::job_id));
  const u16 d = get(r, CancelRec::destination);
  if (!j || d >= j->destinations.size()) return 9;
  j->destinations[d].status = kStatusCanceled;
  return 0;
}

u32 SampleFolders::set_receive_event(std::span<u8> r) {
  if (refuse_changes != 0) return refuse_changes;
  FakeFax* f = fax(get(r, SetReceiveEventRec::key));
  if (!f) return 9;
  // Owner and flags are both overwritten, so a request meant to change one must carry the current
  // value of the other.
  f->owner = get(r, SetReceiveEventRec::owner);
  f->flags = get(r, SetReceiveEventRec::flags);
  return 0;
}

// Records the ids of each accepted delete, then removes the matching entries. Ids that match
// nothing are recorded too and do not change the status, which is 0; a refused delete is not
// recorded.
u32 SampleFolders::delete_ids(Exchange& e) {
  if (refuse_changes != 0) return refuse_changes;
  std::vector<u16> ids;
  // Ids are 16-bit values from offset 2, and the last two bytes of the block are left out. A block
  // of 8 bytes gives the ids at 2 and 4; one shorter than 6 bytes gives none.
  for (size_t at = 2; at + 4 <= e.block.size(); at += 2) ids.push_back(get_u16le(e.block, at));
  if (e.id == link::FB_DELETE_JOBS) {
    deleted_jobs.push_back(ids);
    std::erase_if(jobs, [&](const FakeJob& j) { return std::find(ids.begin(), ids.end(), j.id) != ids.end(); });
  } else {
    deleted_events.push_back(ids);
    std::erase_if(faxes, [&](const FakeFax& f) { return std::find(ids.begin(), ids.end(), f.id) != ids.end(); });
  }
  return 0;
}

u32 SampleFolders::open_folder(std::span<u8> r, u32 id) {
  // Kept before the refusal check, so refused opens also show in open_filters(), while open_
  // counts only accepted ones.
  filter_ = get(r, FolderRec::owner_filter);
  open_filters_.push_back(filter_);
  if (refuse_open) return 5;
  ++open_;
  put(r, FolderRec::handle, id == link::FB_OPEN_SEND_FOLDER ? 3 : 4);
  const size_t n = id == link::FB_OPEN_SEND_FOLDER ? visible_jobs().size() : visible_faxes().size();
  put(r, FolderRec::count, u16(n));
  return 0;
}

u32 SampleFolders::read_envelope(std::span<u8> r) {
  const auto visible = visible_jobs();
  const u16 key = get(r, EnvelopeRec::key);
  const FakeJob* j = nullptr;
  // A position counts within the filtered jobs, from 0; an id finds any job, even one the filter
  // hides.
  if (get(r, EnvelopeRec::mode) == kEnvelopeByPosition) {
    if (key < visible.size()) j = visible[key];
  } else {
    j = job(key);
  }
  // The null test must come first, because the refusal lookup needs the job's id.
  if (!j || refused_envelopes.count(j->id)) return 9;
  put(r, EnvelopeRec::owner, j->owner);
  put(r, EnvelopeRec::job_id, j->id);
  put(r, EnvelopeRec::destinations, u16(j->destinations.size()));
  put(r, EnvelopeRec::files, 1);
  put(r, EnvelopeRec::flags, j->flags);
  return 0;
}

u32 SampleFolders::read_send_event(std::span<u8> r) {
  const u16 job_id = get(r, SendEventRec::job_id);
  const u16 d = get(r, SendEventRec::destination);
  const FakeJob* j = job(job_id);
  // Refusal is by job and destination, so {2, 1} blocks only the second destination of job 2 and
  // leaves its neighbours readable.
  if (!j || d >= j->destinations.size() || refused_events.count({job_id, d})) return 9;
  const FakeDestination& dest = j->destinations[d];
  directory::Person p;
  p.first_name = dest.first_name;
  p.last_name = dest.last_name;
  p.fax_number = "555-0100";
  // The person is encoded into its own fixed-size part of the record, leaving the event fields
  // around it to the puts below.
  directory::encode_person(p, r.subspan(SendEventRec::kPerson, directory::kPersonSize));
  put(r, SendEventRec::scheduled, dest.scheduled);
  put(r, SendEventRec::finished, dest.finished);
  put(r, SendEventRec::status, dest.status);
  put(r, SendEventRec::pages, dest.pages);
  put(r, SendEventRec::connect_seconds, dest.connect);
  return 0;
}

u32 SampleFolders::read_receive_event(std::span<u8> r) {
  const u16 key = get(r, ReceiveEventRec::key);
  const FakeFax* f = nullptr;
  if (get(r, ReceiveEventRec::mode) == kReceiveByPosition) {
    // The filtered list is needed only for positions; it is built per request, so deleting an
    // event moves later ones up by one.
    const auto visible = visible_faxes();
    if (key < visible.size()) f = visible[key];
  } else {
    for (const FakeFax& x : faxes)
      if (x.id == key) f = &x;
  }
  if (!f) return 9;
  put(r, ReceiveEventRec::owner, f->owner);
  put(r, ReceiveEventRec::device, f->device);
  put_text(r, ReceiveEventRec::image_file.at, ReceiveEventRec::image_file.width, f->image_file);
  put(r, ReceiveEventRec::received, f->received);
  put(r, ReceiveEventRec::connect_seconds, f->connect);
  put(r, ReceiveEventRec::pages, f->pages);
  put(r, ReceiveEventRec::status, f->status);
  put_text(r, ReceiveEventRec::sender.at, ReceiveEventRec::sender.width, f->sender);
  // Tells a caller that read by position which id to use for later changes or deletes.
  put(r, ReceiveEventRec::event_id, f->id);
  put(r, ReceiveEventRec::flags, f->flags);
  return 0;
}

}  // namespace brivon::events::testing
