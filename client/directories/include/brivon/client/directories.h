// The Phone menu's "&Select Directory..." window ("Select Phone Directory") and its "Directory
// Setup" dialog.
//
// Wiring: command kCmdSelectDirectory (250, "&Select Directory...", any folder, no right) calls
// runSelectPhoneDirectory(mainWindow, session). The window is modal and talks to the server only
// while it is open; a new default directory reaches the session (Session::set_default_directory) at
// once, so the other Phone commands (251 to 255) and the scheduling library use it straight after.
// The Directory Setup dialog opens from the window's "&Add..." and "&Setup..." only.
#pragma once

#include <optional>
#include <string>

#include <QDialog>

#include "brivon/client/directory_chooser.h"
#include "brivon/directory/store.h"
#include "brivon/link/link.h"
#include "brivon/link/session.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace brivon::client {

// What the Directory Setup dialog edits.
struct DirectorySetup {
  std::string description;  // 1 to 40 characters
  bool shared = false;
};

// "Directory Setup": the name (at most 40 characters; OK does not close while it is empty) and the
// "Shared Phone Directory" box, which only kindEditable lets the user change.
// Object names: "name", "shared", "ok", "cancel".
class DirectorySetupDialog : public QDialog {
  Q_OBJECT
 public:
  DirectorySetupDialog(const DirectorySetup& start, bool kindEditable, QWidget* parent = nullptr);
  DirectorySetup value() const;

 public slots:
  void accept() override;

 private:
  QLineEdit* name_;
  QCheckBox* shared_;
};

// The dialog run modally: the value on OK, nullopt on Cancel.
std::optional<DirectorySetup> runDirectorySetup(QWidget* parent, const DirectorySetup& start, bool kindEditable);

// "Select Phone Directory" over a DirectoryChooser: the list (private directories first, then
// shared ones, each with its icon), the "Default Directory" box and the buttons the rights enable.
// Double-click on an entry sets it as default; Insert in the list adds, Delete removes.
// Object names: "directories", "defaultDirectory" (the box's text), "status" (why the list is empty
// when the listing failed; hidden otherwise), "setDefault", "add", "setup", "remove", "close".
class SelectDirectoryDialog : public QDialog {
  Q_OBJECT
 public:
  // Lists the directories at once. link and session must outlive the dialog; session is the copy
  // the actions change, and onDefault hears every change of its default.
  SelectDirectoryDialog(link::Link& link, directory::DirSession& session,
                        DirectoryChooser::DefaultChanged onDefault = {}, QWidget* parent = nullptr);

  const DirectoryChooser& chooser() const { return chooser_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void addDirectory();
  void setupDirectory();
  void setDefaultDirectory();
  void removeDirectory();
  // Shows the chooser's entries, selection, default and buttons.
  void showState();
  void selectionChanged();

  DirectoryChooser chooser_;
  QListWidget* list_;
  QLabel* default_;
  QLabel* status_;
  QPushButton* setDefault_;
  QPushButton* add_;
  QPushButton* setup_;
  QPushButton* remove_;
};

// Command 250: runs the window for the session's user and keeps the session's default directory in
// step with what the window changes. False when the directories could not be listed.
bool runSelectPhoneDirectory(QWidget* parent, link::Session& session);

}  // namespace brivon::client
