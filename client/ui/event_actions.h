// The commands on a selected folder row of brivon32: details of a send or receive event, cancel,
// delete, Delete Folders, re-schedule, forward and route. Each runs the folder service's operation
// (which reads the event afresh first), shows its outcome with the string table's messages and
// refreshes the folder it changed.
#pragma once

#include "brivon/client/commands.h"
#include "brivon/events/event_ops.h"
#include "brivon/scheduling/event_jobs.h"

namespace brivon::client {
struct FolderRow;
}

namespace brivon::client::ui {

class MainWindow;

class EventActions {
 public:
  explicit EventActions(MainWindow& window) : window_(window) {}

  void details();        // 150: of the active folder's selected row
  void cancel();         // 153
  void deleteEvent();    // 154: the receive folder's row when it is active, else the send folder's
  void deleteFolders();  // 155
  void reschedule();     // 152, and "&Resend..." of the send event's details
  void forward();        // 102
  void route();          // 101

 private:
  const FolderRow* selected(Folder folder) const;
  // The message of a failed operation; none for a folder that could not be opened.
  void showFault(const events::EventError& e) const;
  // ScheduleFax of qplan32 with these entries; true when a job was submitted.
  bool schedule(const std::vector<scheduling::FileEntry>& files, const std::vector<scheduling::Recipient>& recipients,
                u32 mode);

  MainWindow& window_;
};

}  // namespace brivon::client::ui
