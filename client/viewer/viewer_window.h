// brivon-view's window: a fax image file's pages in a list of thumbnails beside the page itself,
// zoom, fit width, rotation, keyboard navigation, printing and export. The first page is decoded
// and shown at once; the others are decoded on a thread of their own and appear as they come.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <QImage>
#include <QMainWindow>
#include <QString>

#include "fax_pages.h"

class QLabel;
class QListWidget;
class QPrinter;
class QScrollArea;
class QThread;

namespace brivon::client::viewer {

class ViewerWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit ViewerWindow(QWidget* parent = nullptr);
  ~ViewerWindow() override;

  // Shows the file's first page; false (and the window empty) when it cannot be read.
  bool openFile(const QString& path, QString* error = nullptr);

  int pageCount() const { return int(pages_.size()); }
  int currentPage() const { return current_; }
  void showPage(int page);
  // Pages decoded so far (the first one included).
  int decodedPages() const;
  // Waits, handling events, until every page is decoded; false on timeout (tests, the benchmark).
  bool waitForAllPages(int timeoutMs = 30000);

  double zoom() const { return zoom_; }
  void setZoom(double zoom);  // 1.0: one page pixel per screen pixel across; ends fit width
  void zoomIn();
  void zoomOut();
  void setFitWidth(bool on);
  bool fitWidth() const { return fitWidth_; }
  // Quarter turns clockwise, 0 to 3.
  int rotation() const { return rotation_; }
  void rotate(int quarterTurns);

  // The page as shown (proportions, rotation and zoom applied).
  QImage shownImage() const { return shown_; }

  bool print(QPrinter& printer, QString* error = nullptr);
  bool exportPdf(const QString& path, QString* error = nullptr);
  // PNG pages as base-1.png, base-2.png, ...
  bool exportPng(const QString& base, QString* error = nullptr);

  // The dialogs of the File menu.
  void printWithDialog();
  void exportPdfWithDialog();
  void exportPngWithDialog();
  void openWithDialog();

 signals:
  void pageDecoded(int page, QImage image, FaxPageInfo info, QImage thumbnail);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void createActions();
  void stopDecoding();
  void acceptPage(int page, const QImage& image, const FaxPageInfo& info, const QImage& thumbnail);
  void updateView();
  void reportError(const QString& what);

  QString path_;
  std::vector<QImage> pages_;  // as decoded, one bit a pixel; null until decoded
  std::vector<FaxPageInfo> infos_;
  int current_ = 0;
  double zoom_ = 0.5;
  bool fitWidth_ = true;
  int rotation_ = 0;
  QImage shown_;

  QListWidget* list_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QLabel* view_ = nullptr;
  QThread* decoder_ = nullptr;
  std::shared_ptr<std::atomic<bool>> cancel_;
};

// The thumbnail of a page for the list: its paper proportions, 96 pixels across.
QImage thumbnailOf(const QImage& page, const FaxPageInfo& info);

}  // namespace brivon::client::viewer
