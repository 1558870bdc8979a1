// The send and receive folder lists without any GUI: the row record and its text, the rows of a
// refresh (what is read, filtered and in which order is the folder service's, brivon/events/
// folder_service.h), envelopes that expand into one row per destination and collapse again, the
// pending-row update, the selection kept across a refresh and the unread mark behind the new-fax
// notice. The windows show the rows and tell the core what the user selected; every change reaches
// them through a RowObserver. Nothing here shows a message: outcomes say what the screens show.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/base/bytes.h"
#include "brivon/client/commands.h"
#include "brivon/base/result.h"
#include "brivon/events/folder_service.h"
#include "brivon/events/folders.h"
#include "brivon/link/link.h"
#include "brivon/link/local_time.h"
#include "brivon/link/string_table.h"

namespace brivon::client {

// Client bits of a row's flags, above the job or receive-event flags of the low 16 bits.
enum RowFlag : u32 {
  kRowEnvelope = 0x10000,     // first destination of a job with several
  kRowDestination = 0x20000,  // a further destination shown under its envelope
  kRowExpanded = 0x40000,
};

// Bitmaps of the first column.
enum RowBitmap : u16 {
  kBitmapSendEvent = 54,        // a job with one destination
  kBitmapEnvelope = 56,         // collapsed
  kBitmapEnvelopeOpen = 58,     // expanded
  kBitmapDestination = 66,      // not the job's last destination
  kBitmapLastDestination = 68,  // the job's last destination
  kBitmapNotViewed = 54,
  kBitmapViewed = 60,
};

// Widths of the row's texts, terminator counted.
inline constexpr size_t kRowOwnerNameWidth = 16;
inline constexpr size_t kRowPartyWidth = 48;

// Strings the folders use.
inline constexpr int kStrFaxNotification = 648;
inline constexpr int kStrNewFaxes = 649;

struct FolderRow {
  u32 flags = 0;      // low 16 bits: the job flags (send) or receive-event flags (receive)
  u32 owner = 0;      // user id of the job's or event's owner (0 = nobody)
  u16 id = 0;         // job id or event id
  u16 destination = 0;   // destination index (send)
  u16 destinations = 0;  // the job's number of destinations (send)
  u16 status = 0;
  u16 bitmap = 0;
  u32 connect = 0;  // seconds
  u16 pages = 0;
  std::string owner_name;  // the owner's user name, or "None"
  std::string party;       // recipient (send) or sender (receive)
  link::LocalDate time;    // send: actual time when done, else scheduled; receive: time received

  u16 event_flags() const { return u16(flags & 0xFFFF); }
  bool envelope() const { return flags & kRowEnvelope; }
  bool expanded() const { return flags & kRowExpanded; }
  bool destination_row() const { return flags & kRowDestination; }
  bool operator==(const FolderRow&) const = default;
};

// The texts rows are made of, loaded once from the string table: month abbreviations (548), the
// first letters of "am" and "pm" (506, 507) and "None" (575).
struct RowTexts {
  std::vector<std::string> months;
  std::string am = "am";
  std::string pm = "pm";
  std::string none = "None";
  static RowTexts from(const link::StringTable& table);
};

// "~%d\t%d-%s\t%d:%02d%c\t%s\t%s\t%s\t%02d:%02d\t%d\t%s": bitmap, day, month, hour 0 to 12, minutes,
// a or p, owner, event type, status, connect minutes and seconds, pages, recipient.
std::string send_row_text(const FolderRow& row, const RowTexts& texts);
// "~%d\t%d-%s\t%d:%02d%c\t%s\t%s\t%02d:%02d\t%d\t%s": bitmap, date, time, owner, status, connect,
// pages, sender.
std::string receive_row_text(const FolderRow& row, const RowTexts& texts);

// The row of one send event. Destination 0 of a job with one destination is a plain row; of a job
// with several an envelope, collapsed or (expanded) open; any other destination a destination row.
FolderRow make_send_row(const events::Envelope& job, const events::SendEvent& event, std::string owner_name,
                        bool expanded);
FolderRow make_receive_row(const events::ReceiveEvent& event, std::string owner_name);

// Who looks at the folders (user id and rights): the owner filters and the owner rule.
using events::Viewer;

struct FolderOptions {
  bool show_errors = true;
  bool expand_all = false;
  bool reverse_log = false;
};

// Told of every change to a list, around it, so a view over the rows stays in step.
class RowObserver {
 public:
  virtual ~RowObserver() = default;
  virtual void before_reset() {}
  virtual void after_reset() {}
  virtual void before_insert(size_t /*at*/, size_t /*count*/) {}
  virtual void after_insert() {}
  virtual void before_remove(size_t /*at*/, size_t /*count*/) {}
  virtual void after_remove() {}
  virtual void row_changed(size_t /*index*/) {}
  virtual void selection_changed() {}
};

// The progress display and wait cursor of a refresh.
class RefreshUi {
 public:
  virtual ~RefreshUi() = default;
  virtual void begin_wait() {}
  virtual void end_wait() {}
  virtual void show_progress(int /*string_id*/) {}
  virtual void step_progress(int /*index*/, int /*count*/) {}
  virtual void end_progress() {}
};

// The rows of one folder list and its selected row.
class FolderRows {
 public:
  explicit FolderRows(Folder kind) : kind_(kind) {}

  Folder kind() const { return kind_; }
  const std::vector<FolderRow>& rows() const { return rows_; }
  size_t size() const { return rows_.size(); }
  const FolderRow& operator[](size_t i) const { return rows_[i]; }
  std::string text(size_t i, const RowTexts& texts) const;

  std::optional<size_t> selected() const { return selected_; }
  const FolderRow* selected_row() const { return selected_ ? &rows_[*selected_] : nullptr; }
  // From the view (the user moved the selection); nullopt or a row past the end selects nothing.
  void select(std::optional<size_t> index);

  void set_observer(RowObserver* observer) { observer_ = observer; }
  // Emptied at logoff.
  void clear();

 private:
  friend class Folders;
  // Replaces every row; the selection goes to the row of the same event as before, else the same
  // job's row, else the same position (the last row when the list is now shorter).
  void replace(std::vector<FolderRow> rows);
  void insert(size_t at, std::vector<FolderRow> rows);
  void remove(size_t at, size_t count);
  void changed(size_t index);

  Folder kind_;
  std::vector<FolderRow> rows_;
  std::optional<size_t> selected_;
  RowObserver* observer_ = nullptr;
};

struct RefreshOutcome {
  bool listed = false;     // the folder was read to its end and the list now shows it
  bool new_faxes = false;  // the unread mark rose during this refresh (receive folder)
  size_t skipped = 0;      // entries the server refused, left out
  // Why the list was not replaced (it is then as it was): the folder could not be opened, or the
  // connection broke off midway (events::fault_of tells which).
  std::optional<Error> error;
  bool broken() const { return error && events::fault_of(*error) == events::ListingFault::Broken; }
};

// The status-bar text of a refresh that broke off: "The send folder could not be read: the
// connection to the server broke off."
std::string broken_refresh_text(Folder kind);

// Both folder lists and what they share: the link, the viewer of the last refresh and the unread
// mark.
class Folders {
 public:
  // link must outlive this.
  Folders(link::Link& link, RowTexts texts);

  FolderRows& rows(Folder kind) { return kind == Folder::Receive ? receive_ : send_; }
  FolderRows& send() { return send_; }
  FolderRows& receive() { return receive_; }
  const RowTexts& texts() const { return texts_; }
  std::string text(Folder kind, size_t i) const;

  // RefreshFolder: re-reads the whole folder into its list. Entries the server refuses are left
  // out; a folder that cannot be opened, or a connection that breaks off midway, leaves the list as
  // it was.
  RefreshOutcome refresh(Folder kind, const Viewer& viewer, const FolderOptions& options, RefreshUi& ui);
  // Expands a collapsed envelope of the send list (re-reading its further destinations); collapses
  // an expanded one. False when the row is not such an envelope, or its destinations could not be
  // read (the folder refused, or the connection broke off); nothing happens then.
  bool expand(size_t row, const FolderOptions& options);
  bool collapse(size_t row);
  // UpdatePendingRow: the send list's selected row, when pending, is re-read; a status other than
  // pending is stored with its pages, connect time and time. True when the row changed.
  bool update_pending();
  // A receive row of the event takes the flags the event now has (after View), and the bitmap
  // they give; false when no row shows the event.
  bool set_receive_flags(u16 event_id, u16 flags);
  // Both lists emptied (logoff); the unread mark stays for the life of the program.
  void clear();

  u32 unread_mark() const { return unread_mark_; }

 private:
  std::vector<FolderRow> send_rows(const events::SendListing& listing, bool expanded) const;
  std::vector<FolderRow> receive_rows(const events::ReceiveListing& listing) const;
  // Raises the unread mark to the user's own unviewed events listed; true when it rose.
  bool note_unread(const events::ReceiveListing& listing, u32 user_id);
  const std::string& owner_or_none(const std::string& name) const { return name.empty() ? texts_.none : name; }

  link::Link& link_;
  RowTexts texts_;
  Viewer viewer_;  // of the last refresh
  FolderRows send_{Folder::Send};
  FolderRows receive_{Folder::Receive};
  u32 unread_mark_ = 0;
};

}  // namespace brivon::client
