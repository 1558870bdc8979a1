// The "Select Phone Directory" window without its widgets: the listed directories, the selection,
// the "Default Directory" box, which buttons the user's rights enable, and what Add, Setup, Set as
// Default and Remove do on the server and in the list. Message boxes go through the link's message
// service; the window only shows this state and forwards the user's actions.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brivon/directory/store.h"
#include "brivon/link/link.h"

namespace brivon::client {

// Texts of the window and its boxes that have no number of their own.
inline constexpr const char* kTextSelectDirectoryTitle = "Select Phone Directory";
inline constexpr const char* kTextDirectorySetupTitle = "Directory Setup";
inline constexpr const char* kTextRemoveDirectoryCaption = "Remove Directory";
// Shown when the server keeps a directory the user asked to remove.
inline constexpr const char* kTextCannotRemove = "The phone directory could not be removed.";
// Shown when the directories could not be listed (the connection broke off): the window then lists
// nothing rather than a part of the list.
inline constexpr const char* kTextCannotList = "The phone directories could not be read from the server.";
// The "Default Directory" box when no listed directory is the default: string 575.
inline constexpr int kStrNoDefault = 575;

struct DirectoryButtons {
  bool set_default = false;
  bool setup = false;
  bool remove = false;
};

// With an entry selected, Set as Default is enabled; Setup and Remove for a private directory, and
// for a shared one only with System Administrator Account or Manage Shared Directories.
DirectoryButtons directory_buttons(const directory::DirSession& session, const directory::DirEntry* selected);
// Whether the "Shared Phone Directory" box of a new directory may be ticked.
bool may_choose_shared(const directory::DirSession& session);

// How an action ended.
enum class DirectoryOutcome {
  Done,       // the server and the list agree on the change
  Refused,    // the server refused; a message was shown and the list is as it was
  Dropped,    // nothing was done and nothing shown (no free number, answered No, nothing selected)
};

class DirectoryChooser {
 public:
  // Called with the session's new default base name (empty: none, number 000 applies) whenever it
  // changes, so the owner can keep its session in step at once.
  using DefaultChanged = std::function<void(const std::string&)>;
  // Asks "Remove phone directory %s from system?" with the description; true on Yes.
  using AskRemove = std::function<bool(const std::string& description)>;

  // link and session must outlive the chooser; session is the copy the operations change.
  DirectoryChooser(link::Link& link, directory::DirSession& session, DefaultChanged on_default = {},
                   AskRemove ask_remove = {});

  // Lists the directories and selects the default's entry (none when no entry is the default).
  // False, with no entries and kTextCannotList shown, when the listing failed.
  bool load();
  bool listed() const { return listed_; }

  const std::vector<directory::DirEntry>& entries() const { return entries_; }
  std::optional<size_t> selected() const { return selected_; }
  // Selects an entry (out of range: none).
  void select(std::optional<size_t> index);
  const directory::DirEntry* selected_entry() const;
  std::optional<size_t> default_index() const;
  // The default entry's description, or "None".
  std::string default_text() const;
  DirectoryButtons buttons() const { return directory_buttons(session_, selected_entry()); }
  bool may_choose_shared() const { return client::may_choose_shared(session_); }
  const directory::DirSession& session() const { return session_; }

  // Creates a directory of the kind with the lowest free number; the new entry is selected. A
  // refusal shows "The phone directory could not be created."; all numbers in use drops silently.
  DirectoryOutcome add(bool shared, std::string_view description);
  // Writes a new description for the selected entry; it stays selected at its sorted place. A
  // refused open or write shows the update warning and leaves the entry as it was.
  DirectoryOutcome rename(std::string_view description);
  // Makes the selected entry the default (session first, then the user record).
  DirectoryOutcome set_default();
  // Asks, then deletes the selected directory. A directory the server keeps stays listed (and the
  // default stays the default); the removed entry leaves no selection.
  DirectoryOutcome remove();

 private:
  void insert_sorted(directory::DirEntry entry);
  void mark_default();
  void notify_default();

  link::Link& link_;
  directory::DirSession& session_;
  DefaultChanged on_default_;
  AskRemove ask_remove_;
  std::vector<directory::DirEntry> entries_;
  std::optional<size_t> selected_;
  bool listed_ = false;
};

// The question a removal asks, with the description formatted in.
std::string remove_question(std::string_view description);

}  // namespace brivon::client
