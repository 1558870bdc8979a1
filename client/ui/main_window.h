// The main window "Brivon": the multiple-document area with the send and receive folder windows,
// the tool bar of picture buttons, the status bar (message, user, clock), the menus and keys of the
// command table, the housekeeping and clock timers, and what the window does at logon and logoff.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include "brivon/client/client_settings.h"
#include "brivon/client/commands.h"
#include "brivon/client/folders.h"
#include "brivon/client/housekeeping.h"
#include "brivon/link/link.h"
#include "brivon/link/session.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/settings.h"

class QAction;
class QActionGroup;
class QMdiArea;
class QMenu;
class QPrinter;

namespace brivon::controls {
class FxButton;
}

namespace brivon::client::ui {

class FolderSubWindow;
class FolderWindow;
class HelpWindow;
class MessageField;
class ReceivedFaxActions;
class RowTextField;

// What the window works with; empty functions take the program's own dialogs.
struct ShellServices {
  platform::SettingsStore* settings = nullptr;  // must outlive the window
  platform::Transport* transport = nullptr;     // must outlive the window
  link::ServerChooser chooser;                  // default: the server selection dialog
  link::SessionEnvironment environment;
  std::function<std::optional<link::LogonEntry>(QWidget* owner, std::string_view initialName)> logonDialog;
  std::function<void(QWidget* owner, link::Session&)> changePassword;
  std::function<bool(const QUrl&)> openUrl;  // default: QDesktopServices::openUrl
  QString programFolder;                      // default: the executable's folder (help page)
  int titleText = 660;                        // string number of the window title (16-bit build: 659)
};

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(ShellServices services, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Start-up from reading the settings to the logon and the timers. False when the logon failed;
  // Exit has then been posted.
  bool start();

  // Runs a command as every menu item, button and key does, after the folder and right gate.
  void runCommand(int id);
  // Enabled state of every menu item and tool-bar button, and of the folder's context menu.
  void UpdateCommandStates(Folder active);
  Folder activeFolder() const;

  // The status bar's message field: progress box, "Working...".
  void ShowProgress(int stringId);
  void StepProgress(int index, int count);
  void EndProgress();
  void ShowWorking(bool on);
  // The wait cursor, nested: shown from the first begin to the last end.
  void beginWait();
  void endWait();

  // The timers' work (called by the timers; tests call them directly).
  void housekeepingTick();
  void clockTick();

  // RefreshFolder: re-reads one folder (restarts the refresh countdown first); expandAll reads it
  // as if "Expand All" were on.
  void refreshFolder(Folder folder, bool expandAll = false);
  // The send folder's selected envelope (or the given row) expanded or collapsed.
  void expandEnvelope(std::optional<size_t> row = std::nullopt);
  void collapseEnvelope(std::optional<size_t> row = std::nullopt);
  // UpdatePendingRow: the send folder's selected pending row re-read.
  void updatePendingRow();
  // Preferences on OK: write at once, restart both countdowns.
  void applyPreferences(const Preferences& p);
  // Save Settings.
  void saveSettingsNow();
  // Brings the window forward (a second start asked for it).
  void bringForward();

  // "Schedule Fax...": the scheduling library's dialog, with these local files already listed
  // (files dropped onto the send folder); the send folder is refreshed when a job was submitted.
  void scheduleFax(const QStringList& files = {});

  // For tests and for the folder and event modules.
  QAction* action(int id) const;
  controls::FxButton* toolButton(int command) const;
  QMenu* contextMenu(Folder folder) const;
  FolderSubWindow* folderWindow(Folder folder) const;
  QMdiArea* mdiArea() const { return mdi_; }
  QWidget* toolBarStrip() const { return toolStrip_; }
  MessageField* messageField() const { return message_; }
  HelpWindow* helpWindow() const { return helpWindow_; }  // null until the help needed it
  RowTextField* userField() const { return user_; }
  RowTextField* clockField() const { return clock_; }
  const ClientSettings& settings() const { return settings_; }
  void setShowActive(bool on) { settings_.show_active = on; }  // "Device Activity"'s box
  Folders& folders() { return *folders_; }
  Housekeeping& housekeeping() { return housekeeping_; }
  link::Session& session() { return *session_; }
  link::Link& serverLink() { return link_; }
  // The printer of Printer Setup and Print; made on first use.
  QPrinter& printer();
  // View, Print, Save, Set Cover Page and the viewers they started; made on first use.
  ReceivedFaxActions& faxActions();
  int baseHeight() const { return base_; }

 signals:
  // A folder refresh was started (by the timer, a command or the logon).
  void folderRefreshRequested(Folder folder);

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void chooseFonts();
  void createActions();
  void createMenus();
  void createToolBar();
  void createStatusBar();
  void createKeys();
  void createFolderWindows();
  void applyViewSettings();
  void restorePlacements(const WindowPlacements& p);
  void restoreColumns();
  // The first-run size: most of the screen the window is on, centred on it.
  void resizeToFitScreen();
  WindowPlacements currentPlacements() const;
  void cascadeFolders();
  void tileFolders(bool vertically);
  void arrangeIcons();
  void openHelp(const QString& fragment);
  void notInThisBuild(const CommandInfo& c);
  void postCommand(int id);
  void showContextMenu(Folder folder, QPoint globalPos);
  void toggle(bool& value, int id);
  FolderOptions folderOptions() const;
  // A refresh that broke off midway: status-bar text, and the message once.
  void showBrokenListing(Folder folder);
  // The logon procedure with its boxes, the wait cursor while the server works, and on success the
  // window's part: both folders read, the user in the status bar, commands and countdowns. False
  // when it failed (the caller exits).
  bool logOn();
  // Logoff: the session ends, the window empties, and the logon runs again.
  bool logOff();
  link::LogonPrompts logonPrompts();

  ShellServices services_;
  platform::SettingsStore& store_;
  link::Link link_;
  std::unique_ptr<link::Session> session_;
  ClientSettings settings_;
  std::unique_ptr<Folders> folders_;
  Housekeeping housekeeping_;
  QTimer housekeepingTimer_;
  QTimer clockTimer_;

  int base_ = 20;
  QFont listFont_;
  QFont dialogFont_;

  QMdiArea* mdi_ = nullptr;
  FolderSubWindow* send_ = nullptr;
  FolderSubWindow* receive_ = nullptr;
  QWidget* toolStrip_ = nullptr;
  MessageField* message_ = nullptr;
  RowTextField* user_ = nullptr;
  RowTextField* clock_ = nullptr;
  std::map<int, QAction*> actions_;
  std::map<int, controls::FxButton*> buttons_;
  std::map<Folder, QMenu*> contextMenus_;
  QActionGroup* windowList_ = nullptr;
  QAction* sendListAction_ = nullptr;
  QAction* receiveListAction_ = nullptr;
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<ReceivedFaxActions> faxActions_;
  int waits_ = 0;
  bool progressCursor_ = false;
  QString brokenListing_;  // the status-bar text while the last refresh broke off, else empty
  HelpWindow* helpWindow_ = nullptr;  // made the first time no browser could show the help
};

}  // namespace brivon::client::ui
