// The live view of the fax lines, apart from any window: what every device is doing ("Device
// Activity"), what one device is doing in detail ("Activity Detail") and the abort of the fax a
// device is sending. The desktop client's windows and `brivon devices --watch` both go through here.
//
// Rules kept everywhere:
// - A device is named by its number, never by a row: a list refilled under the user keeps the
//   chosen device, and an abort acts on what that device is doing when the abort is asked for.
// - An abort needs "Cancel Pending Faxes"; the server checks it again, and its refusal is an error,
//   never "done".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/admin/admin.h"
#include "brivon/records/monitor.h"

namespace brivon::admin {

// The state's name ("Idle" ... "Receiving Poll"); a state the table does not know is named by its
// number.
std::string line_state_name(u16 state);

struct DeviceStatus {  // one FB_GET_DEVICE_STATUS reply
  u32 sender = 0;      // user id of the account whose fax is sent
  u16 state = link::kLineUnavailable;
  u16 page = 0;
  u16 total_pages = 0;
  std::string file;    // the file's title when it has one, else its name
  std::string number;  // dialled number, or the remote station id
  std::string last_name, first_name, company;
  u16 job_id = 0;
  u16 destination = 0;
  u32 connect_seconds = 0;
  bool active() const { return link::is_active_line_state(state); }
};
Outcome<DeviceStatus> read_device_status(Link& link, u32 device_number);
// What the monitor shows: a failed read counts as Unavailable.
DeviceStatus device_status_or_unavailable(Link& link, u32 device_number);

// --- "Device Activity" ---

struct ActivityEntry {
  u32 device = 0;
  std::string name;
  bool online = false;
  bool further_line = false;  // drawn indented under its board
  u16 state = link::kLineUnavailable;
  std::string number;  // in an active state: the number dialled or the remote id; else empty
  u16 page = 0, total_pages = 0;
  bool active() const { return link::is_active_line_state(state); }
};
// SYS_ENUM_DEVICES, then the status of every on-line device; off-line devices are Unavailable.
// active_only keeps the devices in an active state. A failed listing is an error.
Outcome<std::vector<ActivityEntry>> read_activity(Link& link, bool active_only);
// The entry's text after its icon: name, state and, when active, the number ("\t" between them).
std::string activity_text(const ActivityEntry& e);

// The list window's state: the rows, the chosen device and whether "&Details..." and "&Abort..."
// are enabled.
class ActivityList {
 public:
  explicit ActivityList(bool may_cancel) : may_cancel_(may_cancel) {}

  // New rows; the chosen device stays chosen when it is still listed (at its new row), otherwise
  // nothing is chosen and both buttons are disabled.
  void refill(std::vector<ActivityEntry> rows);
  // "Show Active Devices Only" became checked: the buttons are disabled until an entry is chosen
  // again. Unchecking only adds entries, so the choice stays.
  void show_active_changed(bool checked);
  void choose_row(std::optional<size_t> row);

  const std::vector<ActivityEntry>& rows() const { return rows_; }
  std::optional<size_t> chosen_row() const;
  std::optional<u32> chosen_device() const { return chosen_; }
  bool details_enabled() const { return chosen_.has_value(); }
  bool abort_enabled() const { return chosen_.has_value() && may_cancel_; }

 private:
  bool may_cancel_;
  std::vector<ActivityEntry> rows_;
  std::optional<u32> chosen_;
};

// --- "Activity Detail" ---

struct ActivityFields {
  std::string action, sender, recipient, dial_number, page, connect_time, current_file;
  bool abort_enabled = false;
  bool operator==(const ActivityFields&) const = default;
};

// The detail window's fields, updated from each status read. The sending account's names are read
// (through read_user) only when the sender differs from the one shown before.
class ActivityDetail {
 public:
  using UserReader = std::function<Outcome<UserProfile>(u32 user_id)>;
  ActivityDetail(bool may_cancel, UserReader read_user) : may_cancel_(may_cancel), read_user_(std::move(read_user)) {}

  void update(const DeviceStatus& s);
  const ActivityFields& fields() const { return fields_; }

 private:
  bool may_cancel_;
  UserReader read_user_;
  ActivityFields fields_;
  bool shown_inactive_ = false;
  bool shown_any_ = false;
  std::optional<u32> sender_id_;
  std::string sender_text_;
};

// "Page:": "%d of %d" while dialling or sending, the current page in the other active states,
// empty in an inactive one.
std::string page_text(u16 state, u16 page, u16 total_pages);
// "%02d:%02d", minutes and seconds.
std::string connect_time_text(u32 seconds);

// --- Abort ---

enum class AbortOutcome { Canceled, NotActive, Declined };
// Reads the device's status; stops (NotActive) when the device is not active or the read fails.
// Then asks confirm (when given) and cancels the status's destination: FB_OPEN_SEND_FOLDER,
// FB_CANCEL_SEND_EVENT, FB_CLOSE_SEND_FOLDER. A refused open or cancel is the error.
Outcome<AbortOutcome> abort_device(Link& link, u32 device_number, const std::function<bool()>& confirm = {});

}  // namespace brivon::admin
