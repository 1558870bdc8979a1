/*
 * Puts a window and, where possible, a tray icon around a FaxMonitor, which holds the state. Menu
 * commands, drops, captured jobs and DDE work follow one path: call the monitor, show the notices
 * it left, then redraw title, hold mark and file list from it. Callbacks from the DDE service and
 * the capture source are queued to the window's thread before they touch the monitor. A timer
 * limits the wait for a dropped file that is printed and has to come back as a captured job.
 */
#include "monitor_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QUrl>

#include <chrono>

namespace brivon::faxmonitor::ui {

namespace {

// How long a dropped file printed through the fax printer may take to come back as a captured job.
constexpr auto kPrintWait = std::chrono::minutes(2);

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Only builds the widgets and their connections; DDE and capture stay off until startServices. The
// same actions go into the menu bar and the tray menu, so disabling or checking one shows in both.
MonitorWindow::MonitorWindow(FaxMonitor& monitor, platform::SettingsStore& store, SettingsDialogParts parts)
    : monitor_(monitor), store_(store), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("Brivon Fax Monitor"));
  setAcceptDrops(true);
  held_ = new QListWidget(this);
  held_->setObjectName(QStringLiteral("heldFiles"));
  setCentralWidget(held_);

  settings_ = new QAction(q(std::string(string_text(kStrSettingsItem))), this);
  hold_ = new QAction(q(std::string(string_text(kStrHoldItem))), this);
  hold_->setCheckable(true);
  auto* release = new QAction(QStringLiteral("&Release Files"), this);
  auto* quit = new QAction(QStringLiteral("E&xit"), this);
  auto* schedule = new QAction(QStringLiteral("Schedule &Fax..."), this);
  connect(schedule, &QAction::triggered, this, [this] { openSchedule(); });
  auto* showWindow = new QAction(QStringLiteral("&Show Window"), this);
  connect(showWindow, &QAction::triggered, this, [this] {
    showNormal();
    raise();
  });
  // A pending wait is given up before the dialog opens. The refresh follows even when the dialog
  // is cancelled, because the wait may have changed what is shown.
  connect(settings_, &QAction::triggered, this, [this] {
    monitor_.cancel_wait();
    runSettings();
    refresh();
  });
  connect(hold_, &QAction::triggered, this, [this] { toggleHold(); });
  connect(release, &QAction::triggered, this, [this] {
    // Releasing is a toggle that is allowed only while files are held, so this command cannot
    // switch holding on.
    if (monitor_.hold()) toggleHold();
  });
  // Goes through closeEvent, so leaving by the menu asks the same question as closing the window.
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* menu = menuBar()->addMenu(QStringLiteral("&Fax"));
  menu->addAction(schedule);
  menu->addAction(settings_);
  menu->addAction(hold_);
  menu->addAction(release);
  menu->addSeparator();
  menu->addAction(quit);

  const QIcon icon = QIcon::fromTheme(QStringLiteral("printer"), style()->standardIcon(QStyle::SP_DriveNetIcon));
  setWindowIcon(icon);
  // Without a tray (a bare desktop, the tests' offscreen platform) the window itself is the icon.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    // tray_ stays null without a tray, which is why refresh tests it.
    tray_ = new QSystemTrayIcon(icon, this);
    auto* trayMenu = new QMenu(this);
    trayMenu->addAction(showWindow);
    trayMenu->addAction(schedule);
    trayMenu->addAction(settings_);
    trayMenu->addAction(hold_);
    trayMenu->addAction(release);
    trayMenu->addSeparator();
    trayMenu->addAction(quit);
    tray_->setContextMenu(trayMenu);
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
      // A click on the icon opens an empty Schedule Fax dialog, as restoring the icon did; with
      // files held it shows them instead.
      if (r != QSystemTrayIcon::Trigger) return;
      if (monitor_.held().empty()) openSchedule();
      else showNormal();
    });
    tray_->show();
  }
  // dropFiles starts this timer and the two capture handlers stop it; if it runs out, the monitor
  // is told that the print did not arrive.
  printWait_.setSingleShot(true);
  printWait_.setInterval(kPrintWait);
  connect(&printWait_, &QTimer::timeout, this, [this] {
    monitor_.print_timed_out();
    showNotices();
    refresh();
  });
  statusBar()->showMessage(QStringLiteral("Drop files here, or print to the fax printer."));
  refresh();
  resize(420, 240);
}

// Stops both sources while the window's members still exist, since their callbacks lead back here.
// Either pointer is null if startServices did not get that far.
MonitorWindow::~MonitorWindow() {
  if (dde_) dde_->stop();
  if (capture_) capture_->stop();
}

// The returned function only queues the work and comes back without waiting for it. The QPointer
// turns null when the window is deleted: work is dropped if that happened before queuing, and the
// second test covers a window deleted while the work ran.
dde::DdeServer::Executor MonitorWindow::ddeExecutor() {
  QPointer<MonitorWindow> self(this);
  return [self](std::function<void()> work) {
    if (!self) return;
    QMetaObject::invokeMethod(self, [self, work = std::move(work)] {
      work();
      if (self) {
        self->showNotices();
        self->refresh();
      }
    }, Qt::QueuedConnection);
  };
}

Status MonitorWindow::startServices(const std::string& dde_socket, capture::CaptureClientOptions capture) {
  return startServices(dde_socket, make_socket_capture_source(std::move(capture)));
}

Status MonitorWindow::startServices(const std::string& dde_socket, std::unique_ptr<CaptureSource> capture) {
  // Started first, because its failure is returned to the caller before the capture source is
  // taken over.
  auto dde = dde::DdeServer::start(monitor_.dde(), {.socket_path = dde_socket, .executor = ddeExecutor(), .peer_allowed = {}});
  if (!dde) return dde.error();
  dde_ = std::move(*dde);
  QPointer<MonitorWindow> self(this);
  CaptureEvents events;
  // The job is moved into the queued call, as the callback has returned by the time takeCapture
  // runs.
  events.captured = [self](capture::CapturedJob job) {
    QMetaObject::invokeMethod(self, [self, job = std::move(job)] {
      if (self) self->takeCapture(job);
    }, Qt::QueuedConnection);
  };
  events.cancelled = [self] {
    QMetaObject::invokeMethod(self, [self] {
      if (self) self->takeCancelledCapture();
    }, Qt::QueuedConnection);
  };
  // Stored before it starts and kept even when starting fails, so the destructor and
  // captureConnected still have it. That failure is shown and the function reports success.
  capture_ = std::move(capture);
  if (auto started = capture_->start(std::move(events)); !started) {
    (void)link::MessageLiteral(started.error().text(), kRegisterCaption, link::Buttons::Ok, link::Icon::Warning);
  }
  return {};
}

// Rebuilds the list from scratch, so a selection in it is lost. A file titled Memo at /tmp/a shows
// as "Memo  (/tmp/a)", one without a title as its path.
void MonitorWindow::refresh() {
  setWindowTitle(q(monitor_.window_title()));
  if (tray_ != nullptr) tray_->setToolTip(windowTitle());
  // A click has already flipped the check mark; this sets it to the monitor's real state.
  // setChecked does not emit triggered, so toggleHold is not called again.
  hold_->setChecked(monitor_.hold());
  held_->clear();
  for (const HeldFile& f : monitor_.held())
    held_->addItem(f.title.empty() ? q(f.path) : q(f.title) + QStringLiteral("  (") + q(f.path) + u')');
}

void MonitorWindow::showNotices() {
  for (const Notice& n : monitor_.take_notices()) showNotice(n);
}

// Used around calls into the monitor and around the settings dialog. The enabled state of
// settings_ also serves openSchedule as its sign that something else is running.
void MonitorWindow::setMenusEnabled(bool on) {
  settings_->setEnabled(on);
  hold_->setEnabled(on);
}

void MonitorWindow::takeCapture(const capture::CapturedJob& job) {
  setMenusEnabled(false);
  monitor_.on_capture(job.path, job.document);
  // While the monitor still waits for a print, the deadline set by dropFiles keeps running; this
  // job did not end the wait.
  if (!monitor_.waiting_for_print()) printWait_.stop();
  setMenusEnabled(true);
  showNotices();
  refresh();
}

void MonitorWindow::takeCancelledCapture() {
  monitor_.on_capture_cancelled();
  if (!monitor_.waiting_for_print()) printWait_.stop();
  showNotices();
  refresh();
}

void MonitorWindow::dropFiles(const QStringList& paths) {
  std::vector<std::string> files;
  for (const QString& p : paths) files.push_back(p.toStdString());
  setMenusEnabled(false);
  monitor_.on_drop(files);
  setMenusEnabled(true);
  // Starting a timer that already runs begins the full two minutes again.
  if (monitor_.waiting_for_print()) printWait_.start();
  showNotices();
  refresh();
}

void MonitorWindow::openSchedule() {
  // The tray click and the Schedule Fax command stay enabled during other work, so the test has to
  // be made here.
  if (!settings_->isEnabled()) return;
  setMenusEnabled(false);
  monitor_.open_schedule();
  setMenusEnabled(true);
  showNotices();
  refresh();
}

void MonitorWindow::toggleHold() {
  setMenusEnabled(false);
  monitor_.toggle_hold();
  setMenusEnabled(true);
  showNotices();
  refresh();
}

// The dialog edits copies, so a cancel changes nothing. On OK the password is kept in this window
// only and is not passed to write_monitor_settings, while the settings go to the monitor and the
// store.
bool MonitorWindow::runSettings() {
  setMenusEnabled(false);
  SettingsDialog dialog(monitor_.settings(), password_, parts_, nullptr);
  const bool ok = dialog.exec() == QDialog::Accepted;
  setMenusEnabled(true);
  if (!ok) return false;
  password_ = dialog.password();
  monitor_.set_settings(dialog.settings());
  (void)write_monitor_settings(store_, dialog.settings());
  return true;
}

void MonitorWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Refuses drags while the monitor is busy and drags that carry no URLs.
  if (!monitor_.busy() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MonitorWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  // URLs that are not local files are skipped, so a drop of web links alone reaches the monitor as
  // an empty list.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  event->acceptProposedAction();
  dropFiles(paths);
}

void MonitorWindow::closeEvent(QCloseEvent* event) {
  link::MessageRequest r = message_request({kStrCloseQuestion, std::nullopt, link::Icon::Question});
  r.buttons = link::Buttons::OkCancel;
  // Without a message service the default answer for OK and Cancel decides. Any answer but OK
  // keeps the window open and the program running.
  link::MessageService* s = link::message_service();
  const link::Answer a = s != nullptr ? s->show(r) : link::default_answer(r.buttons);
  a == link::Answer::Ok ? event->accept() : event->ignore();
}

}  // namespace brivon::faxmonitor::ui
