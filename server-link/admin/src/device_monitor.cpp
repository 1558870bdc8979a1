/*
 * Turns the server's device status replies into list rows, detail fields and the target of an
 * abort. read_device_status does the decoding for all three: read_activity calls it for the
 * devices that list_devices reports on-line, ActivityDetail::update is handed a decoded status,
 * and abort_device reads a new one to find the job and destination. ActivityList and
 * ActivityDetail keep their state between refreshes and take no Link, so their callers do the
 * status reads.
 */
#include "brivon/admin/device_monitor.h"

#include <algorithm>
#include <cstdio>

#include "brivon/events/codes.h"
#include "brivon/records/events.h"
#include "wire.h"

namespace brivon::admin {

using namespace link;

std::string line_state_name(u16 state) {
  if (state >= kLineStateCount) return std::to_string(state);
  return std::string(events::tab_part(kLineStateNames, state));
}

Outcome<DeviceStatus> read_device_status(Link& link, u32 device_number) {
  using R = DeviceStatusRec;
  auto r = wire::fb_record(FB_GET_DEVICE_STATUS);
  // The request takes the device number plus one: device 0 is sent as 1. set_device_mode uses the
  // same rule.
  put(r, R::device, u16(device_number + 1));
  if (auto o = link.outcome(link.fax_request(r, FB_GET_DEVICE_STATUS), fb_name(FB_GET_DEVICE_STATUS)); !o)
    return o.error();
  DeviceStatus s;
  s.sender = get(r, R::sender);
  s.state = get(r, R::state);
  s.page = get(r, R::page);
  s.total_pages = get(r, R::total_pages);
  // file_title gets the raw bytes of the whole field, bounded by its width, and not a string
  // already cut out by wire::text.
  s.file = events::file_title(std::span<const u8>(r).subspan(R::file.at, R::file.width));
  s.number = wire::text(r, R::number);
  s.last_name = wire::text(r, R::last_name);
  s.first_name = wire::text(r, R::first_name);
  s.company = wire::text(r, R::company);
  s.job_id = get(r, R::job_id);
  s.destination = get(r, R::destination);
  s.connect_seconds = get(r, R::connect_seconds);
  return s;
}

// A default DeviceStatus is already Unavailable, with empty texts and zero counts, so it can stand
// in for the failed read.
DeviceStatus device_status_or_unavailable(Link& link, u32 device_number) {
  auto s = read_device_status(link, device_number);
  return s ? *s : DeviceStatus{};
}

// --- "Device Activity" ---

Outcome<std::vector<ActivityEntry>> read_activity(Link& link, bool active_only) {
  auto devices = list_devices(link);
  if (!devices) return devices.error();
  std::vector<ActivityEntry> rows;
  for (const DeviceEntry& d : *devices) {
    ActivityEntry e;
    e.device = d.number;
    e.name = d.name;
    e.online = d.online();
    e.further_line = d.further_line();
    if (e.online) {
      // One request per on-line device. A failed one costs that row its details and does not end
      // the listing.
      const DeviceStatus s = device_status_or_unavailable(link, d.number);
      e.state = s.state;
      if (e.active()) {
        e.number = s.number;
        e.page = s.page;
        e.total_pages = s.total_pages;
      }
    }
    if (!active_only || e.active()) rows.push_back(std::move(e));
  }
  return rows;
}

std::string activity_text(const ActivityEntry& e) {
  std::string t = e.name + '\t' + line_state_name(e.state);
  if (e.active() && !e.number.empty()) t += '\t' + e.number;
  return t;
}

void ActivityList::refill(std::vector<ActivityEntry> rows) {
  rows_ = std::move(rows);
  // chosen_row searches rows_, so the new rows must be in place before this test.
  if (!chosen_row()) chosen_.reset();
}

void ActivityList::show_active_changed(bool checked) {
  if (checked) chosen_.reset();
}

void ActivityList::choose_row(std::optional<size_t> row) {
  // The device number is stored, not the row. A row past the end clears the choice just as no row
  // does.
  if (row && *row < rows_.size()) chosen_ = rows_[*row].device;
  else chosen_.reset();
}

std::optional<size_t> ActivityList::chosen_row() const {
  if (!chosen_) return std::nullopt;
  const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const ActivityEntry& e) { return e.device == *chosen_; });
  if (it == rows_.end()) return std::nullopt;
  return size_t(it - rows_.begin());
}

// --- "Activity Detail" ---

std::string page_text(u16 state, u16 page, u16 total_pages) {
  // Page 2 of 5 gives "2 of 5" while sending and "2" while receiving.
  if (state == kLineDialing || state == kLineSending) return std::to_string(page) + " of " + std::to_string(total_pages);
  return is_active_line_state(state) ? std::to_string(page) : std::string();
}

std::string connect_time_text(u32 seconds) {
  char t[24];
  // Minutes do not roll over into hours: 75 seconds give "01:15" and 3725 give "62:05".
  std::snprintf(t, sizeof t, "%02u:%02u", seconds / 60, seconds % 60);
  return t;
}

void ActivityDetail::update(const DeviceStatus& s) {
  if (!s.active()) {
    // Entering an inactive state empties the fields once; staying in one changes nothing.
    if (shown_inactive_ && shown_any_) return;
    // Resetting all fields also turns abort_enabled off. The remembered sender is kept, so the
    // same sender's next fax needs no new account read.
    fields_ = ActivityFields{};
    fields_.action = line_state_name(s.state);
    shown_inactive_ = shown_any_ = true;
    return;
  }
  shown_inactive_ = false;
  shown_any_ = true;
  fields_.abort_enabled = may_cancel_;
  fields_.action = line_state_name(s.state);
  if (s.state == kLineDialing || s.state == kLineSending) {
    // sender_id_ starts empty and so differs from any id, 0 included, which makes the first fax
    // read its sender.
    if (sender_id_ != s.sender) {
      sender_id_ = s.sender;
      sender_text_.clear();
      if (read_user_) {
        if (auto u = read_user_(s.sender))
          sender_text_ = u->full_name.empty() ? u->user_name : u->user_name + " (" + u->full_name + ")";
      }
    }
    fields_.sender = sender_text_;
    fields_.dial_number = s.number;
    fields_.recipient = s.first_name.empty() ? s.company : s.first_name + " " + s.last_name;
  } else {
    fields_.recipient.clear();
    fields_.dial_number.clear();
    // In the other active states the number is the remote station's id, so it is shown as the
    // sender.
    fields_.sender = s.number;
  }
  fields_.page = page_text(s.state, s.page, s.total_pages);
  fields_.connect_time = connect_time_text(s.connect_seconds);
  fields_.current_file = s.file;
}

// --- Abort ---

Outcome<AbortOutcome> abort_device(Link& link, u32 device_number, const std::function<bool()>& confirm) {
  auto s = read_device_status(link, device_number);
  if (!s || !s->active()) return AbortOutcome::NotActive;
  // The question comes before the folder is opened, so declining leaves nothing to close.
  if (confirm && !confirm()) return AbortOutcome::Declined;

  auto folder = wire::fb_record(FB_OPEN_SEND_FOLDER);
  put(folder, events::FolderRec::owner_filter, 0u);
  if (auto o = link.outcome(link.fax_request(folder, FB_OPEN_SEND_FOLDER), fb_name(FB_OPEN_SEND_FOLDER)); !o)
    return o.error();
  const u16 handle = get(folder, events::FolderRec::handle);

  auto cancel = wire::fb_record(FB_CANCEL_SEND_EVENT);
  put(cancel, events::CancelRec::handle, handle);
  put(cancel, events::CancelRec::job_id, s->job_id);
  put(cancel, events::CancelRec::scope, events::kCancelOneDestination);
  put(cancel, events::CancelRec::destination, s->destination);
  // The status is held back until the folder is closed, so a refused cancel does not leave the
  // handle open. The result of the close is not looked at.
  const u32 status = link.fax_request(cancel, FB_CANCEL_SEND_EVENT);

  auto close = wire::fb_record(FB_CLOSE_SEND_FOLDER);
  put(close, events::FolderRec::handle, handle);
  link.fax_request(close, FB_CLOSE_SEND_FOLDER);

  if (auto o = link.outcome(status, fb_name(FB_CANCEL_SEND_EVENT)); !o) return o.error();
  return AbortOutcome::Canceled;
}

}  // namespace brivon::admin
