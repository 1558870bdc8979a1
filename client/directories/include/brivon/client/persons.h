// The Phone menu's "&Persons..." and "&Groups..." windows over the default phone directory:
// "Person Directory" with "Person Entry", and "Group Directory" with "Group Members".
//
// Wiring: commands kCmdPersons (251) and kCmdGroups (252) call runPersonDirectory() and
// runGroupDirectory(). Each opens the default directory for update, runs its window modally and
// closes the directory when the window closes. Every write goes through directory::Directory; a
// write the server refuses is shown and the lists keep what the server keeps.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "brivon/client/person_lists.h"
#include "brivon/directory/directory.h"
#include "brivon/link/session.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace brivon::client {

inline constexpr const char* kTextPersonDirectoryTitle = "Person Directory";
inline constexpr const char* kTextPersonEntryTitle = "Person Entry";
inline constexpr const char* kTextGroupDirectoryTitle = "Group Directory";
inline constexpr const char* kTextGroupMembersTitle = "Group Members";
inline constexpr const char* kTextLoadingDirectory = "Loading phone directory...";
inline constexpr const char* kTextReadFailed = "A system error occurred while reading from the phone directory.";
inline constexpr const char* kTextWriteFailed = "A system error occurred while writing to the phone directory.";
inline constexpr const char* kTextDeletePerson = "Do you wish to delete this person record?";
inline constexpr const char* kTextPersonNotDeleted = "The person record could not be deleted.";
inline constexpr const char* kTextPersonIncomplete = "You must specify a company or first name for the person entry.";
inline constexpr const char* kTextRemoveGroup = "Remove group %s from system?";
inline constexpr const char* kTextRemoveGroupCaption = "Remove Group";
inline constexpr const char* kTextGroupNotDeleted = "The group could not be deleted.";

// The status bar's progress while a window reads the directory; any part may be empty.
struct DirectoryProgress {
  std::function<void(const std::string& text)> show;
  std::function<void(int index, int count)> step;
  std::function<void()> end;
};

// "Person Entry": edits one person. OK checks the record, writes it (FB_WRITE_PERSON) and closes
// only when the server took it; saved() is then the record as written, with its record id.
// Object names: "lastName", "firstName", "company", "billing", "notes", "faxNumber", "voiceNumber",
// "pollingCode", "companyInLog", "bft", "polling", "ok", "undo", "cancel".
class PersonEntryDialog : public QDialog {
  Q_OBJECT
 public:
  PersonEntryDialog(directory::Directory& dir, const directory::Person& start, QWidget* parent = nullptr);
  const directory::Person& saved() const { return saved_; }

 public slots:
  void accept() override;

 private:
  void undo();
  directory::Person edited() const;

  directory::Directory& dir_;
  directory::Person start_;
  directory::Person saved_;
  std::vector<QLineEdit*> fields_;
  QCheckBox* companyInLog_;
  QCheckBox* bft_;
  QCheckBox* polling_;
};

// "Person Directory": two letter lists side by side (A/B, C/D, ... Y/Z), 26 letter buttons, and
// Edit, Add, Remove and Close. Insert adds, Delete removes, a double-click edits.
// Object names: "left", "right" (the lists), "leftLetter", "rightLetter", "letterA" ... "letterZ",
// "edit", "add", "remove", "close".
class PersonDirectoryDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads every person at once. dir must outlive the dialog.
  PersonDirectoryDialog(directory::Directory& dir, const DirectoryProgress& progress = {}, QWidget* parent = nullptr);

  const PersonLists& lists() const { return lists_; }
  // Whether a person was saved since the window opened (the changed mark is due).
  bool savedAny() const { return savedAny_; }
  int pair() const { return pair_; }
  // Shows the pair that holds letter (0 = A) and selects its list's first entry.
  void showLetter(int letter);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void editPerson();
  void addPerson();
  void removePerson();
  void showPair(int pair);
  // Shows the pair of the person's first entry and selects it there.
  void showPerson(u16 person);
  QListWidget* current() const;
  int letterOf(const QListWidget* list) const;

  directory::Directory& dir_;
  PersonLists lists_;
  QListWidget* left_;
  QListWidget* right_;
  QLabel* leftLetter_;
  QLabel* rightLetter_;
  QListWidget* current_ = nullptr;
  int pair_ = 0;
  bool savedAny_ = false;
};

// "Group Members": the group's name (1 to 39 characters) and its Members and Non-Members lists.
// OK creates a new group, then sends the member changes, and closes when they were all taken; a
// refused write is shown.
// Object names: "groupName", "members", "nonMembers", "add", "remove", "ok", "cancel".
class GroupMembersDialog : public QDialog {
  Q_OBJECT
 public:
  GroupMembersDialog(directory::Directory& dir, const directory::Group& group, const DirectoryProgress& progress = {},
                     QWidget* parent = nullptr);
  // The group's id (the new one for a created group) and the name typed.
  directory::Group value() const;

 public slots:
  void accept() override;

 private:
  void moveSelected(bool toMembers);
  void showLists();

  directory::Directory& dir_;
  directory::Group group_;
  std::optional<MemberLists> lists_;
  QLineEdit* name_;
  QListWidget* members_;
  QListWidget* nonMembers_;
  QPushButton* ok_;
};

// "Group Directory": the groups, sorted, with Edit, Add, Remove and Close.
// Object names: "groups", "edit", "add", "remove", "close".
class GroupDirectoryDialog : public QDialog {
  Q_OBJECT
 public:
  GroupDirectoryDialog(directory::Directory& dir, const DirectoryProgress& progress = {}, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void editGroup();
  void addGroup();
  void removeGroup();
  void insertSorted(const directory::Group& group);
  void selectionChanged();
  QListWidgetItem* selectedItem() const;

  directory::Directory& dir_;
  DirectoryProgress progress_;
  QListWidget* list_;
  QPushButton* edit_;
  QPushButton* remove_;
};

// Commands 251 and 252. False when the default directory could not be opened for update (the
// message has been shown).
bool runPersonDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress = {});
bool runGroupDirectory(QWidget* parent, link::Session& session, const DirectoryProgress& progress = {});

}  // namespace brivon::client
