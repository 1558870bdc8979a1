/*
 * Keeps the state behind a directory list: the entries, the selected index and whether the listing
 * succeeded. load fills it, and the actions then work on the selected entry. add and rename change
 * the entries in memory after the directory call has succeeded. An outcome is Done, Refused after
 * an error box, or Dropped when the action ends without one. When an action moves the session's
 * default base, the callback is told the new one.
 */
#include "brivon/client/directory_chooser.h"

#include <algorithm>
#include <utility>

#include "brivon/base/text.h"
#include "brivon/directory/errors.h"
#include "brivon/link/string_table.h"
#include "brivon/messages/message_service.h"

namespace brivon::client {
namespace {

using directory::DirEntry;
using link::Buttons;
using link::Icon;

// Private directories first, then shared ones, each kind by what the list shows (case ignored).
bool listed_before(const DirEntry& a, const DirEntry& b) {
  // With a private and b shared this gives true, so a private "Zed" comes before a shared "Alpha";
  // names are compared just within one kind.
  if (a.id.shared != b.id.shared) return !a.id.shared;
  return to_lower_ascii(a.shown()) < to_lower_ascii(b.shown());
}

std::string caption(int number) { return std::string(link::string_table().text(number)); }

void show_error(const char* text, int caption_number) {
  link::MessageLiteral(text, caption(caption_number), Buttons::Ok, Icon::Warning);
}

}  // namespace

// Any selected directory can become the default, but setup and remove depend on the right to
// manage its kind, private or shared.
DirectoryButtons directory_buttons(const directory::DirSession& session, const DirEntry* selected) {
  if (selected == nullptr) return {};
  const bool manage = directory::may_manage(session, selected->id.shared);
  return {.set_default = true, .setup = manage, .remove = manage};
}

bool may_choose_shared(const directory::DirSession& session) { return directory::may_manage(session, true); }

std::string remove_question(std::string_view description) {
  return link::format_message(directory::kTextRemoveConfirm, description);
}

DirectoryChooser::DirectoryChooser(link::Link& link, directory::DirSession& session, DefaultChanged on_default,
                                   AskRemove ask_remove)
    : link_(link), session_(session), on_default_(std::move(on_default)), ask_remove_(std::move(ask_remove)) {
  // Without a caller's own question a message box asks, with No preselected; an answer other than
  // Yes counts as a refusal.
  if (!ask_remove_) {
    ask_remove_ = [](const std::string& description) {
      return link::MessageLiteral(remove_question(description), kTextRemoveDirectoryCaption, Buttons::YesNoDefaultNo,
                                  Icon::Question) == link::Answer::Yes;
    };
  }
}

bool DirectoryChooser::load() {
  // Old entries and selection go first, so a failed listing leaves an empty list and not a stale
  // one.
  entries_.clear();
  selected_.reset();
  // A listing that cannot be made (a broken connection, a user name that would widen the pattern)
  // shows no entries, and says so: an empty list would read as "no directories".
  auto list = directory::list_directories(link_, session_);
  listed_ = bool(list);
  if (!list) {
    show_error(kTextCannotList, link::kStrError);
    return false;
  }
  // The entries are taken in the order given, because default_index counts in that order.
  // insert_sorted later needs that order to agree with listed_before.
  entries_ = std::move(list->entries);
  // The default directory, if there is one, starts out selected.
  selected_ = list->default_index;
  return true;
}

void DirectoryChooser::select(std::optional<size_t> index) {
  // An index past the end counts as no selection: with 3 entries, 2 is kept and 3 is dropped.
  // selected_entry indexes without a check because of this.
  selected_ = index && *index < entries_.size() ? index : std::nullopt;
}

// The pointer is good until entries_ is changed; an insert or erase can leave it dangling.
const DirEntry* DirectoryChooser::selected_entry() const { return selected_ ? &entries_[*selected_] : nullptr; }

std::optional<size_t> DirectoryChooser::default_index() const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].is_default) return i;
  return std::nullopt;
}

std::string DirectoryChooser::default_text() const {
  if (const auto i = default_index()) return entries_[*i].shown();
  // An empty text in the string table falls back to the built-in word, so the label is not blank.
  const std::string_view none = link::string_table().text(kStrNoDefault);
  return none.empty() ? std::string("None") : std::string(none);
}

// Places the entry before the first one it sorts ahead of, after equal names, and selects it. With
// private "Ann" and "Cy" and shared "Bob", a private "Dee" lands at index 2.
void DirectoryChooser::insert_sorted(DirEntry entry) {
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry, listed_before);
  const auto placed = entries_.insert(at, std::move(entry));
  selected_ = size_t(placed - entries_.begin());
}

// Sets the flag anew on every entry, so the former default loses its mark in the same pass.
void DirectoryChooser::mark_default() {
  const std::string base = directory::DirDefaultBase(session_);
  for (DirEntry& e : entries_) e.is_default = equals_ignore_case(e.base, base);
}

void DirectoryChooser::notify_default() {
  if (on_default_) on_default_(session_.default_base);
}

DirectoryOutcome DirectoryChooser::add(bool shared, std::string_view description) {
  auto created = directory::create_directory(link_, session_, shared, description);
  if (!created) {
    // Running out of free numbers ends without a message here; other failures show the error box.
    if (created.error().code == directory::kErrNoFreeNumber) return DirectoryOutcome::Dropped;
    show_error(directory::kTextCannotCreate, link::kStrError);
    return DirectoryOutcome::Refused;
  }
  insert_sorted(std::move(*created));
  return DirectoryOutcome::Done;
}

DirectoryOutcome DirectoryChooser::rename(std::string_view description) {
  const DirEntry* entry = selected_entry();
  if (entry == nullptr) return DirectoryOutcome::Dropped;
  if (auto ok = directory::rename_directory(link_, session_, *entry, description); !ok) {
    show_error(directory::kTextCannotUpdate, link::kStrWarning);
    return DirectoryOutcome::Refused;
  }
  // The copy must be made before the erase, which invalidates entry. Erasing and inserting again
  // moves the entry to where its new name sorts, and the selection follows it.
  DirEntry renamed = *entry;
  renamed.description = std::string(description);
  entries_.erase(entries_.begin() + std::ptrdiff_t(*selected_));
  insert_sorted(std::move(renamed));
  return DirectoryOutcome::Done;
}

DirectoryOutcome DirectoryChooser::set_default() {
  const DirEntry* entry = selected_entry();
  if (entry == nullptr) return DirectoryOutcome::Dropped;
  const std::string before = session_.default_base;
  // The session takes the new default even when the user record could not be rewritten.
  (void)directory::set_default_directory(link_, session_, *entry);
  // Success is judged by the session's base, not by the call's result.
  if (session_.default_base != entry->base) return DirectoryOutcome::Dropped;
  mark_default();
  // Choosing the directory that is already the default still returns Done, but the callback stays
  // quiet.
  if (session_.default_base != before) notify_default();
  return DirectoryOutcome::Done;
}

DirectoryOutcome DirectoryChooser::remove() {
  const DirEntry* entry = selected_entry();
  if (entry == nullptr) return DirectoryOutcome::Dropped;
  if (!ask_remove_(entry->shown())) return DirectoryOutcome::Dropped;
  const std::string before = session_.default_base;
  // A failure counts as refused just when remove_left_directory says so for that error. With other
  // errors the entry is dropped from the list as after a success.
  if (auto ok = directory::remove_directory(link_, session_, *entry); !ok && directory::remove_left_directory(ok.error())) {
    show_error(kTextCannotRemove, link::kStrError);
    return DirectoryOutcome::Refused;
  }
  entries_.erase(entries_.begin() + std::ptrdiff_t(*selected_));
  // The old index would now point at the following entry, or past the end, so the selection is
  // cleared.
  selected_.reset();
  // Removing a directory can change the session's default base, so the marks are redone and the
  // callback is told if it moved.
  mark_default();
  if (session_.default_base != before) notify_default();
  return DirectoryOutcome::Done;
}

}  // namespace brivon::client
