#include "directory_icons.h"

#include <QPainter>
#include <QPixmap>

namespace brivon::client {
namespace {

// Drawn rather than loaded, so the icons need no image plug-in and no resource set-up.
QPixmap drawIcon(bool shared) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor cover = shared ? QColor(0x00, 0x80, 0x80) : QColor(0x00, 0x00, 0x80);
  // Book: cover, page edge and spine.
  p.setPen(Qt::black);
  p.setBrush(cover);
  p.drawRect(3, 1, 10, 13);
  p.setBrush(Qt::white);
  p.drawRect(11, 2, 2, 11);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  p.drawLine(5, 1, 5, 14);
  // A telephone handset on the cover.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawRect(6, 5, 4, 1);
  p.drawRect(6, 6, 1, 2);
  p.drawRect(9, 6, 1, 2);
  if (shared) {
    // Two people in front of the book.
    for (const int x : {0, 6}) {
      p.setPen(Qt::black);
      p.setBrush(QColor(0xFF, 0xFF, 0x00));
      p.drawEllipse(x + 2, 8, 4, 4);
      p.setBrush(QColor(0xC0, 0x00, 0x00));
      p.drawRect(x + 1, 12, 6, 3);
    }
  }
  return pixmap;
}

}  // namespace

QIcon directoryIcon(bool shared) { return QIcon(drawIcon(shared)); }

}  // namespace brivon::client
