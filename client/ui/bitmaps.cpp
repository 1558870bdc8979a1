/*
 * Turns numbered SVG resources into pixmaps and icons. Pictures fetched by number are cached,
 * while tool and program icons are rendered anew on each call.
 */
#include "bitmaps.h"

#include <QFile>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace brivon::client::ui {

namespace {

QString pathOf(int number) { return QStringLiteral(":/bitmaps/%1.svg").arg(number); }

// An unreadable SVG gives a null pixmap, and an empty size means the drawing's own default size.
QPixmap render(const QString& path, QSize size = {}) {
  QSvgRenderer svg(path);
  if (!svg.isValid()) return {};
  if (size.isEmpty()) size = svg.defaultSize();
  QPixmap pm(size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  svg.render(&p);
  return pm;
}

}  // namespace

bool hasBitmap(int number) { return QFile::exists(pathOf(number)); }

QPixmap bitmap(int number) {
  // Qt's own cache, so no pixmap outlives the application object.
  const QString key = QStringLiteral("brivon-bitmap-%1").arg(number);
  // Stays null for a number without a resource, and that result is not cached.
  QPixmap pm;
  if (!QPixmapCache::find(key, &pm) && hasBitmap(number)) {
    pm = render(pathOf(number));
    QPixmapCache::insert(key, pm);
  }
  return pm;
}

QIcon toolPicture(int command) {
  const QString path = QStringLiteral(":/bitmaps/tool-%1.svg").arg(command);
  QIcon icon;
  if (QFile::exists(path)) icon.addPixmap(render(path, {20, 20}));
  return icon;
}

QIcon programIcon(int number) {
  QIcon icon;
  // Each size is rendered from the SVG itself, which is sharper than scaling one pixmap.
  for (int s : {16, 32, 48}) icon.addPixmap(render(pathOf(number), {s, s}));
  return icon;
}

}  // namespace brivon::client::ui
