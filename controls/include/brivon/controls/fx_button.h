// The picture button ("fxbutton"): draws a picture, greyed when disabled, and sends command(id)
// when the mouse is released over it after being pressed on it. Three looks follow the owner's tool
// bar style: 1 flat until hovered, 2 always raised, anything else a plain push button.
#pragma once

#include <QIcon>
#include <QWidget>

#include "brivon/controls/button_model.h"

namespace brivon::controls {

class FxButton : public QWidget {
  Q_OBJECT
 public:
  explicit FxButton(QWidget* parent = nullptr, int id = 0);

  int controlId() const { return id_; }
  const ButtonModel& model() const { return model_; }

  // 1025: the bitmap number and its size (width low, height high 16 bits) with the picture to draw.
  void setPicture(int bitmap, u32 packedSize, const QIcon& picture);
  // 1026: non-zero enables.
  void enable(bool on) { setEnabled(on); }
  void setLook(int toolbarStyle);
  int look() const { return look_; }

  QSize sizeHint() const override { return {24, 24}; }

 signals:
  void command(int id);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void changeEvent(QEvent*) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  int id_;
  int look_ = 0;
  bool hover_ = false;
  ButtonModel model_;
  QIcon picture_;
};

}  // namespace brivon::controls
