// The send and receive folder windows: a header band of column titles over a list of rows drawn by
// RowDelegate. The rows come with the folder refresh; this window owns the keys, the double click
// and the right-button menu, which it hands to the main window as command numbers.
#pragma once

#include <QListView>
#include <QMdiSubWindow>
#include <QStandardItemModel>

#include "brivon/client/commands.h"
#include "row_delegate.h"

namespace brivon::client::ui {

class HeaderBand : public QWidget {
  Q_OBJECT
 public:
  HeaderBand(QString titles, std::vector<ColumnStop> stops, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString titles_;
  std::vector<ColumnStop> stops_;
};

class FolderList : public QListView {
  Q_OBJECT
 public:
  FolderList(Folder folder, QWidget* parent = nullptr);

 signals:
  void commandRequested(int command);
  void contextMenuAt(QPoint globalPos);

 protected:
  bool event(QEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  std::optional<int> commandForKey(const QKeyEvent& e) const;
  Folder folder_;
};

class FolderWindow : public QWidget {
  Q_OBJECT
 public:
  FolderWindow(Folder folder, const QFont& listFont, int rowHeight, QWidget* parent = nullptr);

  Folder folder() const { return folder_; }
  FolderList* list() const { return list_; }
  QStandardItemModel* rows() const { return model_; }
  // Re-reads the folder. The folder contents come with the folder module; until then the list stays
  // as it is.
  void refresh() {}
  void clear() { model_->clear(); }

 private:
  Folder folder_;
  QStandardItemModel* model_;
  FolderList* list_;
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
