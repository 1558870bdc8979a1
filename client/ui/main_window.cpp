/*
 * Ties the client together: one window with the tool strip, the two folder sub-windows, the menus
 * and the status bar over one server link and session. Menus, buttons, keys and posted commands
 * meet in runCommand, which checks the rights and then does the work. The constructor builds the
 * window without logging on; start() reads the settings, shows the window and logs on. After that
 * a housekeeping timer drives automatic logoff, refreshes and the pending row. The rows live in
 * folders_, and the folder models watching them carry changes to the screen.
 */
#include "main_window.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QScreen>
#include <QPrinter>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWindow>

#include "about_dialog.h"
#include "admin_commands.h"
#include "monitor_command.h"
#include "bitmaps.h"
#include "column_stops.h"
#include "brivon/client/directories.h"
#include "brivon/client/persons.h"
#include "brivon/listings/print_directory.h"
#include "brivon/report_windows/activity_reports_window.h"
#include "brivon/client/directory_exchange.h"
#include "brivon/client/texts.h"
#include "brivon/controls/fx_button.h"
#include "brivon/controls/gadget.h"
#include "brivon/link/string_table.h"
#include "brivon/logon/logon_dialogs.h"
#include "brivon/logon/server_chooser.h"
#include "brivon/messages/message_service.h"
#include "brivon/scheduling/qplan.h"
#include "event_actions.h"
#include "brivon/scheduling/schedule_dialogs.h"
#include "folder_window.h"
#include "help.h"
#include "preferences_dialog.h"
#include "received_fax_actions.h"
#include "row_delegate.h"
#include "status_fields.h"

namespace brivon::client::ui {

namespace {

QString str(int id) { return QString::fromStdString(std::string(client_strings().text(id))); }

// The folder lists' column stops, kept beside "Window Placement".
constexpr const char* kSendColumnsValue = "Send Columns";
constexpr const char* kReceiveColumnsValue = "Receive Columns";
const char* columnsValue(Folder f) { return f == Folder::Send ? kSendColumnsValue : kReceiveColumnsValue; }

// Status help is at most 64 characters.
QString statusHelp(int id) { return str(id).left(64); }

// The menu text without its mnemonic and key, for messages.
QString plainMenuText(std::string_view menu) {
  QString t = QString::fromUtf8(menu.data(), qsizetype(menu.size()));
  // The key after the tab goes first, or the dots would not stand at the end: "&Open...", a tab
  // and "Ctrl+O" become "Open".
  t = t.section(u'\t', 0, 0);
  t.remove(u'&');
  if (t.endsWith(QStringLiteral("..."))) t.chop(3);
  return t;
}

QList<QKeySequence> sequencesFor(std::string_view key) {
  if (key == "F1") return {QKeySequence(Qt::Key_F1)};
  if (key == "F5") return {QKeySequence(Qt::Key_F5)};
  if (key == "Shift+F5") return {QKeySequence(Qt::SHIFT | Qt::Key_F5)};
  if (key == "Shift+F6") return {QKeySequence(Qt::SHIFT | Qt::Key_F6)};
  // Keypad keys carry a modifier of their own in Qt, so a binding that should work from both parts
  // of the keyboard needs two sequences. A name not listed here yields an empty list, and
  // createKeys then makes no shortcut.
  if (key == "Ctrl+Num+*")
    return {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Asterisk)),
            QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Asterisk))};
  if (key == "+") return {QKeySequence(Qt::Key_Plus), QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Plus))};
  if (key == "-")
    return {QKeySequence(Qt::Key_Minus), QKeySequence(QKeyCombination(Qt::KeypadModifier, Qt::Key_Minus))};
  return {};
}

// The largest font of the family whose line is at most cell pixels high.
QFont fontForCell(const QString& family, int cell) {
  QFont f(family);
  f.setStyleHint(QFont::SansSerif);
  // Tries cell, cell - 1 and so on down to 7 pixels. If even 7 is too high, the loop ends with
  // that size set and the font is returned all the same.
  for (int px = cell; px > 6; --px) {
    f.setPixelSize(px);
    if (QFontMetrics(f).height() <= cell) break;
  }
  return f;
}

// The font of list rows, headers and status fields: the largest of the family whose line fits the
// cell and whose widest time and "Connect" title fit their folder columns. The columns stand at
// fixed pixel stops laid out for Arial; where the desktop maps that name to a wider face, or its
// base height is larger, the font steps down, trying the face's semi-condensed form at each size.
QFont fontForRows(const QString& family, int cell) {
  const auto& stops = send_folder_stops();
  const auto boxes = column_boxes(stops, stops.size(), stops.back().x + kLastColumnWidth);
  const int timeWidth = boxes[2].right - boxes[2].left;
  const int connectWidth = boxes[6].right - boxes[6].left;
  // Box 0 is the bitmap column, which has no title, so box 6 goes with title 5 of the
  // tab-separated header.
  const QString connect = str(kStrSendHeader).section(u'\t', 5, 5);
  for (int px = cell; px > 6; --px) {
    // Stretch is the inner loop, so the condensed face at 15 pixels is preferred to the normal one
    // at 14.
    for (int stretch : {int(QFont::Unstretched), int(QFont::SemiCondensed)}) {
      QFont f(family);
      f.setStyleHint(QFont::SansSerif);
      f.setPixelSize(px);
      f.setStretch(stretch);
      const QFontMetrics m(f);
      if (m.height() <= cell && m.horizontalAdvance(QStringLiteral("12:00p")) <= timeWidth &&
          m.horizontalAdvance(connect) <= connectWidth)
        return f;
    }
  }
  // No size fitted both columns, so settle for one that fits the height.
  return fontForCell(family, cell);
}

Placement placementOf(const QRect& normal, Qt::WindowStates state, QPoint icon = {-1, -1}) {
  Placement p;
  // Minimised is tested first, because a window can carry both flags at once.
  p.show = state & Qt::WindowMinimized   ? Placement::Minimised
           : state & Qt::WindowMaximized ? Placement::Maximised
                                         : Placement::Normal;
  p.min_x = icon.x();
  p.min_y = icon.y();
  p.left = normal.left();
  p.top = normal.top();
  // Right and bottom are one past the last pixel, unlike QRect::right(): left 10 and width 520
  // give 530. rectOf subtracts them back to the same width.
  p.right = normal.left() + normal.width();
  p.bottom = normal.top() + normal.height();
  return p;
}

// A refresh's progress in the status bar's message field, drawn as it moves: the refresh runs on
// this thread and the event loop does not get to paint until it is over.
class ProgressUi : public RefreshUi {
 public:
  explicit ProgressUi(MainWindow& w) : w_(w) {}
  void begin_wait() override { w_.beginWait(); }
  void end_wait() override { w_.endWait(); }
  void show_progress(int id) override {
    w_.ShowProgress(id);
    w_.messageField()->repaint();
  }
  void step_progress(int index, int count) override {
    // The field is redrawn when the filled part has changed, not at each step, so a long listing
    // does not pay for one repaint per row.
    const int before = w_.messageField()->progressFilled();
    w_.StepProgress(index, count);
    if (w_.messageField()->progressFilled() != before && w_.messageField()->isVisible()) w_.messageField()->repaint();
  }
  void end_progress() override { w_.EndProgress(); }

 private:
  MainWindow& w_;
};

// The person and group windows' "Loading phone directory..." in the status bar's message field.
DirectoryProgress directoryProgress(MainWindow& w) {
  // The callbacks hold the window by reference, so they must not be kept beyond its life.
  return {[&w](const std::string& text) {
            if (w.statusBar()->isVisible()) w.messageField()->showProgress(QString::fromStdString(text));
            w.messageField()->repaint();
          },
          [&w](int index, int count) { w.StepProgress(index, count); }, [&w] { w.EndProgress(); }};
}

QRect rectOf(const Placement& p) { return QRect(p.left, p.top, p.right - p.left, p.bottom - p.top); }
// Turns down a stored rectangle that is empty, inverted or smaller than 50 by 30; the window then
// keeps the place it has.
bool usable(const Placement& p) { return p.right - p.left >= 50 && p.bottom - p.top >= 30; }

}  // namespace

// The settings and the transport are dereferenced here, so the caller must supply them. The
// chooser, the URL opener and the program folder may be left empty and get defaults below.
MainWindow::MainWindow(ShellServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), store_(*services_.settings), link_(*services_.transport) {
  setObjectName(QStringLiteral("Brivon"));
  setWindowTitle(str(services_.titleText));
  setWindowIcon(programIcon(2));
  link::set_string_table(&client_strings());

  if (!services_.chooser) services_.chooser = logon::makeServerChooser(this);
  if (!services_.openUrl) services_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  if (services_.programFolder.isEmpty()) services_.programFolder = QCoreApplication::applicationDirPath();
  // Comes after the defaults above, as logonPrompts() hands on the chooser.
  session_ = std::make_unique<link::Session>(link_, store_, logonPrompts(), services_.environment);

  // Sets base_, from which the tool strip, the status bar and the rows take their heights, so it
  // runs before they are created.
  chooseFonts();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mdi_ = new QMdiArea(central);
  mdi_->setObjectName(QStringLiteral("mdi"));
  // createMenus looks the actions up with at(), so they must exist before it runs.
  createActions();
  createToolBar();
  layout->addWidget(toolStrip_);
  layout->addWidget(mdi_, 1);
  setCentralWidget(central);
  folders_ = std::make_unique<Folders>(link_, RowTexts::from(client_strings()));
  createFolderWindows();
  createMenus();
  createStatusBar();
  createKeys();

  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* w) {
    // Qt sends null when the last active sub-window is deactivated; the states and the tick then
    // stay as they were.
    if (!w) return;
    UpdateCommandStates(activeFolder());
    (w == send_ ? sendListAction_ : receiveListAction_)->setChecked(true);
  });
  housekeepingTimer_.setInterval(kHousekeepingMs);
  connect(&housekeepingTimer_, &QTimer::timeout, this, &MainWindow::housekeepingTick);
  clockTimer_.setSingleShot(true);
  connect(&clockTimer_, &QTimer::timeout, this, &MainWindow::clockTick);
  resizeToFitScreen();
  // Nobody is logged on yet, so the commands start in the state for no folder.
  UpdateCommandStates(Folder::None);
}

MainWindow::~MainWindow() {
  // The folder windows' models watch the rows in folders_, which goes before the child widgets do.
  delete send_;
  delete receive_;
  send_ = receive_ = nullptr;
  // No tick may reach the session once it is gone. The session works over the link, so it is
  // dropped before the link is closed.
  housekeepingTimer_.stop();
  clockTimer_.stop();
  session_.reset();
  link_.disconnect();
}

void MainWindow::chooseFonts() {
  // The base height is the caption height; rows and status fields use "Arial" 4 pixels smaller,
  // dialog controls 5 pixels smaller.
  // Qt has no system caption metric outside its own title bars; a caption is the interface font's
  // line and six pixels, as on the desktops this program comes from.
  base_ = std::clamp(fontMetrics().height() + 6, 18, 30);
  // With an interface font line of 14 pixels the base is 20, so rows get a cell of 16 and dialogs
  // one of 15. A line of 30 would give 36, which is held to 30.
  listFont_ = fontForRows(QStringLiteral("Arial"), base_ - 4);
  dialogFont_ = fontForCell(QStringLiteral("Arial"), base_ - 5);
}

// Makes one action per row of the command table, named "cmd" and its id. The menu bar uses these
// very objects, so enabling or ticking one here shows in the menu at once.
void MainWindow::createActions() {
  for (const CommandInfo& c : command_table()) {
    auto* a = new QAction(QString::fromUtf8(c.menu_text.data(), qsizetype(c.menu_text.size())), this);
    a->setObjectName(QStringLiteral("cmd%1").arg(c.id));
    a->setStatusTip(statusHelp(c.id));
    a->setCheckable(c.checkable);
    const int id = c.id;
    connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
    actions_[c.id] = a;
  }
  // Ticks to begin with; applyViewSettings replaces them with the stored values in start().
  actions_[kCmdShowErrors]->setChecked(true);
  actions_[kCmdToolbar]->setChecked(true);
  actions_[kCmdStatusBar]->setChecked(true);
}

void MainWindow::createMenus() {
  for (const PopupInfo& p : menu_bar()) {
    QMenu* menu = menuBar()->addMenu(QString::fromUtf8(p.title.data(), qsizetype(p.title.size())));
    for (int id : p.items) {
      // Id 0 stands for a separator. The lookup with at() throws for an id without an action, so a
      // menu may list just ids that the command table has.
      if (id == 0) menu->addSeparator();
      else menu->addAction(actions_.at(id));
    }
    if (p.popup == Popup::Window) {
      menu->addSeparator();
      // An action group is exclusive by default, so ticking one folder unticks the other.
      windowList_ = new QActionGroup(this);
      sendListAction_ = menu->addAction(QStringLiteral("&1 ") + str(kStrSendFolder));
      receiveListAction_ = menu->addAction(QStringLiteral("&2 ") + str(kStrReceiveFolder));
      sendListAction_->setStatusTip(statusHelp(kStrSelectSendFolder));
      receiveListAction_->setStatusTip(statusHelp(kStrSelectReceiveFolder));
      for (QAction* a : {sendListAction_, receiveListAction_}) {
        a->setCheckable(true);
        windowList_->addAction(a);
      }
      connect(sendListAction_, &QAction::triggered, this, [this] {
        // Restored first, because activating a minimised sub-window leaves it an icon.
        if (send_->isMinimized()) send_->showNormal();
        mdi_->setActiveSubWindow(send_);
      });
      connect(receiveListAction_, &QAction::triggered, this, [this] {
        if (receive_->isMinimized()) receive_->showNormal();
        mdi_->setActiveSubWindow(receive_);
      });
    }
  }
  for (Folder f : {Folder::Send, Folder::Receive}) {
    auto* menu = new QMenu(this);
    menu->setObjectName(f == Folder::Send ? QStringLiteral("sendContext") : QStringLiteral("receiveContext"));
    for (int id : context_menu(f)) {
      if (id == 0) {
        menu->addSeparator();
        continue;
      }
      // A context entry is an action of its own, not the menu bar's: it shows the text without the
      // key and is enabled by a rule of its own. UpdateCommandStates reads the command id back
      // from its name, so the prefix must stay three letters long.
      QAction* a = menu->addAction(actions_.at(id)->text().section(u'\t', 0, 0));
      a->setObjectName(QStringLiteral("ctx%1").arg(id));
      a->setStatusTip(statusHelp(id));
      connect(a, &QAction::triggered, this, [this, id] { runCommand(id); });
    }
    contextMenus_[f] = menu;
  }
}

void MainWindow::createToolBar() {
  toolStrip_ = new QWidget(this);
  toolStrip_->setObjectName(QStringLiteral("toolBar"));
  toolStrip_->setFixedHeight(base_ + 11);
  toolStrip_->setAutoFillBackground(true);
  const auto buttons = tool_bar();
  for (size_t i = 0; i < buttons.size(); ++i) {
    const ToolButtonInfo& info = buttons[i];
    auto* b = new controls::FxButton(toolStrip_, info.command);
    b->setObjectName(QStringLiteral("tool%1").arg(info.command));
    b->setPicture(info.command, (u32(20) << 16) | 20, toolPicture(info.command));
    b->setToolTip(str(info.help_card));
    b->setStatusTip(statusHelp(info.command));
    // Lets eventFilter show the button's help text when the mouse enters and clear it when the
    // mouse leaves.
    b->installEventFilter(this);
    connect(b, &controls::FxButton::command, this, [this](int id) { runCommand(id); });
    buttons_[info.command] = b;
  }
  // Placed from the left, centred in the strip's height.
  const int y = (toolStrip_->height() - kToolButtonSize) / 2;
  // These are the positions for style 0; applyViewSettings moves the buttons once the stored style
  // is known.
  for (size_t i = 0; i < buttons.size(); ++i) buttons_[buttons[i].command]->move(tool_button_x(i, 0), y);
}

void MainWindow::createStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("statusBar"));
  bar->setSizeGripEnabled(false);
  bar->setFixedHeight(base_ + 5);
  message_ = new MessageField(bar);
  user_ = new RowTextField(100, bar);
  user_->setObjectName(QStringLiteral("userField"));
  clock_ = new RowTextField(80, bar);
  clock_->setObjectName(QStringLiteral("clockField"));
  for (QWidget* w : std::initializer_list<QWidget*>{message_, user_, clock_}) w->setFont(listFont_);
  bar->addWidget(message_, 1);
  bar->addPermanentWidget(user_);
  bar->addPermanentWidget(clock_);
}

// One binding may give more than one shortcut. They are not switched off along with the menu
// items: a key pressed at the wrong time still reaches runCommand, whose own test turns it down.
void MainWindow::createKeys() {
  for (const KeyBinding& k : main_keys()) {
    for (const QKeySequence& seq : sequencesFor(k.key)) {
      auto* s = new QShortcut(seq, this);
      const int id = k.command;
      connect(s, &QShortcut::activated, this, [this, id] { runCommand(id); });
    }
  }
}

// Builds both folder windows alike and wires their signals: command numbers go to runCommand,
// while a click on an envelope goes straight to expand or collapse, depending on the state of that
// row. The rows come from folders_, which must therefore exist already.
void MainWindow::createFolderWindows() {
  for (Folder f : {Folder::Send, Folder::Receive}) {
    auto* folder = new FolderWindow(f, folders_->rows(f), folders_->texts(), listFont_, base_ - 4);
    auto* sub = new FolderSubWindow(folder);
    sub->setWindowTitle(str(f == Folder::Send ? kStrSendFolder : kStrReceiveFolder));
    sub->setWindowIcon(programIcon(f == Folder::Send ? 3 : 4));
    mdi_->addSubWindow(sub);
    connect(folder->list(), &FolderList::commandRequested, this, [this](int id) { runCommand(id); });
    connect(folder->list(), &FolderList::contextMenuAt, this, [this, f](QPoint at) { showContextMenu(f, at); });
    connect(folder->list(), &FolderList::envelopeClicked, this, [this](int row) {
      if (folders_->send()[size_t(row)].expanded()) collapseEnvelope(size_t(row));
      else expandEnvelope(size_t(row));
    });
    (f == Folder::Send ? send_ : receive_) = sub;
  }
  send_->resize(520, 300);
  receive_->resize(520, 300);
  // Files dropped from the desktop's file manager onto the send folder open Schedule Fax with them.
  send_->setAcceptDrops(true);
  // Drags arrive at the sub-window, so that is the object watched; eventFilter decides what it
  // takes.
  send_->installEventFilter(this);
}

// ---- commands

QAction* MainWindow::action(int id) const {
  // The id is made canonical before the lookup; one without an action gives null.
  auto it = actions_.find(canonical_command(id));
  return it == actions_.end() ? nullptr : it->second;
}

controls::FxButton* MainWindow::toolButton(int command) const {
  auto it = buttons_.find(command);
  return it == buttons_.end() ? nullptr : it->second;
}

QMenu* MainWindow::contextMenu(Folder folder) const {
  auto it = contextMenus_.find(folder);
  return it == contextMenus_.end() ? nullptr : it->second;
}

FolderSubWindow* MainWindow::folderWindow(Folder folder) const {
  return folder == Folder::Send ? send_ : folder == Folder::Receive ? receive_ : nullptr;
}

Folder MainWindow::activeFolder() const {
  // currentSubWindow, unlike activeSubWindow, still answers while another application has the
  // focus, so the timers know the folder in front even then.
  QMdiSubWindow* w = mdi_->currentSubWindow();
  return w == send_ ? Folder::Send : w == receive_ ? Folder::Receive : Folder::None;
}

// Works out anew which menu items, buttons and context entries are enabled, from the folder given
// and the user's rights. It has to be called after a logon, a logoff or a change of folder, as the
// rights are read at the time of the call.
void MainWindow::UpdateCommandStates(Folder active) {
  const u32 rights = session_->rights();
  for (auto& [id, a] : actions_) a->setEnabled(menu_enabled(id, active, rights));
  for (auto& [id, b] : buttons_) b->enable(tool_button_enabled(id, active, rights));
  // Context entries have just their name to go by: "ctx12" without its first three letters is
  // command 12. Their state depends on the rights and not on the folder.
  for (auto& [folder, menu] : contextMenus_)
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) a->setEnabled(context_enabled(a->objectName().mid(3).toInt(), rights));
}

// Runs the command from the event loop, after the present handler has returned. So start(), a
// timer tick or another command can ask for a logoff or an exit without having the session pulled
// away beneath it.
void MainWindow::postCommand(int id) {
  QMetaObject::invokeMethod(this, [this, id] { runCommand(id); }, Qt::QueuedConnection);
}

void MainWindow::showContextMenu(Folder folder, QPoint globalPos) {
  // Refused for a folder that is not in front, as commands are judged by the active folder. The
  // states are brought up to date just before the menu opens.
  if (activeFolder() != folder) return;
  UpdateCommandStates(folder);
  contextMenus_.at(folder)->popup(globalPos);
}

void MainWindow::notInThisBuild(const CommandInfo& c) {
  link::MessageWithText(kStrNotInThisBuild, kStrTitle, link::Buttons::Ok, link::Icon::Information,
                        plainMenuText(c.menu_text).toStdString());
}

// The setting leads and the tick follows. Setting the tick outright gives the right result from
// the menu, where Qt has already flipped it, and from a key or button, where it has not.
void MainWindow::toggle(bool& value, int id) {
  value = !value;
  actions_.at(id)->setChecked(value);
}

// Common entry for commands whatever their source. An id not in the table is ignored, then may_run
// is asked with the active folder and the rights, and the switch does the work last. Because the
// test is made here, a menu item left enabled by mistake cannot get a command through.
void MainWindow::runCommand(int id) {
  QToolTip::hideText();
  const CommandInfo* c = find_command(id);
  if (!c) return;
  const Folder active = activeFolder();
  if (!may_run(c->id, active, session_->rights())) {
    // Checkable items flip their own tick when clicked; a refused command keeps the old one.
    if (c->checkable) applyViewSettings();
    return;
  }
  QString failed;  // what the status bar says after a command whose server request failed
  switch (c->id) {
    case kCmdPrinterSetup: {
      QPrintDialog dialog(&printer(), this);
      dialog.setWindowTitle(QStringLiteral("Printer Setup"));
      dialog.setOptions(QAbstractPrintDialog::PrintDialogOptions());
      dialog.exec();
      break;
    }
    case kCmdLogoff:
      // logOff() goes on to a new logon. If that fails the program closes, but by a posted
      // command, after this one has finished.
      if (!logOff()) postCommand(kCmdExit);
      break;
    case kCmdExit: close(); break;
    case kCmdShowErrors:
      toggle(settings_.show_errors, c->id);
      // The option is applied when a folder is read, so the one in front is read again; the other
      // follows at its next refresh.
      if (active != Folder::None) refreshFolder(active);
      break;
    case kCmdExpandByDefault: toggle(settings_.expand_all, c->id); break;
    case kCmdExpandEnvelope: expandEnvelope(); break;
    case kCmdCollapseEnvelope: collapseEnvelope(); break;
    // Expanding all is a new listing with the option forced for this one call; the stored setting
    // stays as it is.
    case kCmdExpandAll: refreshFolder(Folder::Send, true); break;
    case kCmdRefresh:
      if (active != Folder::None) refreshFolder(active);
      break;
    case kCmdToolbar:
      toggle(settings_.toolbar, c->id);
      applyViewSettings();
      break;
    case kCmdStatusBar:
      toggle(settings_.status_bar, c->id);
      applyViewSettings();
      break;
    case kCmdPreferences: {
      PreferencesDialog dialog(preferences_of(settings_), this);
      dialog.setFont(dialogFont_);
      if (dialog.exec() == QDialog::Accepted) applyPreferences(dialog.value());
      break;
    }
    case kCmdSaveOnExit: toggle(settings_.save_settings, c->id); break;
    case kCmdSaveNow: saveSettingsNow(); break;
    case kCmdSelectServer: session_->choose_server(); break;
    case kCmdPrintDirectory: listings::runPrintDirectory(this, *session_, printer()); break;
    case kCmdActivityReports: report_windows::runActivityReports(this, session_->link(), printer()); break;
    case kCmdSelectDirectory:
      // The text is held in a variable, since the line after the switch would wipe one written to
      // the status bar here.
      if (!runSelectPhoneDirectory(this, *session_)) failed = QString::fromUtf8(kTextCannotList);
      break;
    case kCmdPersons: runPersonDirectory(this, *session_, directoryProgress(*this)); break;
    case kCmdGroups: runGroupDirectory(this, *session_, directoryProgress(*this)); break;
    case kCmdImportDirectory: runImportDirectory(this, *session_, directoryProgress(*this)); break;
    case kCmdExportDirectory: runExportDirectory(this, *session_, directoryProgress(*this)); break;
    case kCmdChangePassword:
      // A dialog supplied by the caller takes precedence over the standard one.
      if (services_.changePassword) services_.changePassword(this, *session_);
      else logon::runChangePassword(this, *session_);
      break;
    case kCmdCascade: cascadeFolders(); break;
    case kCmdTile: tileFolders(false); break;
    case kCmdTileVertically: tileFolders(true); break;
    case kCmdArrangeIcons: arrangeIcons(); break;
    case kCmdHelpContents: openHelp({}); break;
    case kCmdHelpSearch: openHelp(QStringLiteral("commands")); break;
    case kCmdHelpOnHelp: openHelp(QStringLiteral("using-help")); break;
    case kCmdScheduleFax: scheduleFax(); break;
    case kCmdDetails: EventActions(*this).details(); break;
    case kCmdCancel: EventActions(*this).cancel(); break;
    case kCmdDelete: EventActions(*this).deleteEvent(); break;
    case kCmdDeleteFolders: EventActions(*this).deleteFolders(); break;
    case kCmdReschedule: EventActions(*this).reschedule(); break;
    case kCmdForward: EventActions(*this).forward(); break;
    case kCmdRoute: EventActions(*this).route(); break;
    case kCmdView: faxActions().view(); break;
    case kCmdPrint: faxActions().print(); break;
    case kCmdSave: faxActions().save(); break;
    case kCmdSetCoverPage: faxActions().setCoverPage(); break;
    case kCmdUserProfiles: runAdminCommand(*this, c->id); break;
    case kCmdDeviceSetup: runAdminCommand(*this, c->id); break;
    case kCmdGatewaySetup: runAdminCommand(*this, c->id); break;
    case kCmdSystemConfiguration: runAdminCommand(*this, c->id); break;
    case kCmdMonitorActivity: runMonitorActivity(*this); break;
    case kCmdAbout: {
      AboutDialog about(this);
      about.setFont(dialogFont_);
      about.exec();
      break;
    }
    default:
      // Commands without a case end here; those marked for later say so in a box, and others do
      // nothing.
      if (c->work == Work::Later) notInThisBuild(*c);
      break;
  }
  // Cleared after every command, but for a failed request or a folder that could not be read to its end.
  message_->setText(failed.isEmpty() ? brokenListing_ : failed);
}

// ---- settings and windows

void MainWindow::applyViewSettings() {
  // Copies the settings to the widgets and the ticks. Ticks are set from their settings, not
  // flipped, so repeated calls do no harm; runCommand relies on this to undo the tick of a refused
  // command.
  toolStrip_->setVisible(settings_.toolbar);
  statusBar()->setVisible(settings_.status_bar);
  actions_.at(kCmdToolbar)->setChecked(settings_.toolbar);
  actions_.at(kCmdStatusBar)->setChecked(settings_.status_bar);
  actions_.at(kCmdShowErrors)->setChecked(settings_.show_errors);
  actions_.at(kCmdExpandByDefault)->setChecked(settings_.expand_all);
  actions_.at(kCmdSaveOnExit)->setChecked(settings_.save_settings);
  const int y = (toolStrip_->height() - kToolButtonSize) / 2;
  const auto buttons = tool_bar();
  for (size_t i = 0; i < buttons.size(); ++i) {
    controls::FxButton* b = buttons_.at(buttons[i].command);
    b->move(tool_button_x(i, settings_.toolbar_style), y);
    b->setLook(int(settings_.toolbar_style));
  }
}

void MainWindow::applyPreferences(const Preferences& p) {
  // Written at once whatever "Save Settings" says; a key that cannot be written keeps the store as
  // it was, the running program still uses the new values.
  (void)apply_preferences(store_, settings_, p);
  // Passes the new intervals on now, so that they hold without a restart.
  housekeeping_.configure(settings_.logoff, settings_.logoff_interval, settings_.refresh, settings_.refresh_interval);
}

WindowPlacements MainWindow::currentPlacements() const {
  WindowPlacements p;
  // Falls back on the present rectangle when Qt has no valid normal geometry for the window.
  p.main = placementOf(normalGeometry().isValid() ? normalGeometry() : geometry(), windowState());
  for (FolderSubWindow* sub : {send_, receive_}) {
    const QRect normal = sub->normalRect();
    // A position is noted for an icon; otherwise the pair is (-1, -1).
    const QPoint icon = sub->isMinimized() ? sub->pos() : QPoint(-1, -1);
    (sub == send_ ? p.send : p.receive) = placementOf(normal, sub->windowState(), icon);
  }
  return p;
}

void MainWindow::saveSettingsNow() {
  // Taken at this moment, so a save records where the windows stand now. The column stops follow
  // under values of their own, one per folder.
  settings_.placements = currentPlacements();
  // A key that cannot be written leaves the stored settings as they were.
  if (!save_settings(store_, settings_)) return;
  for (Folder f : {Folder::Send, Folder::Receive})
    (void)store_.set(platform::kClientSettingsKey, columnsValue(f), stops_text(folderWindow(f)->folderWindow()->stops()));
}

void MainWindow::restoreColumns() {
  for (Folder f : {Folder::Send, Folder::Receive}) {
    FolderWindow* window = folderWindow(f)->folderWindow();
    const auto text = store_.get_text(platform::kClientSettingsKey, columnsValue(f));
    // A missing or damaged value keeps the columns as they are drawn by default.
    if (!text) continue;
    if (auto stops = parse_stops(*text, f == Folder::Send ? send_folder_stops() : receive_folder_stops()))
      window->setStops(std::move(*stops));
  }
}

void MainWindow::resizeToFitScreen() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    resize(760, 520);
    return;
  }
  const QRect room = screen->availableGeometry();
  const ScreenRoom size = first_run_size({room.width(), room.height()});
  // The frame comes on top of the size asked for.
  const QSize frame = frameGeometry().size() - geometry().size();
  // The size asked for includes the frame, so the frame is taken off, down to a least size of 200
  // by 150.
  resize(std::max(200, size.width - frame.width()), std::max(150, size.height - frame.height()));
  // Puts one centre on the other: in a free area of 1920 by 1040 starting at 0, a window of 800 by
  // 600 moves to 959 - 399 = 560 and 519 - 299 = 220.
  move(room.center() - rect().center());
}

void MainWindow::restorePlacements(const WindowPlacements& p) {
  for (FolderSubWindow* sub : {send_, receive_}) {
    const Placement& pl = sub == send_ ? p.send : p.receive;
    // The rectangle is set before the state changes, so that FolderSubWindow notes it as the
    // normal place. Set after showMinimized(), it would apply to the icon instead.
    if (usable(pl)) sub->setGeometry(rectOf(pl));
    if (pl.show == Placement::Minimised) sub->showMinimized();
    else if (pl.show == Placement::Maximised) sub->showMaximized();
  }
}

void MainWindow::cascadeFolders() {
  // The active window last, so it ends on top; each one title bar further down and right.
  std::vector<QMdiSubWindow*> open;
  for (FolderSubWindow* sub : {send_, receive_})
    if (!sub->isMinimized() && sub != mdi_->currentSubWindow()) open.push_back(sub);
  if (auto* current = mdi_->currentSubWindow(); current && !current->isMinimized()) open.push_back(current);
  if (open.empty()) return;
  const QRect area = mdi_->viewport()->rect();
  const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
  const int n = int(open.size());
  // Room is left for the steps and a margin. For two windows in 800 by 600 with a step of 24, the
  // width is 800 - 24 - 133 = 643 and the height 600 - 24 - 75 = 501; the second, at (24, 24),
  // ends at 667 and 525.
  const int w = std::max(200, area.width() - (n - 1) * step - area.width() / 6);
  const int h = std::max(120, area.height() - (n - 1) * step - area.height() / 8);
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = open[size_t(i)];
    if (sub->isMaximized()) sub->showNormal();
    sub->setGeometry(i * step, i * step, w, h);
    sub->raise();
  }
}

void MainWindow::tileFolders(bool vertically) {
  std::vector<QMdiSubWindow*> open;
  for (FolderSubWindow* sub : {send_, receive_})
    if (!sub->isMinimized()) open.push_back(sub);
  if (open.empty()) return;
  const QRect area = mdi_->viewport()->rect();
  const int n = int(open.size());
  for (int i = 0; i < n; ++i) {
    if (open[size_t(i)]->isMaximized()) open[size_t(i)]->showNormal();
    if (vertically) {
      // The last window takes what the division leaves over: 801 pixels for two give 400 and 401.
      const int w = area.width() / n;
      open[size_t(i)]->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
    } else {
      const int h = area.height() / n;
      open[size_t(i)]->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
    }
  }
}

void MainWindow::arrangeIcons() {
  // Minimised folder windows in a row along the bottom of the area.
  int x = 0;
  const int bottom = mdi_->viewport()->height();
  for (FolderSubWindow* sub : {send_, receive_}) {
    if (!sub->isMinimized()) continue;
    // Stands the icon on the bottom edge: in an area 600 high, one 30 high goes to y = 570. The
    // next begins where this one ends.
    sub->move(x, bottom - sub->height());
    x += sub->width();
  }
}

void MainWindow::openHelp(const QString& fragment) {
  // Looked for on each call, so a page installed while the program runs is found. If none exists,
  // the box names the first place tried. Otherwise the desktop's browser is asked first, and the
  // window of our own is made once and used again.
  const QString page = findHelpPage(services_.programFolder);
  if (page.isEmpty()) {
    link::MessageWithText(kStrHelpNotFound, link::kStrError, link::Buttons::Ok, link::Icon::Warning,
                          helpPageCandidates(services_.programFolder).first().toStdString());
    return;
  }
  QUrl url = QUrl::fromLocalFile(page);
  if (!fragment.isEmpty()) url.setFragment(fragment);
  if (services_.openUrl(url)) return;
  // No browser could be started: the page in a window of our own.
  if (!helpWindow_) helpWindow_ = new HelpWindow(this);
  helpWindow_->showPage(url);
}

void MainWindow::bringForward() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// ---- start-up and timers

bool MainWindow::start() {
  // The key is created before it is read. The outcome is not acted on: the program runs with
  // whatever read_settings returns.
  const Result<bool> created = ensure_settings_key(store_);
  settings_ = read_settings(store_);
  housekeeping_.configure(settings_.logoff, settings_.logoff_interval, settings_.refresh, settings_.refresh_interval);
  // Having no stored placements is what marks a first run.
  const bool firstRun = !settings_.placements;
  if (settings_.placements && usable(settings_.placements->main)) setGeometry(rectOf(settings_.placements->main));
  applyViewSettings();
  // Shown before the folder windows are arranged, since cascading and the icon row measure the
  // folder area, which gets its real size from the layout.
  if (settings_.placements && settings_.placements->main.show == Placement::Maximised) showMaximized();
  else show();
  mdi_->setActiveSubWindow(send_);
  if (firstRun) {
    cascadeFolders();
    // Saved at once, so that the next start finds placements and takes the other branch.
    saveSettingsNow();
  } else {
    restorePlacements(*settings_.placements);
    // The stored icon positions are not used; the icons are lined up afresh once the minimised
    // states are back.
    arrangeIcons();
    restoreColumns();
  }
  (void)created;

  CtlFxRegister();
  clockTick();
  // The exit is posted, so it runs when the event loop gets to it, and the housekeeping timer is
  // left off.
  if (!logOn()) {
    postCommand(kCmdExit);
    return false;
  }
  housekeepingTimer_.start();
  return true;
}

void MainWindow::housekeepingTick() {
  // A due logoff ends the tick, as a refresh would be wasted on a session about to close. The
  // pending row is updated on ticks that do neither.
  const TickAction a = housekeeping_.tick(session_->logged_on(), activeFolder() == Folder::Send);
  if (a.logoff) {
    postCommand(kCmdLogoff);
    return;
  }
  if (a.refresh_folders) {
    if (!send_->isMinimized()) refreshFolder(Folder::Send);
    if (!receive_->isMinimized()) refreshFolder(Folder::Receive);
    // refreshFolder restarts the countdown itself, but with both windows minimised it is not
    // called, and the countdown still has to start again.
    housekeeping_.restart_refresh();
    return;
  }
  if (a.update_pending) updatePendingRow();
}

// Sets the text and starts the single-shot timer for the next minute. At 45.2 seconds past, 60000
// - 45200 leaves 14800 ms. At 59.5 seconds the 500 ms left are raised to 1000, so a timer that
// fires a little early cannot set off a burst of ticks.
void MainWindow::clockTick() {
  const QTime now = QTime::currentTime();
  clock_->setText(QString::fromStdString(clock_text(now.hour(), now.minute(), client_strings().text(link::kStrAm),
                                                    client_strings().text(link::kStrPm))));
  // Redrawn every 60 seconds, on the minute so the clock never lags.
  clockTimer_.start(std::max(1000, kClockMs - (now.second() * 1000 + now.msec())));
}

FolderOptions MainWindow::folderOptions() const {
  return {.show_errors = settings_.show_errors, .expand_all = settings_.expand_all,
          .reverse_log = settings_.reverse_log};
}

// Reads a folder anew while keeping the view steady: the top row is noted before and restored
// after a full listing. The countdown starts again even when nobody is logged on, and the signal
// goes out then too, but the listing itself needs a session.
void MainWindow::refreshFolder(Folder folder, bool expandAll) {
  housekeeping_.restart_refresh();
  FolderSubWindow* sub = folderWindow(folder);
  if (!sub) return;
  emit folderRefreshRequested(folder);
  if (!session_->logged_on()) return;
  FolderWindow* window = sub->folderWindow();
  window->noteTopRow();
  FolderOptions options = folderOptions();
  // Alters this call's copy of the options, not the setting.
  if (expandAll) options.expand_all = true;
  ProgressUi ui(*this);
  const RefreshOutcome outcome = folders_->refresh(folder, {session_->user_id(), session_->rights()}, options, ui);
  // A full listing clears an earlier failure and a broken one is reported; with neither, the
  // scroll position and the kept message are left alone.
  if (outcome.listed) {
    window->restoreTopRow();
    brokenListing_.clear();
  } else if (outcome.broken()) {
    showBrokenListing(folder);
  }
  if (outcome.new_faxes && settings_.notify) {
    faxActions().announceNewFaxes();
    (void)link::Message(kStrNewFaxes, kStrFaxNotification, link::Buttons::Ok, link::Icon::Warning);
  }
}

void MainWindow::showBrokenListing(Folder folder) {
  // The list keeps what it showed; the status bar says it is not current. The message comes once
  // until a refresh gets through again, not at every tick of the housekeeping timer.
  const bool first = brokenListing_.isEmpty();
  // Kept as well as shown, because runCommand puts this text back in the status bar after a
  // command.
  brokenListing_ = QString::fromStdString(broken_refresh_text(folder));
  message_->setText(brokenListing_);
  if (first) (void)link::Message(link::kStrServerNotFound, link::kStrWarning, link::Buttons::Ok, link::Icon::Error);
}

void MainWindow::expandEnvelope(std::optional<size_t> row) {
  // Without a row given, the selected one is taken, and with no selection nothing happens.
  // Expanding needs a session; collapsing does not.
  if (!row) row = folders_->send().selected();
  if (row && session_->logged_on()) folders_->expand(*row, folderOptions());
}

void MainWindow::collapseEnvelope(std::optional<size_t> row) {
  if (!row) row = folders_->send().selected();
  if (row) folders_->collapse(*row);
}

void MainWindow::updatePendingRow() {
  if (activeFolder() == Folder::Send && session_->logged_on()) folders_->update_pending();
}

// ---- progress

void MainWindow::ShowProgress(int stringId) {
  // Qt stacks override cursors, so the flag makes sure that several calls push one cursor and
  // EndProgress takes off exactly that one. It is separate from the count that beginWait keeps.
  if (!progressCursor_) QApplication::setOverrideCursor(Qt::WaitCursor);
  progressCursor_ = true;
  if (statusBar()->isVisible()) message_->showProgress(str(stringId));
}

void MainWindow::StepProgress(int index, int count) { message_->stepProgress(index, count); }

void MainWindow::EndProgress() {
  message_->endProgress();
  if (progressCursor_) QApplication::restoreOverrideCursor();
  progressCursor_ = false;
}

void MainWindow::ShowWorking(bool on) { message_->setText(on ? str(link::kStrWorking) : QString()); }

// ---- logon and logoff

link::LogonPrompts MainWindow::logonPrompts() {
  // Starts from the standard prompts and changes them in two steps: a logon dialog from the caller
  // replaces the question for credentials, then the prompts are wrapped to lift the wait cursor
  // while they are open.
  link::LogonPrompts prompts = logon::desktopLogonPrompts(this, services_.chooser);
  if (services_.logonDialog)
    prompts.ask_credentials = [this](std::string_view name) { return services_.logonDialog(this, name); };
  // The wait cursor is for the server's work; every question and box of the procedure goes without it.
  const auto unwaited = [this](auto ask) {
    return [this, ask = std::move(ask)](auto&&... args) {
      // logOn() holds one wait while the procedure runs, so the count goes from 1 to 0 for the
      // question and back to 1 afterwards.
      endWait();
      auto answer = ask(std::forward<decltype(args)>(args)...);
      beginWait();
      return answer;
    };
  };
  // Wrapped just when set: a wrapper round an empty function would itself count as set, and
  // calling it would throw.
  if (prompts.ask_credentials) prompts.ask_credentials = unwaited(std::move(prompts.ask_credentials));
  if (prompts.choose_server) prompts.choose_server = unwaited(std::move(prompts.choose_server));
  prompts.ask_choose_server = unwaited(std::move(prompts.ask_choose_server));
  // This prompt returns nothing, so the wrapper above, which hands on an answer, does not fit it.
  prompts.step_failed = [this, show = std::move(prompts.step_failed)](const link::LinkError& e) {
    endWait();
    show(e);
    beginWait();
  };
  return prompts;
}

// Logs on, then fills in what depends on it: both folders, the user field and the command states,
// which need the new rights. The countdowns start last, so the time spent on the listings does not
// count towards a logoff.
bool MainWindow::logOn() {
  beginWait();
  const link::LinkStatus r = session_->logon_procedure();
  endWait();
  if (!r) {
    logon::showLogonEnd(r.error());
    return false;
  }
  refreshFolder(Folder::Send);
  refreshFolder(Folder::Receive);
  const std::string user = session_->status_user_text(user_bitmaps(settings_.blood).status_bar);
  user_->setText(QString::fromStdString(user));
  UpdateCommandStates(activeFolder());
  housekeeping_.restart_countdowns();
  return true;
}

// Ends the session and empties the lists before asking for a new logon, so the rows of the last
// user do not stay on view behind the dialog. False means that the new logon failed, and the
// caller then closes the program.
bool MainWindow::logOff() {
  session_->end_session();
  folders_->clear();
  user_->setText({});
  UpdateCommandStates(Folder::None);
  return logOn();
}

QPrinter& MainWindow::printer() {
  // Made on first use and then shared, so what is chosen in Printer Setup holds for later
  // printing.
  if (!printer_) printer_ = std::make_unique<QPrinter>();
  return *printer_;
}

ReceivedFaxActions& MainWindow::faxActions() {
  if (!faxActions_) faxActions_ = std::make_unique<ReceivedFaxActions>(*this);
  return *faxActions_;
}

// Waits nest by counting: the cursor is set when the count goes from 0 to 1 and taken back when it
// returns to 0, so an inner pair changes nothing on screen.
void MainWindow::beginWait() {
  if (waits_++ == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
}

void MainWindow::endWait() {
  // An end without a begin is ignored; restoring then could take off a cursor that another part of
  // the program had pushed.
  if (waits_ > 0 && --waits_ == 0) QApplication::restoreOverrideCursor();
}

// ---- events

void MainWindow::closeEvent(QCloseEvent* e) {
  // Saved while the windows still stand as the user left them. The timers stop before the link is
  // cut, so that no tick turns to a server that is no longer connected.
  if (settings_.save_settings) saveSettingsNow();
  housekeepingTimer_.stop();
  clockTimer_.stop();
  link_.disconnect();
  e->accept();
}

bool MainWindow::event(QEvent* e) {
  // Handled here, as QMainWindow would show the tip with the status bar's own temporary message,
  // which hides the message field.
  if (e->type() == QEvent::StatusTip) {
    // Menu-item help goes to the message field; pop-ups carry none and clear it.
    message_->setText(static_cast<QStatusTipEvent*>(e)->tip().left(64));
    return true;
  }
  return QMainWindow::event(e);
}

namespace {

// The local files of a drop; empty when anything else is dropped.
QStringList dropped_files(const QMimeData* data) {
  QStringList files;
  if (data == nullptr || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // One address that is not a local file turns the whole drop down, so a mixed selection is not
    // scheduled in part.
    if (!url.isLocalFile()) return {};
    files << url.toLocalFile();
  }
  return files;
}

}  // namespace

void MainWindow::scheduleFax(const QStringList& files) {
  // The entries hold bare pointers into these strings, so the list is filled before the second
  // loop and must stay unchanged until ScheduleFax returns. Adding to it later could move the
  // strings and leave the pointers dangling.
  std::vector<std::string> paths;
  for (const QString& f : files) paths.push_back(f.toStdString());
  std::vector<SchedFileEntry> entries;
  for (const std::string& p : paths) entries.push_back(SchedFileEntry{p.c_str(), nullptr, 0, SCHED_TYPE_UNKNOWN});
  // qplan32 keeps its own copy of the link, so it gets this program's message boxes and dialog.
  QplanSetMessageService(link::message_service());
  QplanSetScheduleDialog(&scheduling::qt_schedule_dialog());
  const uint32_t submitted =
      ScheduleFax(this, message_, qplan_channel(link_.faxbios_channel()), qplan_channel(link_.system_channel()),
                  session_->user_id(), entries.empty() ? nullptr : entries.data(), int32_t(entries.size()), nullptr, 0,
                  nullptr, link_.server_name().c_str(), SCHED_MODE_NEW);
  // The folder is read again when something was submitted, so that the new event shows at once.
  if (submitted != 0) refreshFolder(Folder::Send);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* e) {
  if (watched == send_ && (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove)) {
    // A drag-enter event is a drag-move event by inheritance, so one cast serves both. Qt delivers
    // a drop just where the drag was accepted.
    auto* drag = static_cast<QDragMoveEvent*>(e);
    if (!dropped_files(drag->mimeData()).isEmpty() && may_run(kCmdScheduleFax, Folder::Send, session_->rights())) {
      drag->acceptProposedAction();
      return true;
    }
  }
  if (watched == send_ && e->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(e);
    const QStringList files = dropped_files(drop->mimeData());
    // The files and the rights are tested again at the drop and not taken over from the drag.
    if (!files.isEmpty() && may_run(kCmdScheduleFax, Folder::Send, session_->rights())) {
      drop->acceptProposedAction();
      // After the drop has finished: the dialog must not run inside the drag and drop loop.
      QTimer::singleShot(0, this, [this, files] { scheduleFax(files); });
      return true;
    }
  }
  // Noted without being consumed: the event still goes on to its target.
  if (e->type() == QEvent::MouseMove) housekeeping_.mouse_moved();
  if (auto* b = qobject_cast<controls::FxButton*>(watched)) {
    if (e->type() == QEvent::Enter) message_->setText(b->statusTip());
    if (e->type() == QEvent::Leave) message_->setText({});
  }
  return QMainWindow::eventFilter(watched, e);
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Every mouse movement over the window and its children restarts the logoff countdown.
  if (QWindow* w = windowHandle()) {
    // The native window is there once the main window is shown, hence not in the constructor.
    // Mouse moves reach it before Qt hands them to the child widgets, so one filter covers them.
    // Show events can come more than once, so the filter is taken off before it is put on.
    w->removeEventFilter(this);
    w->installEventFilter(this);
  }
}

}  // namespace brivon::client::ui
