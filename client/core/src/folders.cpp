/*
 * Keeps the rows of the send and receive folders and turns them into tabbed display text.
 * Folders::refresh reads a listing from the server, builds rows with make_send_row or
 * make_receive_row and hands them to FolderRows::replace, which carries the selection over.
 * Expanding, collapsing and flag or status updates then alter single rows without a new listing.
 * FolderRows reports its changes to an observer, before and after each change in the number of
 * rows, so a view can stay in step; code that edits rows_ directly must call changed() itself.
 */
#include "brivon/client/folders.h"

#include <algorithm>
#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/client/texts.h"
#include "brivon/directory/person.h"
#include "brivon/events/codes.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"

namespace brivon::client {

namespace {

// The row's texts are cut to their fields' widths.
std::string bounded(std::string_view text, size_t width) { return utf8_prefix(text, width - 1); }

// Months count from 1, so month 3 reads t.months[2]. A month outside the list gives an empty name,
// not a bad index. The view points into t.
std::string_view month_name(const RowTexts& t, int month) {
  return month >= 1 && size_t(month) <= t.months.size() ? std::string_view(t.months[size_t(month - 1)]) : "";
}

// Hour 0 to 12 (13 to 23 less 12) and the first letter of "am" or "pm" ("pm" from hour 12).
int row_hour(int hour24) { return hour24 > 12 ? hour24 - 12 : hour24; }
char am_pm_letter(const RowTexts& t, int hour24) {
  const std::string& s = hour24 >= 12 ? t.pm : t.am;
  // A space stands in for an empty text, because its first character would be a null that %c
  // writes into the row.
  return s.empty() ? ' ' : s[0];
}

// A finished event shows when it finished, any other when it is due. The time therefore depends on
// the status and has to be worked out again when the status changes.
link::LocalDate send_time(const events::SendEvent& e) {
  return link::from_local_epoch(e.status == events::kStatusDone ? e.finished : e.scheduled);
}

// Runs snprintf twice, first to measure and then to write; the extra byte in the second call is
// the string's own terminator. A failed measurement gives an empty string. The arguments go
// through C varargs, so callers pass c_str() and plain numbers, never a std::string.
std::string format(const char* pattern, auto... args) {
  const int n = std::snprintf(nullptr, 0, pattern, args...);
  std::string out(size_t(std::max(n, 0)), '\0');
  std::snprintf(out.data(), out.size() + 1, pattern, args...);
  return out;
}

// Remembers the selected row across a replacement: the event's identity first, its old position as
// the fallback.
struct SelectionKey {
  u16 id;
  u16 destination;
  size_t position;
};

}  // namespace

// ---- row texts

RowTexts RowTexts::from(const link::StringTable& table) {
  RowTexts t;
  t.months = table.list(link::kStrMonths);
  // An empty table entry leaves the default of RowTexts in place, here and for the two texts
  // below.
  if (auto am = table.text(link::kStrAm); !am.empty()) t.am = am;
  if (auto pm = table.text(link::kStrPm); !pm.empty()) t.pm = pm;
  if (auto none = table.text(kStrNone); !none.empty()) t.none = none;
  return t;
}

// Nine tab-separated parts, the bitmap first; their order has to match the column stops of the
// send folder. The connect time is split into minutes and seconds, so 125 seconds reads 02:05.
// Month, type and status are copied into strings first because %s needs a terminated text.
std::string send_row_text(const FolderRow& r, const RowTexts& t) {
  const std::string month(month_name(t, r.time.month));
  const std::string type(events::event_type_name(r.event_flags()));
  const std::string status(events::status_text(r.status).short_text);
  return format("~%d\t%d-%s\t%d:%02d%c\t%s\t%s\t%s\t%02d:%02d\t%d\t%s", int(r.bitmap), r.time.day, month.c_str(),
                row_hour(r.time.hour), r.time.minute, am_pm_letter(t, r.time.hour), r.owner_name.c_str(),
                type.c_str(), status.c_str(), int(r.connect / 60), int(r.connect % 60), int(r.pages),
                r.party.c_str());
}

// Like the send row but without the event type, which makes eight parts.
std::string receive_row_text(const FolderRow& r, const RowTexts& t) {
  const std::string month(month_name(t, r.time.month));
  const std::string status(events::status_text(r.status).short_text);
  return format("~%d\t%d-%s\t%d:%02d%c\t%s\t%s\t%02d:%02d\t%d\t%s", int(r.bitmap), r.time.day, month.c_str(),
                row_hour(r.time.hour), r.time.minute, am_pm_letter(t, r.time.hour), r.owner_name.c_str(),
                status.c_str(), int(r.connect / 60), int(r.connect % 60), int(r.pages), r.party.c_str());
}

// ---- rows of events

FolderRow make_send_row(const events::Envelope& job, const events::SendEvent& e, std::string owner_name,
                        bool expanded) {
  FolderRow r;
  r.flags = job.flags;
  // The destination number and the job's size decide the kind of row. A job with one destination
  // gives a plain event row. In a job of three, destination 0 becomes the envelope row, 1 an
  // ordinary destination row and 2 the last one, since 2 + 1 equals 3.
  if (e.destination == 0 && job.destinations <= 1) {
    r.bitmap = kBitmapSendEvent;
  } else if (e.destination == 0) {
    r.flags |= kRowEnvelope | (expanded ? u32(kRowExpanded) : 0u);
    r.bitmap = expanded ? kBitmapEnvelopeOpen : kBitmapEnvelope;
  } else {
    r.flags |= kRowDestination;
    r.bitmap = e.destination + 1 == job.destinations ? kBitmapLastDestination : kBitmapDestination;
  }
  r.owner = job.owner;
  r.id = job.job_id;
  r.destination = e.destination;
  r.destinations = job.destinations;
  r.status = e.status;
  r.connect = e.connect_seconds;
  r.pages = e.pages;
  r.owner_name = bounded(owner_name, kRowOwnerNameWidth);
  r.party = bounded(directory::person_display_name(e.person, directory::NameOrder::FirstLast), kRowPartyWidth);
  r.time = send_time(e);
  return r;
}

// The picture depends on the viewed flag alone; make_receive_row and set_receive_flags share this
// so that flags and picture agree.
u16 receive_bitmap(u16 flags) { return (flags & events::kReceiveViewed) ? kBitmapViewed : kBitmapNotViewed; }

FolderRow make_receive_row(const events::ReceiveEvent& e, std::string owner_name) {
  FolderRow r;
  r.flags = e.flags;
  r.owner = e.owner;
  r.id = e.event_id;
  r.status = e.status;
  r.bitmap = receive_bitmap(e.flags);
  r.connect = e.connect_seconds;
  r.pages = e.pages;
  r.owner_name = bounded(owner_name, kRowOwnerNameWidth);
  r.party = bounded(e.sender, kRowPartyWidth);
  r.time = link::from_local_epoch(e.received);
  return r;
}

std::string broken_refresh_text(Folder kind) {
  return std::string(kind == Folder::Receive ? "The receive folder" : "The send folder") +
         " could not be read: the connection to the server broke off.";
}

// ---- one list

std::string FolderRows::text(size_t i, const RowTexts& texts) const {
  return kind_ == Folder::Receive ? receive_row_text(rows_[i], texts) : send_row_text(rows_[i], texts);
}

void FolderRows::select(std::optional<size_t> index) {
  // An index past the end counts as no selection, so selected_ stays usable as an index into
  // rows_.
  if (index && *index >= rows_.size()) index.reset();
  // Selecting the same row again is not reported to the observer.
  if (index == selected_) return;
  selected_ = index;
  if (observer_) observer_->selection_changed();
}

void FolderRows::clear() {
  if (observer_) observer_->before_reset();
  rows_.clear();
  selected_.reset();
  if (observer_) observer_->after_reset();
  // Sent even if nothing was selected before, and only once the list is in its final state.
  if (observer_) observer_->selection_changed();
}

// Finds the old selection again in the new rows: first the same event, then for a send row the
// job's first row, and last the old position cut to the new length. With position 4 and three new
// rows, row 2 is selected. An empty list has no selection.
void FolderRows::replace(std::vector<FolderRow> rows) {
  std::optional<SelectionKey> key;
  // Taken before rows_ is overwritten, as the old row is gone afterwards.
  if (selected_) key = SelectionKey{rows_[*selected_].id, rows_[*selected_].destination, *selected_};
  if (observer_) observer_->before_reset();
  rows_ = std::move(rows);
  selected_.reset();
  if (key && !rows_.empty()) {
    const bool send = kind_ == Folder::Send;
    auto same_event = std::find_if(rows_.begin(), rows_.end(), [&](const FolderRow& r) {
      // Receive rows are matched by id alone; send rows of one job share an id and need the
      // destination as well.
      return r.id == key->id && (!send || r.destination == key->destination);
    });
    // A destination row that is no longer shown (its envelope collapsed): the job's own row.
    if (same_event == rows_.end() && send)
      same_event = std::find_if(rows_.begin(), rows_.end(), [&](const FolderRow& r) { return r.id == key->id; });
    selected_ = same_event != rows_.end() ? size_t(same_event - rows_.begin()) : std::min(key->position, rows_.size() - 1);
  }
  if (observer_) observer_->after_reset();
  if (observer_) observer_->selection_changed();
}

// The position must not exceed the current size. The observer hears the position and count before
// the rows go in.
void FolderRows::insert(size_t at, std::vector<FolderRow> rows) {
  if (rows.empty()) return;
  const size_t n = rows.size();
  if (observer_) observer_->before_insert(at, n);
  rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  // A selection at or below the insertion point moves down with its row: with row 5 selected, two
  // rows inserted at 3 make it row 7.
  const bool moved = selected_ && *selected_ >= at;
  if (moved) *selected_ += n;
  if (observer_) observer_->after_insert();
  if (moved && observer_) observer_->selection_changed();
}

// The range must lie within the list. Removing three rows at 2 turns a selected row 6 into row 3,
// while a selected row 3, being removed itself, passes the selection to row 1.
void FolderRows::remove(size_t at, size_t count) {
  if (count == 0) return;
  if (observer_) observer_->before_remove(at, count);
  rows_.erase(rows_.begin() + std::ptrdiff_t(at), rows_.begin() + std::ptrdiff_t(at + count));
  bool moved = false;
  if (selected_ && *selected_ >= at + count) {
    *selected_ -= count;
    moved = true;
  } else if (selected_ && *selected_ >= at) {
    // A removed destination row was selected: its envelope, just above, takes the selection.
    selected_ = at > 0 ? std::optional<size_t>(at - 1) : std::nullopt;
    moved = true;
  }
  if (observer_) observer_->after_remove();
  if (moved && observer_) observer_->selection_changed();
}

void FolderRows::changed(size_t index) {
  if (observer_) observer_->row_changed(index);
}

// ---- both folders

Folders::Folders(link::Link& link, RowTexts texts) : link_(link), texts_(std::move(texts)) {}

std::string Folders::text(Folder kind, size_t i) const {
  return (kind == Folder::Receive ? receive_ : send_).text(i, texts_);
}

void Folders::clear() {
  send_.clear();
  receive_.clear();
}

std::vector<FolderRow> Folders::send_rows(const events::SendListing& listing, bool expanded) const {
  std::vector<FolderRow> rows;
  rows.reserve(listing.entries.size());
  for (const events::SendEntry& e : listing.entries)
    rows.push_back(make_send_row(e.job, e.event, owner_or_none(e.owner_name), expanded));
  return rows;
}

std::vector<FolderRow> Folders::receive_rows(const events::ReceiveListing& listing) const {
  std::vector<FolderRow> rows;
  rows.reserve(listing.entries.size());
  for (const events::ReceiveEntry& e : listing.entries) rows.push_back(make_receive_row(e.event, owner_or_none(e.owner_name)));
  return rows;
}

// Returns true only when the user's unviewed faxes outnumber the highest number already reported.
// With a mark of 3, three unviewed faxes give false; five give true and raise the mark to 5.
bool Folders::note_unread(const events::ReceiveListing& listing, u32 user_id) {
  // A list shorter than the mark can no longer contain that many faxes, so counting starts afresh.
  if (listing.count < unread_mark_) unread_mark_ = 0;
  const auto unread = u32(std::count_if(listing.entries.begin(), listing.entries.end(), [&](const events::ReceiveEntry& e) {
    return e.event.owner == user_id && !(e.event.flags & events::kReceiveViewed);
  }));
  if (unread <= unread_mark_) return false;
  unread_mark_ = unread;
  return true;
}

namespace {

// The refresh's progress display, shown once the folder is open.
class RefreshProgress : public events::ListProgress {
 public:
  RefreshProgress(RefreshUi& ui, int text) : ui_(ui), text_(text) {}
  void opened(u16) override {
    ui_.show_progress(text_);
    // Tells refresh that a display was opened and has to be closed; if the folder never opens,
    // neither happens.
    shown = true;
  }
  void step(u16 index, u16 count) override { ui_.step_progress(index, count); }
  bool shown = false;

 private:
  RefreshUi& ui_;
  int text_;
};

}  // namespace

RefreshOutcome Folders::refresh(Folder kind, const Viewer& viewer, const FolderOptions& options, RefreshUi& ui) {
  RefreshOutcome out;
  // Kept for expand, which later asks the server on behalf of the same viewer.
  viewer_ = viewer;
  ui.begin_wait();
  const bool send = kind != Folder::Receive;
  events::FolderService service(link_, viewer);
  RefreshProgress progress(ui, send ? kStrSearchingSend : kStrSearchingReceive);
  const events::ListOptions list{.show_errors = options.show_errors,
                                 .expand_all = options.expand_all,
                                 .order = options.reverse_log ? events::Order::Reverse : events::Order::Forward};
  std::optional<std::vector<FolderRow>> rows;
  if (send) {
    if (auto listing = service.list_send(list, &progress)) {
      rows = send_rows(*listing, options.expand_all);
      out.skipped = listing->skipped;
    } else {
      out.error = listing.error();
    }
  } else {
    if (auto listing = service.list_receive(list, &progress)) {
      rows = receive_rows(*listing);
      out.skipped = listing->skipped;
      out.new_faxes = note_unread(*listing, viewer.user_id);
    } else {
      out.error = listing.error();
    }
  }
  if (progress.shown) ui.end_progress();
  // rows is set only by a listing that succeeded, so a failed read never empties the folder.
  if (rows) {
    (send ? send_ : receive_).replace(std::move(*rows));
    out.listed = true;
  }
  ui.end_wait();
  return out;
}

bool Folders::expand(size_t index, const FolderOptions& options) {
  if (index >= send_.size()) return false;
  // A copy, not a reference: it is still needed after rows_ has been edited.
  const FolderRow envelope = send_[index];
  if (!envelope.envelope() || envelope.expanded()) return false;
  // A folder that cannot be opened, or a read that breaks off, leaves the envelope as it was.
  auto further =
      events::FolderService(link_, viewer_).further_destinations(envelope.id, envelope.destinations, options.show_errors);
  // Nothing has been touched up to this point; the row is marked as expanded only once its
  // destinations are at hand.
  if (!further) return false;
  FolderRow& row = send_.rows_[index];
  row.flags |= kRowExpanded;
  row.bitmap = kBitmapEnvelopeOpen;
  send_.changed(index);

  // Rebuilds as much of the job as make_send_row uses. It passes event_flags() because
  // make_send_row adds the row flags for each destination itself.
  const events::Envelope job{envelope.owner, envelope.id, envelope.destinations, 0, envelope.event_flags()};
  std::vector<FolderRow> below;
  for (const events::SendEvent& event : further->events) below.push_back(make_send_row(job, event, envelope.owner_name, false));
  send_.insert(index + 1, std::move(below));
  return true;
}

// Removes the destination rows without asking the server. If one of them was selected, remove()
// passes the selection to the envelope.
bool Folders::collapse(size_t index) {
  if (index >= send_.size()) return false;
  FolderRow& row = send_.rows_[index];
  if (!row.envelope() || !row.expanded()) return false;
  row.flags &= ~u32(kRowExpanded);
  row.bitmap = kBitmapEnvelope;
  const u16 job = row.id;
  send_.changed(index);
  // Finds the end of this job's destination rows; the id check stops at the next job. An envelope
  // at 4 with destination rows 5 and 6 gives end 7, so two rows are removed from 5 on.
  size_t end = index + 1;
  while (end < send_.size() && send_[end].destination_row() && send_[end].id == job) ++end;
  send_.remove(index + 1, end - index - 1);
  return true;
}

// Updates the displayed row only and sends nothing to the server. False means that the event is
// not in the list.
bool Folders::set_receive_flags(u16 event_id, u16 flags) {
  for (size_t i = 0; i < receive_.size(); ++i) {
    if (receive_[i].id != event_id) continue;
    FolderRow& r = receive_.rows_[i];
    // The low 16 bits hold the event's flags and are replaced; the row's own bits above them are
    // kept. 0x00010004 with new flags 0x0001 becomes 0x00010001.
    r.flags = (r.flags & ~u32(0xFFFF)) | flags;
    r.bitmap = receive_bitmap(flags);
    receive_.changed(i);
    return true;
  }
  return false;
}

// Asks the server about the selected send row if it is still pending. True means that the row
// changed; no selection, a failed read or an event still pending leaves it alone.
bool Folders::update_pending() {
  const std::optional<size_t> index = send_.selected();
  if (!index || send_[*index].status != events::kStatusPending) return false;
  const FolderRow& row = send_[*index];
  auto read = events::read_send_event(link_, row.id, row.destination);
  if (!read || read->event.status == events::kStatusPending) return false;
  FolderRow& r = send_.rows_[*index];
  r.status = read->event.status;
  r.pages = read->event.pages;
  r.connect = read->event.connect_seconds;
  // Worked out again because a finished event shows its finishing time instead of the scheduled
  // one.
  r.time = send_time(read->event);
  send_.changed(*index);
  return true;
}

}  // namespace brivon::client
