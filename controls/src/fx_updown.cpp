/*
 * Draws and drives a numeric spin field: a line edit on the left and two stacked arrow halves on
 * the right. Mouse presses, timer ticks, arrow keys and typed digits all end in model_, which
 * answers through two callbacks: the buddy writer, which rewrites the text, and the notifier,
 * which repaints and emits notification. takeTyped raises typing_ around its model call so that
 * the writer does not disturb a half-typed number. While an arrow is held, repeat_ chooses each
 * step and delay, and the single-shot repeatTimer_ is started again from each tick.
 */
#include "brivon/controls/fx_updown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace brivon::controls {

namespace {

QRgb rgb(const QColor& c) { return c.rgb(); }

void drawArrow(QPainter& p, const QRect& r, bool up, const QColor& colour) {
  // Setting the lowest bit makes the width odd, so the tip sits on a centre pixel. For a 24 by 12
  // rectangle: min(24, 24) / 3 is 8, made 9, and the height becomes 5.
  const int w = std::max(3, std::min(r.width(), r.height() * 2) / 3) | 1;
  const int h = (w + 1) / 2;
  const int cx = r.center().x();
  const int top = r.top() + (r.height() - h) / 2;
  QPolygon tri;
  if (up)
    tri << QPoint(cx - w / 2, top + h - 1) << QPoint(cx + w / 2, top + h - 1) << QPoint(cx, top);
  else
    tri << QPoint(cx - w / 2, top) << QPoint(cx + w / 2, top) << QPoint(cx, top + h - 1);
  p.setPen(colour);
  p.setBrush(colour);
  p.drawPolygon(tri);
}

}  // namespace

FxUpDown::FxUpDown(QWidget* parent, int id, u32 style)
    : QWidget(parent), id_(id), model_(style), buddy_(new QLineEdit(this)) {
  setObjectName(QString::fromLatin1("fxupdown"));
  buddy_->setObjectName(QString::fromLatin1("buddy"));
  buddy_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,6}")), buddy_));
  allowTyping();
  // The filter sees Up and Down before the line edit does.
  buddy_->installEventFilter(this);
  setFocusProxy(buddy_);
  setFocusPolicy(Qt::StrongFocus);

  // Colour roles: 0 face, 1 arrows, 2 light edge, 3 shadow edge, 4 pressed face.
  const QPalette pal = palette();
  model_.set_colour(0, rgb(pal.color(QPalette::Button)));
  model_.set_colour(1, rgb(pal.color(QPalette::ButtonText)));
  model_.set_colour(2, rgb(pal.color(QPalette::Light)));
  model_.set_colour(3, rgb(pal.color(QPalette::Dark)));
  model_.set_colour(4, rgb(pal.color(QPalette::Mid)));

  // The model calls this on accepted typing too, so without the typing_ check each digit would
  // move the caret.
  model_.set_buddy_writer([this](const std::string& text) {
    // While digits are being typed the field keeps its text and caret.
    if (!typing_) buddy_->setText(QString::fromStdString(text));
  });
  // textEdited fires for the user's edits but not for setText, so text written by the model does
  // not come back here.
  connect(buddy_, &QLineEdit::textEdited, this, [this](const QString& text) { takeTyped(text, false); });
  connect(buddy_, &QLineEdit::editingFinished, this, [this] { takeTyped(buddy_->text(), true); });
  model_.set_notify([this](int code, int value) {
    update();
    emit notification(code, value);
  });
  // The model got its starting value before the writer existed, so the first text is put in by
  // hand.
  if (style & kUpDownDecimal) buddy_->setText(QString::fromStdString(model_.value_text()));

  // Single shot, because each tick decides whether there is a next one and how long it waits.
  repeatTimer_.setSingleShot(true);
  connect(&repeatTimer_, &QTimer::timeout, this, &FxUpDown::repeat);
}

i32 FxUpDown::send(u32 message, u32 wparam, u32 lparam) {
  const i32 r = model_.send(message, wparam, lparam);
  // Colours are read at paint time, so a new one shows after a repaint.
  if (message == kUdmSetColour) update();
  return r;
}

void FxUpDown::setStyleFlags(u32 style) {
  model_.set_style(style);
  allowTyping();
}

void FxUpDown::allowTyping() {
  // Owners that keep a composite text in the buddy (dates, times) rewrite it themselves: only a
  // decimal field takes typed digits.
  buddy_->setReadOnly(!(model_.style() & kUpDownDecimal));
}

void FxUpDown::takeTyped(const QString& text, bool finished) {
  // A read-only buddy holds the owner's text, such as 12:30, which must not be parsed as a number.
  if (buddy_->isReadOnly()) return;
  // With a range of 1 to 60, "42" becomes the value while the field is left alone; a finished "75"
  // is replaced by "60" because typing_ is false by then.
  typing_ = !finished;
  model_.take_typed(text.toStdString(), finished);
  typing_ = false;
  // Clearing the flag keeps finishTyping from taking the same text a second time.
  if (finished) buddy_->setModified(false);
}

void FxUpDown::finishTyping() {
  if (buddy_->isModified()) takeTyped(buddy_->text(), true);
}

// Must agree with updown_geometry, which places the buddy: an average character of 6 pixels gives
// 15 in both.
int FxUpDown::arrowWidth() const { return 2 * fontMetrics().averageCharWidth() + 3; }

QRect FxUpDown::arrowRect() const { return QRect(width() - arrowWidth(), 0, arrowWidth(), height()); }

QSize FxUpDown::sizeHint() const {
  const QSize b = buddy_->sizeHint();
  return {fontMetrics().averageCharWidth() * 6 + arrowWidth(), b.height() + 2};
}

void FxUpDown::resizeEvent(QResizeEvent*) {
  // The buddy sits one pixel inside the arrow part's height, above and below.
  const UpDownGeometry g = updown_geometry({0, 1, width(), height() - 2}, fontMetrics().averageCharWidth());
  buddy_->setGeometry(g.buddy.x, g.buddy.y, g.buddy.width, g.buddy.height);
}

void FxUpDown::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = arrowRect();
  // An odd height leaves its spare row to the lower half: 21 splits into 10 and 11.
  const int half = r.height() / 2;
  const QRect upper(r.left(), r.top(), r.width(), half);
  const QRect lower(r.left(), r.top() + half, r.width(), r.height() - half);
  const bool enabled = isEnabled();
  const QColor arrow = enabled ? QColor(model_.colour(1)) : palette().color(QPalette::Disabled, QPalette::ButtonText);
  for (const auto& [rect, up] : {std::pair{upper, true}, std::pair{lower, false}}) {
    const bool sunk = repeat_.held() == (up ? UpDownRepeat::Half::Upper : UpDownRepeat::Half::Lower);
    p.fillRect(rect, QColor(model_.colour(sunk ? 4 : 0)));
    // A held half swaps its light and shadow edges, which makes it look pressed in.
    const QColor tl(model_.colour(sunk ? 3 : 2));
    const QColor br(model_.colour(sunk ? 2 : 3));
    p.setPen(tl);
    p.drawLine(rect.topLeft(), rect.topRight());
    p.drawLine(rect.topLeft(), rect.bottomLeft());
    p.setPen(br);
    p.drawLine(rect.bottomLeft(), rect.bottomRight());
    p.drawLine(rect.topRight(), rect.bottomRight());
    drawArrow(p, rect.adjusted(2, 2, -2, -2).translated(sunk ? 1 : 0, sunk ? 1 : 0), up, arrow);
  }
}

void FxUpDown::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !arrowRect().contains(e->position().toPoint())) return;
  buddy_->setFocus(Qt::MouseFocusReason);
  const bool upper = e->position().y() < height() / 2.0;
  // The press returns the first, longer delay; later delays come from tick.
  repeatTimer_.start(repeat_.press(upper ? UpDownRepeat::Half::Upper : UpDownRepeat::Half::Lower));
  upper ? model_.step_up() : model_.step_down();
  update();
}

void FxUpDown::mouseReleaseEvent(QMouseEvent*) {
  repeat_.release();
  repeatTimer_.stop();
  update();
}

bool FxUpDown::pointerOverArrows() const { return arrowRect().contains(mapFromGlobal(QCursor::pos())); }

void FxUpDown::repeat() {
  // Ticks carry no mouse event, so the pointer is looked up afresh. Off the arrows the step is
  // None, but the delay stays positive and stepping resumes when the pointer returns.
  const UpDownRepeat::Tick t = repeat_.tick(pointerOverArrows());
  if (t.step == UpDownRepeat::Half::Upper) model_.step_up();
  if (t.step == UpDownRepeat::Half::Lower) model_.step_down();
  if (t.next_ms > 0) repeatTimer_.start(t.next_ms);
}

bool FxUpDown::eventFilter(QObject* watched, QEvent* event) {
  if (watched == buddy_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true keeps the key from the line edit; other keys go on to it.
    if (key == Qt::Key_Up) { model_.step_up(); return true; }
    if (key == Qt::Key_Down) { model_.step_down(); return true; }
  }
  return QWidget::eventFilter(watched, event);
}

FxUpDown* CreateUpDownControl(u32 style, int x, int y, int width, int height, QWidget* owner, int id, int maximum,
                              int minimum, int value) {
  auto* control = new FxUpDown(owner, id, style);
  control->buddy()->setFrame(true);
  // The arrow part stands one pixel taller than the text field above and below.
  control->setGeometry(x, y - 1, width, height + 2);
  // The range goes first: the model starts at 0 to 9 and refuses values outside its range, so an
  // initial 42 would be lost the other way round.
  control->setRange(minimum, maximum);
  control->setValue(value);
  return control;
}

}  // namespace brivon::controls
