/*
 * Two status bar fields that paint themselves. The setters store the new state and call update();
 * the painting happens later in paintEvent(), from the stored state alone. In MessageField,
 * progress_ holds the bar's width in pixels, and without a value no box is drawn.
 */
#include "status_fields.h"

#include <QPainter>

#include "row_delegate.h"

namespace brivon::client::ui {

MessageField::MessageField(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("messageField"));
  setFrameShape(QFrame::NoFrame);
  setMinimumWidth(40);
}

// Leaves progress_ alone, so a new text during a progress keeps its box.
void MessageField::setText(const QString& text) {
  text_ = text;
  update();
}

void MessageField::showProgress(const QString& text) {
  text_ = text;
  progress_ = 0;
  update();
}

void MessageField::stepProgress(int index, int count) {
  // Steps that come before showProgress() or after endProgress() are ignored. The bar's limit
  // leaves 3 pixels free at either side of the box.
  if (!progress_) return;
  progress_ = std::clamp(progressFill(index, count), 0, kProgressBoxWidth - 6);
  update();
}

void MessageField::endProgress() {
  progress_.reset();
  text_.clear();
  update();
}

void MessageField::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter p(this);
  const QRect r = contentsRect().adjusted(4, 0, -2, 0);
  p.setPen(palette().color(QPalette::WindowText));
  const int textWidth = fontMetrics().horizontalAdvance(text_);
  p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text_);
  if (progress_) {
    // A field 20 pixels high gets a box of 14 and a bar of 8. At the minimum of 6 the bar has no
    // height left.
    const int h = std::max(6, r.height() - 6);
    const QRect box(r.left() + textWidth + 8, r.top() + (r.height() - h) / 2, kProgressBoxWidth, h);
    p.setPen(palette().color(QPalette::Dark));
    p.setBrush(palette().color(QPalette::Base));
    // An outline drawn with a one-pixel pen reaches one pixel beyond the rectangle's size, hence
    // the smaller rectangle.
    p.drawRect(box.adjusted(0, 0, -1, -1));
    if (*progress_ > 0) p.fillRect(QRect(box.left() + 3, box.top() + 3, *progress_, h - 6), QColor(0, 0, 255));
  }
}

RowTextField::RowTextField(int width, QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setFixedWidth(width);
}

void RowTextField::setText(const QString& text) {
  text_ = text;
  update();
}

void RowTextField::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter p(this);
  p.setFont(font());
  // With no column stops, the parts are drawn one after the other.
  paintRowText(p, contentsRect().adjusted(3, 0, -2, 0), text_, {}, palette().color(QPalette::WindowText));
}

}  // namespace brivon::client::ui
