#include "brivon/events/folder_service.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "brivon/base/text.h"
#include "brivon/events/codes.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"
#include "brivon/link/session.h"

namespace brivon::events {

ListingFault fault_of(const Error& error) {
  return error.code > 0 && is_broken_connection(u32(error.code)) ? ListingFault::Broken : ListingFault::NotOpened;
}

bool Viewer::administrator() const { return rights & link::kRightAdministrator; }
bool Viewer::routes_inbound() const { return rights & link::kRightRoute; }
u32 Viewer::send_filter() const { return administrator() ? 0 : user_id; }
u32 Viewer::receive_filter() const { return administrator() || routes_inbound() ? 0 : user_id; }
bool Viewer::sees_receive_event(u32 owner) const {
  if (routes_inbound() && !administrator()) return owner == 0 || owner == user_id;
  return true;
}

namespace {

// The outcome of one read inside a listing: the entry, an entry to leave out, or the end.
enum class Read { Got, Skip };

template <typename T>
Result<Read> classify(const Result<T>& r, size_t& skipped) {
  if (r) return Read::Got;
  if (is_broken_connection(u32(r.error().code))) return r.error();
  ++skipped;
  return Read::Skip;
}

// Owner names by SYS_GET_USER, remembering the last user id looked up and its name; one per
// listing, so a renamed user shows at the next one.
class OwnerNames {
 public:
  explicit OwnerNames(link::Link& link) : link_(link) {}

  // The user name; empty when the owner is 0, unknown or has no name. Fails only when the
  // connection breaks off.
  Result<std::string> name_of(u32 user_id) {
    if (user_id == 0) return std::string();
    if (!last_ || last_->first != user_id) {
      std::array<u8, link::sys_size(link::SYS_GET_USER)> r{};
      link::put(r, link::UserRec::user_id, user_id);
      const u32 status = link_.sys_request(r, link::SYS_GET_USER);
      std::string name;
      if (status == 0) name = get_text(r, link::UserRec::user.at, link::UserRec::user.width);
      // Only the name is kept of the record.
      link::wipe(r);
      if (is_broken_connection(status)) return make_error(int(status), "events: owner name read refused");
      last_.emplace(user_id, std::move(name));
    }
    return last_->second;
  }

 private:
  link::Link& link_;
  std::optional<std::pair<u32, std::string>> last_;
};

u16 position_of(u32 i, u16 count, Order order) { return u16(order == Order::Forward ? i : count - 1 - i); }

bool shown_send_status(u16 status, bool show_errors) { return show_errors || !is_error_status(status); }

}  // namespace

namespace {

// The keys of a listing's positions in the order it reads them.
std::vector<u16> positions(u16 count, Order order) {
  std::vector<u16> keys(count);
  for (u32 i = 0; i < count; ++i) keys[i] = position_of(i, count, order);
  return keys;
}

// Reads many entries through the window, keeping each (refused ones as errors) until the
// connection breaks off.
template <typename T, typename Read>
Result<std::vector<Result<T>>> read_listing(size_t n, Read read) {
  std::vector<Result<T>> got;
  got.reserve(n);
  if (auto ok = read([&](size_t, Result<T> entry) {
        got.push_back(std::move(entry));
        return true;
      });
      !ok)
    return ok.error();
  return got;
}

}  // namespace

// A job's destinations depend on its envelope, and the next envelope is read only after them, so
// the window works within a job: expanded, all its destinations are asked for at once; collapsed,
// they are read one by one up to the first shown, as nothing past it is wanted.
Result<SendListing> FolderService::list_send(const ListOptions& options, ListProgress* progress) {
  auto folder = SendFolder::open(link_, options.own_only ? viewer_.user_id : viewer_.send_filter());
  if (!folder) return folder.error();
  SendListing out;
  out.count = folder->count();
  if (progress) progress->opened(out.count);
  OwnerNames owners(link_);
  std::vector<DestinationKey> keys;
  for (u32 i = 0; i < out.count; ++i) {
    if (progress) progress->step(u16(i), out.count);
    auto job = folder->read_envelope(ReadBy::Position, position_of(i, out.count, options.order));
    auto read = classify(job, out.skipped);
    if (!read) return read.error();
    if (*read == Read::Skip) continue;
    std::optional<std::string> owner_name;
    // Adds the row of one destination when it is shown; an error ends the listing.
    auto take = [&](Result<SendEvent> event) -> Status {
      auto got = classify(event, out.skipped);
      if (!got) return got.error();
      if (*got == Read::Skip || !shown_send_status(event->status, options.show_errors)) return {};
      if (!owner_name) {
        auto name = owners.name_of(job->owner);
        if (!name) return name.error();
        owner_name = std::move(*name);
      }
      out.entries.push_back(SendEntry{*job, std::move(*event), *owner_name});
      return {};
    };
    if (options.expand_all) {
      keys.clear();
      for (u32 d = 0; d < job->destinations; ++d) keys.push_back({job->job_id, u16(d)});
      Status taken;
      auto flowed = folder->read_send_events(keys, [&](size_t, Result<SendEvent> event) {
        taken = take(std::move(event));
        return bool(taken);
      });
      if (!taken) return taken.error();
      if (!flowed) return flowed.error();
      continue;
    }
    for (u32 d = 0; d < job->destinations; ++d) {
      const size_t rows = out.entries.size();
      if (auto taken = take(folder->read_send_event(job->job_id, u16(d))); !taken) return taken.error();
      // Collapsed envelopes show their first listed destination only.
      if (out.entries.size() > rows) break;
    }
  }
  return out;
}

Result<ReceiveListing> FolderService::list_receive(const ListOptions& options, ListProgress* progress) {
  auto folder = ReceiveFolder::open(link_, options.own_only ? viewer_.user_id : viewer_.receive_filter());
  if (!folder) return folder.error();
  ReceiveListing out;
  out.count = folder->count();
  if (progress) progress->opened(out.count);
  const std::vector<u16> keys = positions(out.count, options.order);
  auto events = read_listing<ReceiveEvent>(keys.size(), [&](const EntrySink<ReceiveEvent>& sink) {
    return folder->read_events(ReadBy::Position, keys, [&](size_t i, Result<ReceiveEvent> event) {
      if (progress) progress->step(u16(i), out.count);
      return sink(i, std::move(event));
    });
  });
  if (!events) return events.error();
  OwnerNames owners(link_);
  for (auto& event : *events) {
    auto read = classify(event, out.skipped);
    if (!read) return read.error();
    if (*read == Read::Skip || !viewer_.sees_receive_event(event->owner)) continue;
    if (!options.show_errors && event->status != kStatusDone) continue;
    auto name = owners.name_of(event->owner);
    if (!name) return name.error();
    out.entries.push_back(ReceiveEntry{std::move(*event), std::move(*name)});
  }
  return out;
}

Result<DestinationListing> FolderService::further_destinations(u16 job_id, u16 destinations, bool show_errors) {
  auto folder = SendFolder::open(link_, 0);
  if (!folder) return folder.error();
  DestinationListing out;
  std::vector<DestinationKey> keys;
  for (u32 d = 1; d < destinations; ++d) keys.push_back({job_id, u16(d)});
  auto events = read_listing<SendEvent>(keys.size(), [&](const EntrySink<SendEvent>& sink) {
    return folder->read_send_events(keys, sink);
  });
  if (!events) return events.error();
  for (auto& event : *events) {
    auto read = classify(event, out.skipped);
    if (!read) return read.error();
    if (*read == Read::Got && shown_send_status(event->status, show_errors)) out.events.push_back(std::move(*event));
  }
  return out;
}

}  // namespace brivon::events
