/*
 * Feeds Qt's mouse and enabled-state events into a ButtonModel and paints from what the model then
 * reports. A press starts tracking, moves make the pressed look follow the pointer, and the
 * release asks the model whether to emit the command. The look and the hover flag stay in the
 * widget and affect only the painting.
 */
#include "brivon/controls/fx_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace brivon::controls {

FxButton::FxButton(QWidget* parent, int id) : QWidget(parent), id_(id) {
  setObjectName(QString::fromLatin1("fxbutton"));
  setAttribute(Qt::WA_Hover);
  setFixedSize(24, 24);
}

void FxButton::setPicture(int bitmap, u32 packedSize, const QIcon& picture) {
  model_.set_picture(bitmap, packedSize);
  picture_ = picture;
  update();
}

void FxButton::setLook(int toolbarStyle) {
  look_ = toolbarStyle;
  update();
}

void FxButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette pal = palette();
  const QRect r = rect().adjusted(0, 0, -1, -1);
  const bool sunk = model_.pressed();
  const bool raised = look_ == 2 || (look_ == 1 && hover_ && isEnabled()) || (look_ != 1 && look_ != 2);
  if (look_ != 1 && look_ != 2) {
    // Plain push button: a dark outline around the bevel.
    p.fillRect(r, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Shadow));
    p.drawRect(r);
  }
  // A flat button (look 1) gets its bevel while hovered and enabled, and also while pressed.
  if (raised || sunk) {
    const QRect b = (look_ != 1 && look_ != 2) ? r.adjusted(1, 1, -1, -1) : r;
    // Light falls from the top left; swapping the two colours makes the same lines look sunk.
    p.setPen(pal.color(sunk ? QPalette::Dark : QPalette::Light));
    p.drawLine(b.topLeft(), b.topRight());
    p.drawLine(b.topLeft(), b.bottomLeft());
    p.setPen(pal.color(sunk ? QPalette::Light : QPalette::Dark));
    p.drawLine(b.bottomLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomRight());
  }
  QSize size(model_.width(), model_.height());
  // A width or height of zero, as before any setPicture(), falls back to 16 by 16.
  if (size.isEmpty()) size = QSize(16, 16);
  const QPixmap pm = picture_.pixmap(size, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
  // Centred, then moved one pixel right and down while pressed: a 16-pixel picture in 24 pixels
  // starts at 4, or at 5 when sunk.
  const QPoint at((width() - size.width()) / 2 + (sunk ? 1 : 0), (height() - size.height()) / 2 + (sunk ? 1 : 0));
  p.drawPixmap(QRect(at, size), pm);
}

void FxButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  model_.press();
  update();
}

void FxButton::mouseMoveEvent(QMouseEvent* e) {
  const bool was = model_.pressed();
  // Qt keeps sending moves to the pressed widget while the button is held, even from outside it,
  // so the button rises when the pointer leaves and sinks again when it returns.
  model_.move(rect().contains(e->position().toPoint()));
  if (was != model_.pressed()) update();
}

void FxButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const bool fire = model_.release(rect().contains(e->position().toPoint()));
  update();
  // Emitted last, when the model has already ended tracking, so a slot sees the button released.
  if (fire) emit command(id_);
}

void FxButton::changeEvent(QEvent* e) {
  if (e->type() == QEvent::EnabledChange) {
    // Disabling through a parent arrives here as well as setEnabled(). The model drops a press in
    // progress, so the later release sends no command.
    model_.enable(isEnabled());
    update();
  }
  QWidget::changeEvent(e);
}

void FxButton::enterEvent(QEnterEvent* e) {
  hover_ = true;
  update();
  QWidget::enterEvent(e);
}

void FxButton::leaveEvent(QEvent* e) {
  hover_ = false;
  update();
  QWidget::leaveEvent(e);
}

}  // namespace brivon::controls
