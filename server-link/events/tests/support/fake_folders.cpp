/*
 * Plays the server for folder tests: each request the link writes to one of two fake channels is
 * answered from in-memory jobs, faxes and users. An answer starts as a copy of the request, gets
 * its result fields and a status filled in, and is queued on the channel it came from. Opening a
 * folder stores the owner filter that later reads by position depend on, so the open has to come
 * first. Both channels share the request counts and the broken state, so a break on one silences
 * the other as well.
 */
#include "fake_folders.h"

#include <array>

#include "brivon/base/text.h"
#include "brivon/directory/person.h"
#include "brivon/events/codes.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/events.h"
#include "brivon/records/link.h"

namespace brivon::events::testing {

using link::get;
using link::put;

// The link borrows both channels. The write handlers capture this, so they hold only while the
// object stays at its address.
FakeFolderServer::FakeFolderServer() : link_(&system_, &faxbios_, kUserId) {
  faxbios_.on_write = [this](link::testing::FakeChannel& c, std::span<const u8> b) { answer_faxbios(c, b); };
  system_.on_write = [this](link::testing::FakeChannel& c, std::span<const u8> b) { answer_system(c, b); };
}

// Replaces jobs, faxes and users but leaves counts, filter and refusals as they are. Filter 7 then
// lets through jobs 1 and 2 and faxes 10 and 13; filter 0 lets through all four of each.
void FakeFolderServer::seed_sample(u32 t) {
  users = {{7, "smith"}, {9, "jones"}};
  jobs = {
      {1, 7, 0, {{"Ann", "Lee", 1, t, t + 60, 2, 45}}},
      {2, 7, 0, {{"Bob", "Ray", 0, t}, {"Cy", "Day", 3, t}, {"Di", "Fox", 1, t, t + 90, 4, 80}}},
      {3, 9, 0x2000, {{"Ed", "Gus", 9, t}, {"Flo", "Hay", 0, t}}},
      {4, 0, 0, {{"Gil", "Ito", 34, t}}},
  };
  faxes = {
      {10, 7, 1, 0, t, 30, 1, "alpha"},
      {11, 0, 1, kReceiveViewed, t, 30, 2, "beta"},
      {12, 9, 14, 0, t, 30, 3, "gamma"},
      {13, 7, 3, 0, t, 30, 4, "delta"},
  };
}

// Looks through every job, whatever the filter. The pointer leads into the vector, so it is good
// only until jobs grows, shrinks or is replaced.
FakeJob* FakeFolderServer::job(u16 id) {
  for (FakeJob& j : jobs)
    if (j.id == id) return &j;
  return nullptr;
}

size_t FakeFolderServer::count(u32 id) const {
  auto it = counts_.find(id);
  return it == counts_.end() ? 0 : it->second;
}

std::vector<const FakeJob*> FakeFolderServer::visible_jobs() const {
  std::vector<const FakeJob*> out;
  for (const FakeJob& j : jobs)
    if (filter_ == 0 || j.owner == filter_) out.push_back(&j);
  return out;
}

std::vector<const FakeFax*> FakeFolderServer::visible_faxes() const {
  std::vector<const FakeFax*> out;
  for (const FakeFax& f : faxes)
    if (filter_ == 0 || f.owner == filter_) out.push_back(&f);
  return out;
}

// Counts the request, then decides whether it gets a reply. With after = 2, the first two requests
// of that id see 0 and 1 and pass; the third sees 2 and sets broken_, which from then on stops
// requests of every id.
bool FakeFolderServer::take(u32 id) {
  const size_t seen = counts_[id]++;
  if (break_off && break_off->id == id && seen >= break_off->after) broken_ = true;
  return !broken_;
}

void FakeFolderServer::answer_system(link::testing::FakeChannel& c, std::span<const u8> bytes) {
  std::vector<u8> r(bytes.begin(), bytes.end());
  const u32 id = get_u32le(r, link::sys_header::kFunction);
  if (!take(id)) return;
  u32 status = 0;
  if (id == link::SYS_GET_USER) {
    auto it = users.find(get(r, link::UserRec::user_id));
    // An unknown user gives 12 and leaves the name field as the request sent it.
    if (it == users.end()) status = 12;
    else put_text(r, link::UserRec::user.at, link::UserRec::user.width, it->second);
  } else {
    status = 1;
  }
  put_u32le(r, link::sys_header::kStatus, status);
  c.queue_reply(r);
}

void FakeFolderServer::answer_faxbios(link::testing::FakeChannel& c, std::span<const u8> bytes) {
  std::vector<u8> r(bytes.begin(), bytes.end());
  const u16 id = get_u16le(r, link::fb_header::kFunction);
  if (!take(id)) return;
  u16 status = 0;
  switch (id) {
    case link::FB_OPEN_SEND_FOLDER:
    case link::FB_OPEN_RECEIVE_FOLDER: {
      // Stored before the refusal check, so a refused open still changes the filter and is listed
      // in open_filters_.
      filter_ = get(r, FolderRec::owner_filter);
      open_filters_.push_back(filter_);
      if (refuse_open) {
        status = 5;
        break;
      }
      ++open_;
      put(r, FolderRec::handle, id == link::FB_OPEN_SEND_FOLDER ? 3 : 4);
      // Counts with the filter just stored: the seeded jobs give 1 for filter 9.
      const size_t n = id == link::FB_OPEN_SEND_FOLDER ? visible_jobs().size() : visible_faxes().size();
      put(r, FolderRec::count, u16(n));
      break;
    }
    case link::FB_CLOSE_SEND_FOLDER:
    case link::FB_CLOSE_RECEIVE_FOLDER: --open_; break;
    case link::FB_READ_ENVELOPE: {
      // Built anew for each request, so positions shift when jobs or the filter change between
      // reads.
      const auto visible = visible_jobs();
      const u16 key = get(r, EnvelopeRec::key);
      const FakeJob* j = nullptr;
      if (get(r, EnvelopeRec::mode) == kEnvelopeByPosition) {
        if (key < visible.size()) j = visible[key];
      } else {
        j = job(key);
      }
      // Refusal goes by job id, even when the job was asked for by position.
      if (!j || refused_envelopes.count(j->id)) {
        status = 9;
        break;
      }
      put(r, EnvelopeRec::owner, j->owner);
      put(r, EnvelopeRec::job_id, j->id);
      put(r, EnvelopeRec::destinations, u16(j->destinations.size()));
      put(r, EnvelopeRec::files, 1);
      put(r, EnvelopeRec::flags, j->flags);
      break;
    }
    case link::FB_READ_SEND_EVENT: {
      const u16 job_id = get(r, SendEventRec::job_id);
      const u16 d = get(r, SendEventRec::destination);
      const FakeJob* j = job(job_id);
      // Destinations count from 0: seeded job 2 has three, so 2 is the last one answered and 3
      // gives 9.
      if (!j || d >= j->destinations.size() || refused_events.count({job_id, d})) {
        status = 9;
        break;
      }
      const FakeDestination& dest = j->destinations[d];
      directory::Person p;
      p.first_name = dest.first_name;
      p.last_name = dest.last_name;
      p.fax_number = "555-0100";
      directory::encode_person(p, std::span(r).subspan(SendEventRec::kPerson, directory::kPersonSize));
      put(r, SendEventRec::scheduled, dest.scheduled);
      put(r, SendEventRec::finished, dest.finished);
      put(r, SendEventRec::status, dest.status);
      put(r, SendEventRec::pages, dest.pages);
      put(r, SendEventRec::connect_seconds, dest.connect);
      break;
    }
    case link::FB_READ_RECEIVE_EVENT: {
      const u16 key = get(r, ReceiveEventRec::key);
      const FakeFax* f = nullptr;
      if (get(r, ReceiveEventRec::mode) == kReceiveByPosition) {
        const auto visible = visible_faxes();
        if (key < visible.size()) f = visible[key];
      } else {
        // A read by id ignores the owner filter, unlike a read by position.
        for (const FakeFax& x : faxes)
          if (x.id == key) f = &x;
      }
      if (!f) {
        status = 9;
        break;
      }
      put(r, ReceiveEventRec::owner, f->owner);
      put(r, ReceiveEventRec::device, 1);
      put(r, ReceiveEventRec::received, f->received);
      put(r, ReceiveEventRec::connect_seconds, f->connect);
      put(r, ReceiveEventRec::pages, f->pages);
      put(r, ReceiveEventRec::status, f->status);
      put_text(r, ReceiveEventRec::sender.at, ReceiveEventRec::sender.width, f->sender);
      put(r, ReceiveEventRec::event_id, f->id);
      put(r, ReceiveEventRec::flags, f->flags);
      break;
    }
    default: status = 1; break;
  }
  // Errors take this path too; only a break leaves a request without a reply.
  put_u16le(r, link::fb_header::kStatus, status);
  c.queue_reply(r);
}

}  // namespace brivon::events::testing
