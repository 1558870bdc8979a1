// What the commands on a selected folder row do, below any screen: the details of a send and of a
// receive event, cancel, delete, Delete Folders, route, and the reads forward and re-schedule
// start from. Every operation reads the event afresh from the server before it acts, so a row
// that another workstation changed or deleted is noticed; each returns a typed outcome and shows
// nothing. The desktop client turns the outcomes into its messages, the command-line client into
// its exit codes.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/result.h"
#include "brivon/events/folder_service.h"
#include "brivon/events/folders.h"
#include "brivon/link/link.h"

namespace brivon::events {

// --- Outcomes ---

enum class EventFault {
  NotOpened,    // the folder could not be opened (the screens stop without a message)
  Gone,         // the event could not be read: deleted by another workstation, or not visible (630)
  Broken,       // the connection broke off
  Refused,      // the server refused the change itself
  NotReceived,  // forward or route of a fax received with errors (661, 662)
  NoSuchUser,   // the account to route to could not be read
};

struct EventError {
  EventFault fault = EventFault::Refused;
  u32 status = 0;  // the refused request's reply status; 0 when the client found the fault itself
  const char* what = "events: operation failed";
  std::string text() const;
};

template <typename T>
using EventResult = Result<T, EventError>;

// The fault of a failed request at each step of an operation: a broken connection is always Broken.
EventError open_fault(const Error& e);
EventError read_fault(const Error& e);
EventError change_fault(const Error& e);

// --- Confirmation setting ("Confirmation", bit 0 before a cancel, bit 1 before a delete) ---

inline constexpr u32 kConfirmCancel = 0x1;
inline constexpr u32 kConfirmDelete = 0x2;
constexpr bool asks_before_cancel(u32 confirmation) { return (confirmation & kConfirmCancel) != 0; }
constexpr bool asks_before_delete(u32 confirmation) { return (confirmation & kConfirmDelete) != 0; }

// A question to put before acting; empty: act without asking. True goes on.
using Confirm = std::function<bool()>;

// --- Accounts ---

struct Account {
  u32 user_id = 0;
  std::string user;
  std::string full_name;
};

// "%s (%s)": the user name, and the full name in brackets when there is one.
std::string account_text(const Account& a);

// SYS_GET_USER of one account.
Result<Account> read_account(link::Link& link, u32 user_id);
// Every account by SYS_ENUM_USERS (the list ends at the first refused reply), sorted by user name
// with case ignored. Fails only when the connection breaks off.
Result<std::vector<Account>> list_accounts(link::Link& link);
// The account of a user name (case ignored), from a list.
const Account* find_account(std::span<const Account> accounts, std::string_view user);

// --- Texts of the detail dialogs ---

// "%d-%s-%02d %d:%02d%c": day, month abbreviation, full year, hour 0 to 12, minutes, "a" or "p"
// ("p" from hour 12); empty for 0.
std::string detail_time_text(u32 seconds);
// "%02d:%02d", minutes and seconds.
std::string detail_connect_text(u32 seconds);

// --- Details ---

struct SendEventDetails {
  Envelope job;
  SendEvent event;
  Account owner;                // names empty when the server did not give them
  std::vector<SendFile> files;  // the ones that could be read, in index order
};
// FB_READ_ENVELOPE and FB_READ_SEND_EVENT of a row, the owner's names and the job's files.
EventResult<SendEventDetails> read_send_event_details(link::Link& link, u16 job_id, u16 destination);

struct ReceiveEventDetails {
  ReceiveEvent event;
  Account owner;                          // user id 0: nobody
  std::optional<std::string> device_csi;  // set when the device could be read
};
// FB_READ_RECEIVE_EVENT of a row, its owner's names and the station id of its device.
EventResult<ReceiveEventDetails> read_receive_event_details(link::Link& link, u16 event_id);
// "Device:": "%d (%s)" with the device number and its station id ("None" when empty), or the
// event's device field as it is when the device could not be read.
std::string device_text(const ReceiveEventDetails& d);

// FB_READ_SEND_FILE of one file of a job, read afresh (the server may have converted it since).
EventResult<SendFile> read_send_job_file(link::Link& link, u16 job_id, u16 file);

// The extension that chooses the viewer of a job's file: ".tif" for TIFF, ".dcx" for DCX, the
// screen name's own, or ".txt" for a text file without one; none for printer output the server
// has not converted yet (663).
std::optional<std::string> view_extension(const SendFile& file);

// --- Cancel and delete ---

enum class ActOutcome { Done, Declined, NotPending };

// Re-reads the send event; only while it is pending asks confirm and sends the cancel. An event
// that is no longer pending is left alone (NotPending), without a question.
EventResult<ActOutcome> cancel_event(link::Link& link, u16 job_id, u16 destination, const Confirm& confirm = {});
// Re-reads the job (Gone when it is not there any more), asks confirm, deletes it with all its
// destinations and files.
EventResult<ActOutcome> delete_job(link::Link& link, u16 job_id, const Confirm& confirm = {});
// Re-reads the receive event, asks confirm, deletes it.
EventResult<ActOutcome> delete_receive_event(link::Link& link, u16 event_id, const Confirm& confirm = {});

// --- Delete Folders ---

struct DeleteRules {
  bool send_folder = true;
  bool receive_folder = false;
  bool all_events = false;  // every event of the ticked folders; the rules below do not count
  bool failed = false;      // status 2 or more
  bool successful = false;  // status 1
  bool read_faxes = false;  // receive events marked viewed
  std::optional<int> older_than_days;  // 1 to 120
};
inline constexpr int kMinDeleteDays = 1;
inline constexpr int kMaxDeleteDays = 120;
inline constexpr int kDefaultDeleteDays = 30;

enum class RulesProblem { NoFolder, NoRule, BadDays };
// Why the rules cannot be carried out (NoRule is message 624), or none.
std::optional<RulesProblem> rules_problem(const DeleteRules& rules);
// The cut-off of "Events Older Than": now less the days; 0 without that rule.
u32 delete_cutoff(const DeleteRules& rules, u32 now);

// The choices, as pure functions: a job goes when any of its destinations (those that could be
// read) matches a rule; a receive event when it matches one. Older means strictly before the cut-off.
bool job_chosen(const DeleteRules& rules, std::span<const SendEvent> destinations, u32 cutoff);
bool receive_event_chosen(const DeleteRules& rules, const ReceiveEvent& event, u32 cutoff);

struct FolderSweep {
  u16 count = 0;            // entries in the folder as opened
  std::vector<u16> chosen;  // ids deleted
  size_t skipped = 0;       // reads the server refused (those entries stay)
};
struct DeleteFoldersReport {
  std::optional<FolderSweep> send;
  std::optional<FolderSweep> receive;
};
// Reads every job (and its destinations) or receive event of each ticked folder, opened with
// filter 0, and deletes the chosen ones with one message per folder (none when nothing was
// chosen). A folder that cannot be read or whose delete is refused ends the sweep with its fault;
// what an earlier folder deleted stays deleted.
EventResult<DeleteFoldersReport> delete_folders(link::Link& link, const DeleteRules& rules, u32 now,
                                                ListProgress* send_progress = nullptr,
                                                ListProgress* receive_progress = nullptr);

// --- Route, and the read forward starts from ---

// Re-reads a receive event that is to be routed or forwarded: NotReceived unless it was received
// without errors (status 1).
EventResult<ReceiveEvent> read_received_fax(link::Link& link, u16 event_id);

struct RouteOutcome {
  bool declined = false;
  Account target;
  ReceiveEvent event;  // as the server now holds it (the new owner and the routed flags)
};
// Re-reads the event (NotReceived unless status 1), looks the target up in the account list
// (NoSuchUser when it is not there), asks confirm with it, and stores the target as owner with the
// routed flags. A refused change is
// Refused: the caller must not show the new owner then.
EventResult<RouteOutcome> route_fax(link::Link& link, u16 event_id, u32 target_user,
                                    const std::function<bool(const Account&)>& confirm = {});

}  // namespace brivon::events
