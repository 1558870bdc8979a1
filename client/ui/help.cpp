/*
 * Finds the help page on disk by trying a fixed list of places, and can show it in a plain browser
 * window. The main window asks for the page first and falls back on that window when the desktop
 * opens no browser.
 */
#include "help.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace brivon::client::ui {

QStringList helpPageCandidates(const QString& programFolder) {
  const QDir dir(programFolder);
  // The order counts: the first existing file wins, and the main window names the first entry when
  // none exists.
  return {dir.filePath(QStringLiteral("brivon32.html")), dir.filePath(QStringLiteral("help/brivon32.html")),
          QDir::cleanPath(dir.filePath(QStringLiteral("../share/brivon/brivon32.html")))};
}

QString findHelpPage(const QString& programFolder) {
  for (const QString& path : helpPageCandidates(programFolder))
    if (QFileInfo(path).isFile()) return path;
  return {};
}

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("helpWindow"));
  setWindowTitle(QStringLiteral("Brivon Help"));
  browser_->setObjectName(QStringLiteral("helpBrowser"));
  browser_->setOpenLinks(true);
  // Pages elsewhere than the help folder would need a browser after all.
  browser_->setOpenExternalLinks(false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
  resize(640, 560);
}

void HelpWindow::showPage(const QUrl& url) {
  browser_->setSource(url);
  // A minimised window would stay an icon with show() alone.
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

}  // namespace brivon::client::ui
