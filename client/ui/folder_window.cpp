/*
 * Builds a folder window from a band of column titles and a list, and keeps both on one set of
 * column stops. A drag in the band goes out as a signal; the window moves the stop and hands the
 * new set to band and row delegate together. Selection runs both ways: the list's current row goes
 * to the core, and the core's choice comes back under a flag that keeps it from echoing. The
 * sub-window turns closing into minimising and remembers its normal rectangle.
 */
#include "folder_window.h"

#include <algorithm>
#include <cstdlib>

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "brivon/link/string_table.h"
#include "column_stops.h"

namespace brivon::client::ui {

HeaderBand::HeaderBand(QString titles, std::vector<ColumnStop> stops, QWidget* parent)
    : QWidget(parent), titles_(std::move(titles)), stops_(std::move(stops)) {
  setObjectName(QStringLiteral("header"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize HeaderBand::sizeHint() const { return {200, fontMetrics().height() + 4}; }

void HeaderBand::setStops(std::vector<ColumnStop> stops) {
  stops_ = std::move(stops);
  update();
}

int HeaderBand::edgeAt(int x) const {
  // The first title's left edge is the bitmap column's end, which stays.
  constexpr int kGrip = 3;
  // Runs from the last stop down to index 1. Where two edges are within reach the right one wins:
  // with stops at 100 and 104, x = 102 gives the one at 104.
  for (size_t i = stops_.size(); i-- > 1;)
    if (std::abs(x - stops_[i].x) <= kGrip) return int(i);
  return -1;
}

void HeaderBand::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) dragged_ = edgeAt(e->position().toPoint().x());
  if (dragged_ < 0) QWidget::mousePressEvent(e);
}

void HeaderBand::mouseMoveEvent(QMouseEvent* e) {
  const int x = e->position().toPoint().x();
  if (dragged_ >= 0) {
    emit edgeDragged(dragged_, x);
    return;
  }
  setCursor(edgeAt(x) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void HeaderBand::mouseReleaseEvent(QMouseEvent* e) {
  if (dragged_ >= 0 && e->button() == Qt::LeftButton) {
    // The release point is reported too, so the column ends where the button came up even if no
    // move event preceded it.
    emit edgeDragged(dragged_, e->position().toPoint().x());
    dragged_ = -1;
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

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
  // The titles stand on the same stops as the rows below, which start at the window's left edge.
  paintRowText(p, r.adjusted(0, 1, -1, -1), titles_, stops_, Qt::black);
}

FolderList::FolderList(Folder folder, QWidget* parent) : QListView(parent), folder_(folder) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The list fills the window below the header band, its rows on the band's stops.
  setFrameShape(QFrame::NoFrame);
}

std::optional<int> FolderList::commandForKey(const QKeyEvent& e) const {
  const bool keypad = e.modifiers() & Qt::KeypadModifier;
  // The keypad flag comes off before the modifier test, so the keypad's Enter works like Return,
  // while Ctrl or Shift with one of these keys gives no command.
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
    // Accepting the override makes Qt deliver the key as an ordinary press, which keyPressEvent
    // turns into the command, instead of firing a shortcut.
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

int FolderList::envelopeGlyphAt(QPoint pos) const {
  if (folder_ != Folder::Send) return -1;
  const QModelIndex at = indexAt(pos);
  auto* rows = qobject_cast<FolderModel*>(model());
  if (!at.isValid() || !rows || size_t(at.row()) >= rows->folderRows().size()) return -1;
  // Measured from the row's own left edge, so it also holds when the list is scrolled sideways:
  // offset 14 is on the glyph, 15 is not.
  if (pos.x() - visualRect(at).left() >= kEnvelopeGlyphWidth) return -1;
  return rows->folderRows()[size_t(at.row())].envelope() ? at.row() : -1;
}

void FolderList::mousePressEvent(QMouseEvent* e) {
  glyphRow_ = -1;
  if (e->button() == Qt::LeftButton) {
    if (const int row = envelopeGlyphAt(e->position().toPoint()); row >= 0) {
      glyphRow_ = row;
      emit envelopeClicked(row);
      // The base class does not see this press, so the click itself does not select the row.
      return;
    }
  }
  QListView::mousePressEvent(e);
}

// Qt sends the second press of a double click here, not to mousePressEvent. After a glyph click it
// is swallowed, so the envelope is toggled once and the details stay shut.
void FolderList::mouseDoubleClickEvent(QMouseEvent* e) {
  if (glyphRow_ >= 0) {
    glyphRow_ = -1;
    return;
  }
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

FolderWindow::FolderWindow(Folder folder, FolderRows& rows, const RowTexts& texts, const QFont& listFont,
                           int rowHeight, QWidget* parent)
    : QWidget(parent), folder_(folder), model_(new FolderModel(rows, texts, this)),
      list_(new FolderList(folder, this)) {
  const bool send = folder == Folder::Send;
  setObjectName(send ? QStringLiteral("SendFolder") : QStringLiteral("RcvFolder"));
  stops_ = send ? send_folder_stops() : receive_folder_stops();
  // The header has the same stops less the bitmap column.
  std::vector<ColumnStop> headerStops(stops_.begin() + 1, stops_.end());
  const int titles = send ? kStrSendHeader : kStrReceiveHeader;
  header_ = new HeaderBand(QString::fromStdString(std::string(client_strings().text(titles))), headerStops, this);
  header_->setFont(listFont);
  connect(header_, &HeaderBand::edgeDragged, this, [this](int title, int x) {
    // Title n of the band is stop n + 1 of the window: dragging title 2 moves stop 3.
    setStops(move_stop(stops_, size_t(title) + 1, x));
    emit columnsChanged();
  });
  list_->setObjectName(send ? QStringLiteral("sendList") : QStringLiteral("receiveList"));
  list_->setFont(listFont);
  // Has to precede the connect to selectionModel() below: setModel gives the view a new selection
  // model, and a connection to the old one would hear nothing.
  list_->setModel(model_);
  delegate_ = new RowDelegate(stops_, rowHeight, list_);
  list_->setItemDelegate(delegate_);
  setFocusProxy(list_);
  // The user's selection goes to the core; the core's moves (refresh, expand, collapse) come back.
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
    // Skips moves the core itself ordered and those Qt makes while rows come or go; passing them
    // on would overwrite the core's selection.
    if (syncing_ || model_->changing()) return;
    model_->folderRows().select(current.isValid() ? std::optional<size_t>(size_t(current.row())) : std::nullopt);
  });
  connect(model_, &FolderModel::selectionMoved, this, &FolderWindow::showCoreSelection);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  layout->addWidget(list_, 1);
}

void FolderWindow::setStops(std::vector<ColumnStop> stops) {
  if (stops.size() != stops_.size()) return;
  stops_ = std::move(stops);
  header_->setStops(std::vector<ColumnStop>(stops_.begin() + 1, stops_.end()));
  delegate_->setStops(stops_);
  // The rows' width follows the last stop.
  list_->doItemsLayout();
  list_->viewport()->update();
}

void FolderWindow::showCoreSelection() {
  // The flag must span both branches, as setCurrentIndex and clear emit currentChanged inside the
  // call.
  syncing_ = true;
  if (const auto selected = model_->folderRows().selected()) {
    list_->selectionModel()->setCurrentIndex(model_->index(int(*selected)), QItemSelectionModel::ClearAndSelect);
  } else {
    list_->selectionModel()->clear();
  }
  syncing_ = false;
}

// Gives -1 for an empty list, which restoreTopRow takes as nothing to restore.
void FolderWindow::noteTopRow() { topRow_ = list_->indexAt(QPoint(1, 1)).row(); }

void FolderWindow::restoreTopRow() {
  const int count = model_->rowCount();
  if (topRow_ < 0 || count == 0) return;
  // The list may have shrunk: a noted row 40 with 25 rows left scrolls to row 24.
  list_->scrollTo(model_->index(std::min(topRow_, count - 1)), QAbstractItemView::PositionAtTop);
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
  // Noted in the normal state alone, so normalRect() still has the place while the window is an
  // icon or fills the area.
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
