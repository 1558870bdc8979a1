// The spin field ("fxupdown"): a text field (the buddy) with an up/down arrow part to its right. With
// the decimal style the buddy takes typed digits within the range; otherwise it is read-only. Rules
// live in UpDownModel; this widget draws, takes the mouse and keys, and reports each step to the
// owner as notification(code, value).
#pragma once

#include <QTimer>
#include <QWidget>

#include "brivon/controls/updown_model.h"

class QLineEdit;

namespace brivon::controls {

class FxUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit FxUpDown(QWidget* parent = nullptr, int id = 0, u32 style = 0);

  int controlId() const { return id_; }
  QLineEdit* buddy() const { return buddy_; }  // message 1130
  const UpDownModel& model() const { return model_; }

  // The numbered messages (1125 to 1132; 1130 answers 0, use buddy()).
  i32 send(u32 message, u32 wparam, u32 lparam);

  i32 setRange(int minimum, int maximum) { return model_.set_range(pack_range(i16(minimum), i16(maximum))); }
  i32 setValue(int value) { return model_.set_value(i16(value)); }
  int value() const { return model_.value(); }
  int minimum() const { return model_.minimum(); }
  int maximum() const { return model_.maximum(); }
  void setStyleFlags(u32 style);

  // Takes what is typed in the buddy as finished (the owner closes before the field lost the focus).
  void finishTyping();

  bool stepUp() { return model_.step_up(); }
  bool stepDown() { return model_.step_down(); }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // code: kUdnLineUp, kUdnLineDown or kUdnPositionSet; value: the new value.
  void notification(int code, int value);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void repeat();
  void allowTyping();
  void takeTyped(const QString& text, bool finished);
  QRect arrowRect() const;
  int arrowWidth() const;
  bool pointerOverArrows() const;

  int id_;
  UpDownModel model_;
  UpDownRepeat repeat_;
  QTimer repeatTimer_;
  QLineEdit* buddy_;
  bool typing_ = false;
};

// Creates a spin field with a border on owner at (x, y, width, height) and sets its range and value
// as messages 1125 and 1127 do.
FxUpDown* CreateUpDownControl(u32 style, int x, int y, int width, int height, QWidget* owner, int id,
                              int maximum, int minimum, int value);

}  // namespace brivon::controls
