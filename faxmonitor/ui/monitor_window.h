// The fax monitor's window "Brivon Fax Monitor": the held files, the Settings and Hold Files
// commands (also in the tray icon's menu when the desktop has a tray), dropped files, captured
// print jobs from a capture source, and the DDE service on the window's thread.
#pragma once

#include <QListWidget>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

#include "brivon/capture/capture_socket.h"
#include "brivon/dde/server.h"
#include "brivon/faxmonitor/capture_source.h"
#include "brivon/faxmonitor/fax_monitor.h"
#include "settings_dialog.h"

class QAction;
class QSystemTrayIcon;

namespace brivon::faxmonitor::ui {

class MonitorWindow : public QMainWindow {
  Q_OBJECT
 public:
  // monitor, store and the dialog parts must outlive the window.
  MonitorWindow(FaxMonitor& monitor, platform::SettingsStore& store, SettingsDialogParts parts);
  ~MonitorWindow() override;

  // Starts the DDE service (its failure ends the program: the error) and the capture source (whose
  // failure is shown, and the program goes on without captured jobs).
  Status startServices(const std::string& dde_socket, std::unique_ptr<CaptureSource> capture);
  // The same with the capture socket.
  Status startServices(const std::string& dde_socket, capture::CaptureClientOptions capture);
  // The DDE service's executor: work runs on this window's thread, and what it left to tell is shown.
  dde::DdeServer::Executor ddeExecutor();

  // The settings dialog (from the command, at start-up, and when a log on needs the password).
  bool runSettings();
  const std::string& password() const { return password_; }

  // A captured job (from the capture thread, queued to this thread).
  void takeCapture(const capture::CapturedJob& job);
  // The program that printed deleted the job (PORTCAP16's cancel).
  void takeCancelledCapture();
  void dropFiles(const QStringList& paths);
  void toggleHold();
  // An empty Schedule Fax dialog (the tray icon's click), unless something else runs.
  void openSchedule();
  void refresh();

  // Whether captured jobs can reach the window now.
  bool captureConnected() const { return capture_ && capture_->connected(); }
  QListWidget* heldList() const { return held_; }
  QAction* holdAction() const { return hold_; }
  // Closing asks first (string 15); tests answer through the message service.
  void closeEvent(QCloseEvent* event) override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void showNotices();
  void setMenusEnabled(bool on);

  FaxMonitor& monitor_;
  platform::SettingsStore& store_;
  SettingsDialogParts parts_;
  std::string password_;
  QListWidget* held_ = nullptr;
  QAction* settings_ = nullptr;
  QAction* hold_ = nullptr;
  QSystemTrayIcon* tray_ = nullptr;
  QTimer printWait_;
  std::unique_ptr<dde::DdeServer> dde_;
  std::unique_ptr<CaptureSource> capture_;
};

}  // namespace brivon::faxmonitor::ui
