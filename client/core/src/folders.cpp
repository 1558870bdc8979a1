#include "brivon/client/folders.h"

#include <algorithm>
#include <cstdio>

#include "brivon/base/text.h"
#include "brivon/client/texts.h"
#include "brivon/directory/person.h"
#include "brivon/events/codes.h"
#include "brivon/link/catalogue.h"
#include "brivon/link/records.h"
#include "brivon/link/session.h"
#include "brivon/messages/message_service.h"

namespace brivon::client {

namespace {

// The row's texts are cut to their fields' widths.
std::string bounded(std::string_view text, size_t width) { return utf8_prefix(text, width - 1); }

std::string_view month_name(const RowTexts& t, int month) {
  return month >= 1 && size_t(month) <= t.months.size() ? std::string_view(t.months[size_t(month - 1)]) : "";
}

// Hour 0 to 12 (13 to 23 less 12) and the first letter of "am" or "pm" ("pm" from hour 12).
int row_hour(int hour24) { return hour24 > 12 ? hour24 - 12 : hour24; }
char am_pm_letter(const RowTexts& t, int hour24) {
  const std::string& s = hour24 >= 12 ? t.pm : t.am;
  return s.empty() ? ' ' : s[0];
}

link::LocalDate send_time(const events::SendEvent& e) {
  return link::from_local_epoch(e.status == events::kStatusDone ? e.finished : e.scheduled);
}

std::string format(const char* pattern, auto... args) {
  const int n = std::snprintf(nullptr, 0, pattern, args...);
  std::string out(size_t(std::max(n, 0)), '\0');
  std::snprintf(out.data(), out.size() + 1, pattern, args...);
  return out;
}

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
  if (auto am = table.text(link::kStrAm); !am.empty()) t.am = am;
  if (auto pm = table.text(link::kStrPm); !pm.empty()) t.pm = pm;
  if (auto none = table.text(kStrNone); !none.empty()) t.none = none;
  return t;
}

std::string send_row_text(const FolderRow& r, const RowTexts& t) {
  const std::string month(month_name(t, r.time.month));
  const std::string type(events::event_type_name(r.event_flags()));
  const std::string status(events::status_text(r.status).short_text);
  return format("~%d\t%d-%s\t%d:%02d%c\t%s\t%s\t%s\t%02d:%02d\t%d\t%s", int(r.bitmap), r.time.day, month.c_str(),
                row_hour(r.time.hour), r.time.minute, am_pm_letter(t, r.time.hour), r.owner_name.c_str(),
                type.c_str(), status.c_str(), int(r.connect / 60), int(r.connect % 60), int(r.pages),
                r.party.c_str());
}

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

FolderRow make_receive_row(const events::ReceiveEvent& e, std::string owner_name) {
  FolderRow r;
  r.flags = e.flags;
  r.owner = e.owner;
  r.id = e.event_id;
  r.status = e.status;
  r.bitmap = (e.flags & events::kReceiveViewed) ? kBitmapViewed : kBitmapNotViewed;
  r.connect = e.connect_seconds;
  r.pages = e.pages;
  r.owner_name = bounded(owner_name, kRowOwnerNameWidth);
  r.party = bounded(e.sender, kRowPartyWidth);
  r.time = link::from_local_epoch(e.received);
  return r;
}

// ---- who looks

bool Viewer::administrator() const { return rights & link::kRightAdministrator; }
bool Viewer::routes_inbound() const { return rights & link::kRightRoute; }
u32 Viewer::send_filter() const { return administrator() ? 0 : user_id; }
u32 Viewer::receive_filter() const { return administrator() || routes_inbound() ? 0 : user_id; }
bool Viewer::sees_receive_event(u32 owner) const {
  if (routes_inbound() && !administrator()) return owner == 0 || owner == user_id;
  return true;
}

std::string OwnerNames::name_of(link::Link& link, u32 user_id, std::string_view none) {
  if (user_id == 0) return std::string(none);
  if (!last_ || last_->user_id != user_id) {
    std::array<u8, link::sys_size(link::SYS_GET_USER)> r{};
    link::put(r, link::UserRec::user_id, user_id);
    ++lookups_;
    std::string name;
    if (link.sys_request(r, link::SYS_GET_USER) == 0)
      name = get_text(r, link::UserRec::user.at, link::UserRec::user.width);
    // Only the name is kept of the record.
    link::wipe(r);
    last_ = Last{user_id, std::move(name)};
  }
  return last_->name.empty() ? std::string(none) : last_->name;
}

// ---- one list

std::string FolderRows::text(size_t i, const RowTexts& texts) const {
  return kind_ == Folder::Receive ? receive_row_text(rows_[i], texts) : send_row_text(rows_[i], texts);
}

void FolderRows::select(std::optional<size_t> index) {
  if (index && *index >= rows_.size()) index.reset();
  if (index == selected_) return;
  selected_ = index;
  if (observer_) observer_->selection_changed();
}

void FolderRows::clear() {
  if (observer_) observer_->before_reset();
  rows_.clear();
  selected_.reset();
  if (observer_) observer_->after_reset();
  if (observer_) observer_->selection_changed();
}

void FolderRows::replace(std::vector<FolderRow> rows) {
  std::optional<SelectionKey> key;
  if (selected_) key = SelectionKey{rows_[*selected_].id, rows_[*selected_].destination, *selected_};
  if (observer_) observer_->before_reset();
  rows_ = std::move(rows);
  selected_.reset();
  if (key && !rows_.empty()) {
    const bool send = kind_ == Folder::Send;
    auto same_event = std::find_if(rows_.begin(), rows_.end(), [&](const FolderRow& r) {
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

void FolderRows::insert(size_t at, std::vector<FolderRow> rows) {
  if (rows.empty()) return;
  const size_t n = rows.size();
  if (observer_) observer_->before_insert(at, n);
  rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::make_move_iterator(rows.begin()),
               std::make_move_iterator(rows.end()));
  const bool moved = selected_ && *selected_ >= at;
  if (moved) *selected_ += n;
  if (observer_) observer_->after_insert();
  if (moved && observer_) observer_->selection_changed();
}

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

std::vector<FolderRow> Folders::read_send(const FolderOptions& options, RefreshUi& ui, events::SendFolder& folder) {
  std::vector<FolderRow> rows;
  const u16 count = folder.count();
  for (u32 i = 0; i < count; ++i) {
    ui.step_progress(int(i), int(count));
    const u16 position = u16(options.reverse_log ? count - 1 - i : i);
    auto job = folder.read_envelope(events::ReadBy::Position, position);
    if (!job) continue;
    std::optional<std::string> owner_name;
    for (u32 d = 0; d < job->destinations; ++d) {
      auto event = folder.read_send_event(job->job_id, u16(d));
      if (!event || (!options.show_errors && events::is_error_status(event->status))) continue;
      if (!owner_name) owner_name = owners_.name_of(link_, job->owner, texts_.none);
      rows.push_back(make_send_row(*job, *event, *owner_name, options.expand_all));
      // Collapsed envelopes show their first listed destination only.
      if (!options.expand_all) break;
    }
  }
  return rows;
}

std::vector<FolderRow> Folders::read_receive(const Viewer& viewer, const FolderOptions& options, RefreshUi& ui,
                                             events::ReceiveFolder& folder, bool& new_faxes) {
  std::vector<FolderRow> rows;
  const u16 count = folder.count();
  if (count < unread_mark_) unread_mark_ = 0;
  u32 unread = 0;
  for (u32 i = 0; i < count; ++i) {
    ui.step_progress(int(i), int(count));
    const u16 position = u16(options.reverse_log ? count - 1 - i : i);
    auto event = folder.read_event(events::ReadBy::Position, position);
    if (!event || !viewer.sees_receive_event(event->owner)) continue;
    if (!options.show_errors && event->status != events::kStatusDone) continue;
    rows.push_back(make_receive_row(*event, owners_.name_of(link_, event->owner, texts_.none)));
    if (event->owner == viewer.user_id && !(event->flags & events::kReceiveViewed) && ++unread > unread_mark_) {
      unread_mark_ = unread;
      new_faxes = true;
    }
  }
  return rows;
}

RefreshOutcome Folders::refresh(Folder kind, const Viewer& viewer, const FolderOptions& options, RefreshUi& ui) {
  RefreshOutcome out;
  owners_.forget();
  ui.begin_wait();
  const bool send = kind != Folder::Receive;
  std::vector<FolderRow> rows;
  if (send) {
    auto folder = events::SendFolder::open(link_, viewer.send_filter());
    if (!folder) {
      ui.end_wait();
      return out;
    }
    ui.show_progress(kStrSearchingSend);
    rows = read_send(options, ui, *folder);
  } else {
    auto folder = events::ReceiveFolder::open(link_, viewer.receive_filter());
    if (!folder) {
      ui.end_wait();
      return out;
    }
    ui.show_progress(kStrSearchingReceive);
    rows = read_receive(viewer, options, ui, *folder, out.new_faxes);
  }
  out.opened = true;
  ui.end_progress();
  (send ? send_ : receive_).replace(std::move(rows));
  ui.end_wait();
  return out;
}

bool Folders::expand(size_t index, const FolderOptions& options) {
  if (index >= send_.size()) return false;
  const FolderRow envelope = send_[index];
  if (!envelope.envelope() || envelope.expanded()) return false;
  // A folder that cannot be opened leaves the envelope as it was.
  auto folder = events::SendFolder::open(link_, 0);
  if (!folder) return false;
  FolderRow& row = send_.rows_[index];
  row.flags |= kRowExpanded;
  row.bitmap = kBitmapEnvelopeOpen;
  send_.changed(index);

  const events::Envelope job{envelope.owner, envelope.id, envelope.destinations, 0, envelope.event_flags()};
  std::vector<FolderRow> below;
  for (u32 d = 1; d < envelope.destinations; ++d) {
    auto event = folder->read_send_event(envelope.id, u16(d));
    if (!event || (!options.show_errors && events::is_error_status(event->status))) continue;
    below.push_back(make_send_row(job, *event, envelope.owner_name, false));
  }
  send_.insert(index + 1, std::move(below));
  return true;
}

bool Folders::collapse(size_t index) {
  if (index >= send_.size()) return false;
  FolderRow& row = send_.rows_[index];
  if (!row.envelope() || !row.expanded()) return false;
  row.flags &= ~u32(kRowExpanded);
  row.bitmap = kBitmapEnvelope;
  const u16 job = row.id;
  send_.changed(index);
  size_t end = index + 1;
  while (end < send_.size() && send_[end].destination_row() && send_[end].id == job) ++end;
  send_.remove(index + 1, end - index - 1);
  return true;
}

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
  r.time = send_time(read->event);
  send_.changed(*index);
  return true;
}

void show_new_fax_notice() {
  (void)link::Message(kStrNewFaxes, kStrFaxNotification, link::Buttons::Ok, link::Icon::Warning);
}

}  // namespace brivon::client
