#include "row_delegate.h"

#include <QApplication>
#include <QPainter>

#include "bitmaps.h"

namespace brivon::client::ui {

void paintRowText(QPainter& painter, const QRect& rect, const QString& text, const std::vector<ColumnStop>& stops,
                  const QColor& colour) {
  const RowText row = parse_row_text(text.toStdString());
  std::vector<QString> parts;
  if (row.bitmap) parts.emplace_back();  // the bitmap takes the first stop
  for (const std::string& c : row.columns) parts.push_back(QString::fromStdString(c));

  std::vector<ColumnBox> boxes;
  if (!stops.empty()) {
    boxes = column_boxes(stops, parts.size(), rect.width());
  } else {
    // No stops: each part follows the one before.
    int x = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      const int w = (i == 0 && row.bitmap) ? bitmap(*row.bitmap).width() + 3
                                           : painter.fontMetrics().horizontalAdvance(parts[i]) + 6;
      boxes.push_back({x, i + 1 == parts.size() ? rect.width() : x + w, false});
      x += w;
    }
  }

  painter.save();
  painter.setClipRect(rect);
  painter.setPen(colour);
  for (size_t i = 0; i < parts.size(); ++i) {
    const ColumnBox& b = boxes[i];
    if (b.right <= b.left) continue;
    const QRect box(rect.left() + b.left, rect.top(), b.right - b.left, rect.height());
    if (i == 0 && row.bitmap) {
      const QPixmap pm = bitmap(*row.bitmap);
      if (!pm.isNull()) painter.drawPixmap(box.left(), box.top() + (box.height() - pm.height()) / 2, pm);
      continue;
    }
    const Qt::Alignment align = Qt::AlignVCenter | (b.right_aligned ? Qt::AlignRight : Qt::AlignLeft);
    painter.drawText(box, int(align), painter.fontMetrics().elidedText(parts[i], Qt::ElideRight, box.width()));
  }
  painter.restore();
}

RowDelegate::RowDelegate(std::vector<ColumnStop> stops, int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent), stops_(std::move(stops)), rowHeight_(rowHeight) {}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  opt.text.clear();
  opt.icon = QIcon();
  // The platform's list look (selection, focus), then the row's own parts.
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  const bool selected = option.state & QStyle::State_Selected;
  const QColor colour = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  painter->save();
  painter->setFont(option.font);
  paintRowText(*painter, option.rect, text, stops_, colour);
  painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // As wide as the stops and a last column, whatever the texts: the list is as wide as its window
  // and scrolls sideways only when the window is narrower than the columns.
  if (!stops_.empty()) return {stops_.back().x + kLastColumnWidth, rowHeight_};
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  s.setHeight(rowHeight_);
  return s;
}

}  // namespace brivon::client::ui
