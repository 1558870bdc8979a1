// Row texts drawn as the program draws them everywhere: a first part "~N" is bitmap N, the other
// tab-separated parts sit at column stops (right-aligned columns end 7 pixels before the next
// stop). One delegate for every list that shows such rows, and the same painting for fields.
#pragma once

#include <vector>

#include <QStyledItemDelegate>

#include "brivon/client/texts.h"

namespace brivon::client::ui {

// Paints text into rect with the stops (none: the bitmap, then each part after the one before).
void paintRowText(QPainter& painter, const QRect& rect, const QString& text, const std::vector<ColumnStop>& stops,
                  const QColor& colour);

// The room a list with stops keeps for its last column before it scrolls sideways.
inline constexpr int kLastColumnWidth = 100;

class RowDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  RowDelegate(std::vector<ColumnStop> stops, int rowHeight, QObject* parent = nullptr);

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  const std::vector<ColumnStop>& stops() const { return stops_; }
  void setStops(std::vector<ColumnStop> stops) { stops_ = std::move(stops); }

 private:
  std::vector<ColumnStop> stops_;
  int rowHeight_;
};

}  // namespace brivon::client::ui
