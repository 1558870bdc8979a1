#include "folder_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "brivon/link/string_table.h"

namespace brivon::client::ui {

HeaderBand::HeaderBand(QString titles, std::vector<ColumnStop> stops, QWidget* parent)
    : QWidget(parent), titles_(std::move(titles)), stops_(std::move(stops)) {
  setObjectName(QStringLiteral("header"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HeaderBand::sizeHint() const { return {200, fontMetrics().height() + 4}; }

void HeaderBand::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.fillRect(r, QColor(192, 192, 192));
  // Raised 3-D frame.
  p.setPen(Qt::white);
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(QColor(128, 128, 128));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  p.setFont(font());
  paintRowText(p, r.adjusted(1, 1, -1, -1), titles_, stops_, Qt::black);
}

FolderList::FolderList(Folder folder, QWidget* parent) : QListView(parent), folder_(folder) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

std::optional<int> FolderList::commandForKey(const QKeyEvent& e) const {
  const bool keypad = e.modifiers() & Qt::KeypadModifier;
  const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
  if (mods != Qt::NoModifier) return std::nullopt;
  switch (e.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return kCmdDetails;
    case Qt::Key_Delete: return kCmdDelete;
    case Qt::Key_Insert:
      if (folder_ == Folder::Send) return kCmdScheduleFax;
      break;
    case Qt::Key_Plus:
      if (folder_ == Folder::Receive && keypad) return kCmdRoute;
      break;
    default: break;
  }
  return std::nullopt;
}

bool FolderList::event(QEvent* e) {
  // The list's own keys come before the main window's key table (numeric-pad "+" routes here).
  if (e->type() == QEvent::ShortcutOverride && commandForKey(*static_cast<QKeyEvent*>(e))) {
    e->accept();
    return true;
  }
  return QListView::event(e);
}

void FolderList::keyPressEvent(QKeyEvent* e) {
  if (auto cmd = commandForKey(*e)) {
    emit commandRequested(*cmd);
    return;
  }
  QListView::keyPressEvent(e);
}

void FolderList::mouseDoubleClickEvent(QMouseEvent* e) {
  QListView::mouseDoubleClickEvent(e);
  if (indexAt(e->position().toPoint()).isValid()) emit commandRequested(kCmdDetails);
}

void FolderList::contextMenuEvent(QContextMenuEvent* e) {
  // The menu belongs to a row: the one under the mouse, or the current one from the keyboard.
  const QModelIndex row = e->reason() == QContextMenuEvent::Mouse ? indexAt(e->pos()) : currentIndex();
  if (!row.isValid()) return;
  if (e->reason() == QContextMenuEvent::Mouse) setCurrentIndex(row);
  emit contextMenuAt(e->globalPos());
}

FolderWindow::FolderWindow(Folder folder, const QFont& listFont, int rowHeight, QWidget* parent)
    : QWidget(parent), folder_(folder), model_(new QStandardItemModel(this)), list_(new FolderList(folder, this)) {
  const bool send = folder == Folder::Send;
  setObjectName(send ? QStringLiteral("SendFolder") : QStringLiteral("RcvFolder"));
  const auto& stops = send ? send_folder_stops() : receive_folder_stops();
  // The header has the same stops less the bitmap column.
  std::vector<ColumnStop> headerStops(stops.begin() + 1, stops.end());
  const int titles = send ? kStrSendHeader : kStrReceiveHeader;
  auto* header = new HeaderBand(QString::fromStdString(std::string(client_strings().text(titles))), headerStops, this);
  header->setFont(listFont);
  list_->setObjectName(send ? QStringLiteral("sendList") : QStringLiteral("receiveList"));
  list_->setFont(listFont);
  list_->setModel(model_);
  list_->setItemDelegate(new RowDelegate(stops, rowHeight, list_));
  setFocusProxy(list_);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header);
  layout->addWidget(list_, 1);
}

FolderSubWindow::FolderSubWindow(FolderWindow* folder, QWidget* parent) : QMdiSubWindow(parent), folder_(folder) {
  setWidget(folder);
  setObjectName(folder->objectName() + QStringLiteral("Window"));
}

void FolderSubWindow::closeEvent(QCloseEvent* e) {
  e->ignore();
  showMinimized();
}

void FolderSubWindow::track() {
  if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) normal_ = geometry();
}

void FolderSubWindow::moveEvent(QMoveEvent* e) {
  QMdiSubWindow::moveEvent(e);
  track();
}

void FolderSubWindow::resizeEvent(QResizeEvent* e) {
  QMdiSubWindow::resizeEvent(e);
  track();
}

}  // namespace brivon::client::ui
