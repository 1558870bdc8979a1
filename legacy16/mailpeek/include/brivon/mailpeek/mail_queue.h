// The mail queue command's reader of the send folder: the user's At Work jobs as list rows, and
// what each button sends. No widgets: the queue window shows the rows and asks the questions.
// Every action reopens the folder and reads again what it acts on.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/link/link.h"

namespace brivon::events {
class SendFolder;
}

namespace brivon::mailpeek {

// The command's strings.
inline constexpr const char* kStrWarning = "Warning";                                          // 501
inline constexpr const char* kStrError = "Error";                                              // 502
inline constexpr const char* kStrHeading = "Date\tTime\tStatus\tRecipient\tSubject";          // 508
inline constexpr const char* kStrNoServer =
    "The fax server selected (or one of its components) could not be located.";                  // 523
inline constexpr const char* kStrAskCancel = "Do you wish to cancel the selected fax event?";   // 546
inline constexpr const char* kStrAskDelete = "Do you wish to delete the highlighted event?";    // 571
inline constexpr const char* kStrDeleteCaption = "Delete Event";                                // 572
inline constexpr const char* kStrNoDestinationDelete = "Destinations cannot be deleted from an envelope.";  // 920
inline constexpr const char* kStrTitle = "Brivon Fax Messaging Gateway on";                    // 925
inline constexpr const char* kStrCaption = "Brivon Microsoft At Work Server";                  // 926
inline constexpr const char* kStrOffline = "Brivon Fax Transport is offline.";                 // 927
inline constexpr const char* kStrNotAuthenticated = "The current user could not be authenticated by Brivon.";  // 928
inline constexpr const char* kStrMethods = "Immediate\tNo later than\tScheduled time";         // 929

// Short status texts of codes 0 to 11 (strings 510 to 521); a code above 11 shows as 11.
std::string_view status_text(u16 status);

// Fixed display options: "Show Errors" on, envelopes collapsed, confirmations on.
inline constexpr u8 kDisplayOptions = 0x67;
inline constexpr u8 kShowErrors = 0x01;

// Row bitmaps and flags.
inline constexpr int kBitmapSingle = 52;
inline constexpr int kBitmapCollapsed = 54;
inline constexpr int kBitmapExpanded = 56;
inline constexpr int kBitmapDestination = 64;
inline constexpr int kBitmapLastDestination = 66;
inline constexpr u8 kRowEnvelope = 1;
inline constexpr u8 kRowDestination = 2;
inline constexpr u8 kRowExpanded = 4;

struct QueueRow {
  int bitmap = kBitmapSingle;
  u8 flags = 0;
  u16 position = 0;  // of the job in the folder when listed
  u16 job_id = 0;
  u16 destination = 0;
  u16 destinations = 0;
  u16 status = 0;
  u32 time = 0;  // the destination's scheduled time, local epoch seconds
  std::string recipient, subject;
};

// "~%d\t%02d-%s\t%02d:%02d%c\t%s\t%s\t%s": bitmap, day and month, 12-hour time, status, recipient,
// subject.
std::string line_text(const QueueRow& row);

class MailQueue {
 public:
  // Over a connected link whose user id is set.
  explicit MailQueue(link::Link& link, u8 options = kDisplayOptions) : link_(link), options_(options) {}

  // Lists the folder anew; false (rows unchanged) when the folder cannot be opened.
  bool list();
  const std::vector<QueueRow>& rows() const { return rows_; }

  // A collapsed several-destination row gets its other destinations below it; false otherwise.
  bool expand(size_t row);
  bool collapse(size_t row);

  // Whether the row's destination is still pending on the server (read again now).
  bool cancellable(size_t row);
  // Cancels the row's destination; on success the row shows "Canceled".
  bool cancel(size_t row);
  // Destination lines inside an envelope cannot be deleted.
  bool deletable(size_t row) const { return row < rows_.size() && !(rows_[row].flags & kRowDestination); }
  // Deletes the row's job; on success the row (with an expanded envelope's lines) goes.
  bool remove(size_t row);
  // New time for every destination of the row's job (0: at once).
  bool reschedule(size_t row, u32 time);

 private:
  std::optional<QueueRow> read_destination(events::SendFolder& folder, const QueueRow& job, u16 destination);
  // The row past an envelope's destination lines.
  size_t envelope_end(size_t row) const;
  bool shown(u16 status) const { return (options_ & kShowErrors) || status < 2; }

  link::Link& link_;
  u8 options_;
  std::vector<QueueRow> rows_;
};

}  // namespace brivon::mailpeek

namespace brivon::mailpeek {

// Why the command could not start.
enum class StartFailure {
  Unreachable,       // a pipe could not be opened (string 523)
  NoSession,         // FB_OPEN_SESSION failed: stop without a message
  NotAuthenticated,  // SYS_FIND_USER refused the workstation's user (string 928)
};

// Opens both channels of the server ("." for an empty name), the faxbios session, and names the
// workstation's user with SYS_FIND_USER. A user name that does not fit the 16-byte field is refused
// rather than cut (a cut name could be someone else's).
Result<std::unique_ptr<link::Link>, StartFailure> open_queue_link(platform::Transport& transport, std::string_view server,
                                                                 std::string_view user);

}  // namespace brivon::mailpeek
