// The send and receive folder windows: a header band of column titles over a list of the core's
// rows drawn by RowDelegate. This window owns the keys, the double click, the envelope glyph and
// the right-button menu, which it hands to the main window as command numbers; the selection goes
// both ways between the list and the core.
#pragma once

#include <QListView>
#include <QMdiSubWindow>

#include "brivon/client/commands.h"
#include "brivon/client/folders.h"
#include "folder_model.h"
#include "row_delegate.h"

namespace brivon::client::ui {

// The column titles. The edge between two titles can be dragged to widen or narrow the column on
// its left; the band reports where the edge is dragged to, the window moves the stops.
class HeaderBand : public QWidget {
  Q_OBJECT
 public:
  HeaderBand(QString titles, std::vector<ColumnStop> stops, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  void setStops(std::vector<ColumnStop> stops);
  const std::vector<ColumnStop>& stops() const { return stops_; }
  // The draggable edge near x (the index of the title it starts), or -1.
  int edgeAt(int x) const;

 signals:
  void edgeDragged(int title, int x);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QString titles_;
  std::vector<ColumnStop> stops_;
  int dragged_ = -1;
};

// Width of the envelope glyph at the left of a send-folder row: a click there expands or collapses.
inline constexpr int kEnvelopeGlyphWidth = 15;

class FolderList : public QListView {
  Q_OBJECT
 public:
  FolderList(Folder folder, QWidget* parent = nullptr);

 signals:
  void commandRequested(int command);
  void contextMenuAt(QPoint globalPos);
  // A left click on the glyph of an envelope row.
  void envelopeClicked(int row);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  std::optional<int> commandForKey(const QKeyEvent& e) const;
  // The envelope row whose glyph is at pos (viewport coordinates), or -1.
  int envelopeGlyphAt(QPoint pos) const;
  Folder folder_;
  int glyphRow_ = -1;  // the glyph just clicked: the double click that may follow does nothing
};

class FolderWindow : public QWidget {
  Q_OBJECT
 public:
  // rows and texts must outlive the window.
  FolderWindow(Folder folder, FolderRows& rows, const RowTexts& texts, const QFont& listFont, int rowHeight,
               QWidget* parent = nullptr);

  Folder folder() const { return folder_; }
  FolderList* list() const { return list_; }
  FolderModel* rows() const { return model_; }
  // Around a refresh: the row at the top of the list is noted and shown at the top again.
  void noteTopRow();
  void restoreTopRow();

  // The column stops of the rows (bitmap column first), as the user left them.
  const std::vector<ColumnStop>& stops() const { return stops_; }
  void setStops(std::vector<ColumnStop> stops);
  HeaderBand* header() const { return header_; }

 signals:
  void columnsChanged();

 private:
  void showCoreSelection();
  Folder folder_;
  FolderModel* model_;
  FolderList* list_;
  HeaderBand* header_ = nullptr;
  RowDelegate* delegate_ = nullptr;
  std::vector<ColumnStop> stops_;
  int topRow_ = -1;
  bool syncing_ = false;
};

// Closing a folder window from its system menu only minimises it: both windows always exist.
class FolderSubWindow : public QMdiSubWindow {
  Q_OBJECT
 public:
  explicit FolderSubWindow(FolderWindow* folder, QWidget* parent = nullptr);
  FolderWindow* folderWindow() const { return folder_; }
  // Where the window stands when neither minimised nor maximised (for "Window Placement").
  QRect normalRect() const { return normal_.isValid() ? normal_ : geometry(); }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void moveEvent(QMoveEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void track();
  FolderWindow* folder_;
  QRect normal_;
};

}  // namespace brivon::client::ui
