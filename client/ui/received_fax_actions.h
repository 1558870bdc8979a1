// View (151), Print (105), Save (103) and Set Cover Page (104) of the main window, over the
// viewing library. It keeps the viewer table: the viewers it started are asked to close, and
// their copies removed, when it goes with the main window.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "brivon/viewing/associations.h"
#include "brivon/viewing/received_fax.h"
#include "brivon/viewing/viewer_table.h"
#include "desktop_notifier.h"

class QWidget;

namespace brivon::client::ui {

class MainWindow;

class ReceivedFaxActions {
 public:
  struct SaveChoice {
    QString path;
    viewing::SaveFormat format = viewing::SaveFormat::Dcx;
  };
  // What the commands ask the user; empty ones take the program's own dialogs.
  struct Dialogs {
    std::function<std::optional<SaveChoice>(QWidget* owner)> saveFile;
    std::function<QString(QWidget* owner)> openCoverImage;
    // Administrators choose the account of a cover page; nullopt cancels. Default: the account picker.
    std::function<std::optional<viewing::CoverAccount>(QWidget* owner)> chooseAccount;
  };

  explicit ReceivedFaxActions(MainWindow& window);
  ~ReceivedFaxActions();

  void view();
  // A server file (of a send job) in its viewer; extension_hint empty: the server name's own.
  void viewServerFile(const std::string& server_file, const std::string& extension_hint);
  // View of one event (the notification's action).
  void viewEvent(u16 event_id);
  // New faxes came in: the desktop notification of the newest one not yet viewed, whose action
  // views it.
  void announceNewFaxes();
  void print();
  void save();
  void setCoverPage();

  // The desktop's store unless replaced (tests).
  void setAssociations(std::unique_ptr<viewing::AssociationStore> store) { store_ = std::move(store); }
  void setDialogs(Dialogs dialogs) { dialogs_ = std::move(dialogs); }
  viewing::ViewerTable& viewers() { return viewers_; }
  void setNotifier(std::unique_ptr<FaxNotifier> notifier) { notifier_ = std::move(notifier); }

 private:
  // The selected receive row's event id; nullopt without one.
  std::optional<u16> selectedEvent() const;
  viewing::ViewContext viewContext();
  std::optional<SaveChoice> askSaveFile();
  QString askCoverImage();
  std::optional<viewing::CoverAccount> askCoverAccount();

  MainWindow& window_;
  std::unique_ptr<viewing::AssociationStore> store_;
  viewing::ViewerTable viewers_;
  Dialogs dialogs_;
  std::unique_ptr<FaxNotifier> notifier_;
};

}  // namespace brivon::client::ui
