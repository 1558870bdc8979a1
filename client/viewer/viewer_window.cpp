/*
 * Shows a fax one page at a time beside a list of thumbnails, and prints or exports the file.
 * Opening decodes the first page at once on the GUI thread; a background thread with its own
 * reader decodes the others and hands them over by a queued signal. Page, zoom, fit and rotation
 * are plain state, and each change ends in updateView(), which builds the visible picture anew
 * from the decoded page. The background thread must be stopped before the pages are replaced or
 * the window goes away. Printing and exporting work from the file's path, not from the decoded
 * pages.
 */
#include "viewer_window.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QThread>
#include <QToolBar>
#include <QTransform>

#include "brivon/imaging/page_export.h"

namespace brivon::client::viewer {
namespace {

// Zoom 1.0 shows one screen pixel for each fax pixel across. Both the user's zoom and the fitted
// one are held within these limits.
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 8.0;
constexpr int kThumbnailWidth = 96;

}  // namespace

// Runs on the decoder thread as well as the GUI thread, so it works on QImage alone and leaves the
// QPixmap to acceptPage(). A page with a true size of 1728 by 2244 becomes 96 by 124.
QImage thumbnailOf(const QImage& page, const FaxPageInfo& info) {
  const QSize size = trueSize(page, info);
  if (size.isEmpty()) return {};
  return scaledPage(page, QSize(kThumbnailWidth, std::max(1, size.height() * kThumbnailWidth / size.width())));
}

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("faxViewer"));
  setWindowTitle(QStringLiteral("Brivon fax viewer"));
  list_ = new QListWidget;
  list_->setObjectName(QStringLiteral("pageList"));
  list_->setViewMode(QListView::IconMode);
  list_->setFlow(QListView::TopToBottom);
  list_->setWrapping(false);
  list_->setMovement(QListView::Static);
  list_->setIconSize(QSize(kThumbnailWidth, kThumbnailWidth * 3 / 2));
  list_->setFixedWidth(kThumbnailWidth + 40);
  view_ = new QLabel;
  view_->setObjectName(QStringLiteral("pageView"));
  view_->setAlignment(Qt::AlignCenter);
  view_->setBackgroundRole(QPalette::Dark);
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("pageArea"));
  scroll_->setBackgroundRole(QPalette::Dark);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setWidget(view_);
  scroll_->setWidgetResizable(true);
  auto* central = new QWidget;
  auto* layout = new QHBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  layout->addWidget(scroll_, 1);
  setCentralWidget(central);
  // Clearing the list can report row -1, which is ignored. The comparison with current_ ends the
  // circle when showPage() itself moves the selection.
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row >= 0 && row != current_) showPage(row);
  });
  // The signal is emitted on the decoder thread. The queued connection runs acceptPage() on the
  // window's thread, where widgets and pages_ may be touched.
  connect(this, &ViewerWindow::pageDecoded, this, &ViewerWindow::acceptPage, Qt::QueuedConnection);
  createActions();
  statusBar();
  resize(900, 1000);
}

// The thread emits through this window, so it has to end before the members are destroyed.
ViewerWindow::~ViewerWindow() { stopDecoding(); }

void ViewerWindow::createActions() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  QMenu* viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
  QToolBar* bar = addToolBar(QStringLiteral("Tools"));
  bar->setObjectName(QStringLiteral("viewerTools"));
  // Makes one action, puts it in its menu and, if asked, on the tool bar, and adds it to the
  // window too. The object name lets it be found from outside.
  auto add = [&](QMenu* menu, const char* name, const QString& text, QList<QKeySequence> keys, auto slot,
                 bool onBar = false) {
    auto* a = new QAction(text, this);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcuts(keys);
    connect(a, &QAction::triggered, this, slot);
    menu->addAction(a);
    if (onBar) bar->addAction(a);
    addAction(a);
    return a;
  };
  add(file, "openAction", QStringLiteral("&Open..."), {QKeySequence::Open}, [this] { openWithDialog(); });
  add(file, "printAction", QStringLiteral("&Print..."), {QKeySequence::Print}, [this] { printWithDialog(); }, true);
  add(file, "exportPdfAction", QStringLiteral("Export as P&DF..."), {}, [this] { exportPdfWithDialog(); });
  add(file, "exportPngAction", QStringLiteral("Export as P&NG..."), {}, [this] { exportPngWithDialog(); });
  file->addSeparator();
  add(file, "quitAction", QStringLiteral("&Quit"), {QKeySequence::Quit}, [this] { close(); });
  // No action here checks the range: showPage() ignores pages outside it, so stepping past either
  // end, or Last Page in an empty window, does nothing.
  add(viewMenu, "previousAction", QStringLiteral("&Previous Page"), {Qt::Key_PageUp, Qt::Key_Backspace},
      [this] { showPage(current_ - 1); }, true);
  add(viewMenu, "nextAction", QStringLiteral("&Next Page"), {Qt::Key_PageDown, Qt::Key_Space},
      [this] { showPage(current_ + 1); }, true);
  add(viewMenu, "firstAction", QStringLiteral("&First Page"), {Qt::Key_Home}, [this] { showPage(0); });
  add(viewMenu, "lastAction", QStringLiteral("&Last Page"), {Qt::Key_End}, [this] { showPage(pageCount() - 1); });
  viewMenu->addSeparator();
  add(viewMenu, "zoomInAction", QStringLiteral("Zoom &In"), {QKeySequence::ZoomIn, Qt::Key_Plus}, [this] { zoomIn(); },
      true);
  add(viewMenu, "zoomOutAction", QStringLiteral("Zoom &Out"), {QKeySequence::ZoomOut, Qt::Key_Minus},
      [this] { zoomOut(); }, true);
  add(viewMenu, "fitWidthAction", QStringLiteral("Fit &Width"), {Qt::Key_W}, [this] { setFitWidth(true); }, true);
  add(viewMenu, "actualSizeAction", QStringLiteral("&Actual Size"), {Qt::Key_1}, [this] { setZoom(1.0); });
  add(viewMenu, "rotateRightAction", QStringLiteral("Rotate &Right"), {Qt::Key_R}, [this] { rotate(1); }, true);
  // Three quarter turns to the right equal one to the left, and the sum never becomes negative.
  add(viewMenu, "rotateLeftAction", QStringLiteral("Rotate &Left"), {Qt::Key_L}, [this] { rotate(3); }, true);
}

// The thread looks at the flag between pages, so the wait lasts until the page in progress is
// done. Does nothing when no thread was started.
void ViewerWindow::stopDecoding() {
  if (!decoder_) return;
  cancel_->store(true);
  decoder_->wait();
  delete decoder_;
  decoder_ = nullptr;
}

// The result tells whether the first page could be decoded; later pages may still be on their way.
// A file that cannot be opened leaves the window empty, with the reason in error.
bool ViewerWindow::openFile(const QString& path, QString* error) {
  stopDecoding();
  pages_.clear();
  infos_.clear();
  list_->clear();
  current_ = 0;
  auto reader = FaxReader::open(path, error);
  if (!reader) {
    updateView();
    return false;
  }
  path_ = path;
  setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - Brivon fax viewer"));
  const int count = reader->pageCount();
  // Null images mark the pages not decoded yet. The list is filled at once, so every page has its
  // entry before its thumbnail arrives.
  pages_.resize(size_t(count));
  for (int p = 0; p < count; ++p) {
    infos_.push_back(reader->info(p));
    auto* item = new QListWidgetItem(QString::number(p + 1), list_);
    item->setTextAlignment(Qt::AlignHCenter);
  }
  // The first page now, from this thread's handle; the rest from a handle of the decoder's own.
  FaxPageInfo info;
  const QImage first = reader->page(0, &info);
  if (count > 0 && !first.isNull()) {
    infos_[0] = info;
    // The empty thumbnail makes acceptPage() compute one.
    acceptPage(0, first, info, {});
  }
  reader.reset();
  // As current_ is already 0, this selection does not lead to showPage(), hence the explicit
  // updateView().
  list_->setCurrentRow(0);
  updateView();
  if (count > 1) {
    // Each decoder gets a fresh flag, shared with the thread, so cancelling one run cannot affect
    // the next.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    decoder_ = QThread::create([this, path, count, cancel = cancel_] {
      auto own = FaxReader::open(path);
      if (!own) return;
      for (int p = 1; p < count && !cancel->load(); ++p) {
        FaxPageInfo info;
        const QImage page = own->page(p, &info);
        // An unreadable page sends nothing and the loop goes on. Its slot stays null, so
        // decodedPages() never reaches the page count.
        if (!page.isNull()) emit pageDecoded(p, page, info, thumbnailOf(page, info));
      }
    });
    decoder_->start(QThread::LowPriority);
  }
  return count > 0 && !first.isNull();
}

// Stores a decoded page and its icon, and redraws only if that page is the one being looked at.
void ViewerWindow::acceptPage(int page, const QImage& image, const FaxPageInfo& info, const QImage& thumbnail) {
  if (page < 0 || page >= pageCount()) return;
  pages_[size_t(page)] = image;
  infos_[size_t(page)] = info;
  if (QListWidgetItem* item = list_->item(page))
    item->setIcon(QIcon(QPixmap::fromImage(thumbnail.isNull() ? thumbnailOf(image, info) : thumbnail)));
  if (page == current_) updateView();
}

int ViewerWindow::decodedPages() const {
  int n = 0;
  for (const QImage& p : pages_) n += !p.isNull();
  return n;
}

// Keeps the event loop running while it waits, because the queued pages arrive only through it.
// False means the time ran out or a page could not be decoded.
bool ViewerWindow::waitForAllPages(int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (decodedPages() < pageCount() && t.elapsed() < timeoutMs) {
    // Read before the events are handled: once the thread has finished, all its signals are
    // already queued, and the last round below collects them. Asked afterwards, a page sent in
    // between could be missed.
    const bool finished = !decoder_ || decoder_->isFinished();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (finished) {
      QApplication::processEvents();  // what the decoder sent before it ended
      break;
    }
  }
  return decodedPages() == pageCount();
}

void ViewerWindow::showPage(int page) {
  if (page < 0 || page >= pageCount()) return;
  // Set before the list's row changes, so that the signal from the list finds nothing left to do.
  current_ = page;
  if (list_->currentRow() != page) list_->setCurrentRow(page);
  scroll_->verticalScrollBar()->setValue(0);
  updateView();
}

void ViewerWindow::setZoom(double zoom) {
  zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
  fitWidth_ = false;
  updateView();
}

// Steps start from the zoom in use, including one that fit-to-width worked out.
void ViewerWindow::zoomIn() { setZoom(zoom_ * 1.25); }
void ViewerWindow::zoomOut() { setZoom(zoom_ / 1.25); }

void ViewerWindow::setFitWidth(bool on) {
  fitWidth_ = on;
  updateView();
}

void ViewerWindow::rotate(int quarterTurns) {
  // Kept from 0 to 3: a left turn from 1 gives (1 + 3) % 4 = 0, upright again.
  rotation_ = (rotation_ + quarterTurns) % 4;
  updateView();
}

void ViewerWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  // After the layout has given the page area its new width.
  if (fitWidth_) QMetaObject::invokeMethod(this, [this] { updateView(); }, Qt::QueuedConnection);
}

// Rebuilds shown_ and the label from the current page. While that page is undecoded it shows a
// waiting text instead, and nothing at all when no file is open.
void ViewerWindow::updateView() {
  const QImage& page = current_ < pageCount() ? pages_[size_t(current_)] : QImage();
  if (page.isNull()) {
    shown_ = {};
    view_->setPixmap({});
    view_->setText(pageCount() > 0 ? QStringLiteral("Decoding page %1...").arg(current_ + 1) : QString());
    return;
  }
  // Scaled first (the true proportions and the zoom in one step), turned after: the small image.
  const QSize paper = trueSize(page, infos_[size_t(current_)]);
  if (fitWidth_) {
    // Room beside the vertical scroll bar a page taller than the window brings.
    const int room = std::max(64, scroll_->width() - 2 * scroll_->frameWidth() -
                                      scroll_->verticalScrollBar()->sizeHint().width() - 4);
    // With 864 pixels of room, paper 1728 wide gives zoom 0.5. Turned on its side, a height of
    // 2244 lies across and gives 0.385. The value stays in zoom_ for the status bar and later zoom
    // steps.
    zoom_ = std::clamp(double(room) / (rotation_ % 2 ? paper.height() : paper.width()), kMinZoom, kMaxZoom);
  }
  // At least one pixel each way, so a small zoom never yields an empty size.
  const QSize size(std::max(1, qRound(paper.width() * zoom_)), std::max(1, qRound(paper.height() * zoom_)));
  shown_ = scaledPage(page, size);
  if (rotation_ != 0) shown_ = shown_.transformed(QTransform().rotate(90.0 * rotation_));
  view_->setPixmap(QPixmap::fromImage(shown_));
  statusBar()->showMessage(QStringLiteral("Page %1 of %2   %3%").arg(current_ + 1).arg(pageCount()).arg(qRound(zoom_ * 100)));
}

// Reads the file again, so the zoom and rotation on screen have no effect on paper, and pages
// still being decoded are printed too.
bool ViewerWindow::print(QPrinter& printer, QString* error) {
  if (path_.isEmpty()) return false;
  return printFaxFile(printer, path_, error);
}

bool ViewerWindow::exportPdf(const QString& path, QString* error) {
  auto done = imaging::export_pdf_file(path_.toStdString(), path.toStdString());
  if (!done && error) *error = QString::fromStdString(done.error().text());
  return done.ok();
}

bool ViewerWindow::exportPng(const QString& base, QString* error) {
  QString b = base;
  // The exporter adds the page number and the ending itself, so an ending typed by the user comes
  // off first: out.png becomes out.
  if (b.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) b.chop(4);
  auto done = imaging::export_png_pages(path_.toStdString(), b.toStdString());
  if (!done && error) *error = QString::fromStdString(done.error().text());
  return done.ok();
}

void ViewerWindow::reportError(const QString& what) {
  QMessageBox::warning(this, windowTitle(), what);
}

void ViewerWindow::printWithDialog() {
  if (path_.isEmpty()) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  // Accepting the dialog has put the user's choices into the printer; the page size is then set
  // for each page while printing.
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!print(printer, &error)) reportError(error);
}

void ViewerWindow::exportPdfWithDialog() {
  if (path_.isEmpty()) return;
  const QString out = QFileDialog::getSaveFileName(this, QStringLiteral("Export as PDF"),
                                                   QFileInfo(path_).completeBaseName() + QStringLiteral(".pdf"),
                                                   QStringLiteral("PDF (*.pdf)"));
  QString error;
  if (!out.isEmpty() && !exportPdf(out, &error)) reportError(error);
}

void ViewerWindow::exportPngWithDialog() {
  if (path_.isEmpty()) return;
  const QString out = QFileDialog::getSaveFileName(this, QStringLiteral("Export as PNG (one file per page)"),
                                                   QFileInfo(path_).completeBaseName() + QStringLiteral(".png"),
                                                   QStringLiteral("PNG (*.png)"));
  QString error;
  // An empty name means the dialog was cancelled, which is not an error.
  if (!out.isEmpty() && !exportPng(out, &error)) reportError(error);
}

void ViewerWindow::openWithDialog() {
  const QString in = QFileDialog::getOpenFileName(this, QStringLiteral("Open Fax"), {},
                                                  QStringLiteral("Fax images (*.tif *.tiff *.dcx *.pcx *.mg3 *.bmp);;"
                                                                 "All files (*)"));
  QString error;
  // Cancelling keeps the current fax, since openFile() would clear it first.
  if (!in.isEmpty() && !openFile(in, &error)) reportError(error);
}

}  // namespace brivon::client::viewer
