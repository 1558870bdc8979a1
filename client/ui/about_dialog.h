// Dialog 1300 "About Brivon": product and version texts, the logo centred in the background and
// the small animation (the icon turns through bitmaps 9 to 16 on every second 125 ms tick while
// two sparkles blink near the logo).
#pragma once

#include <QDialog>
#include <QTimer>

namespace brivon::client::ui {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
  // One 125 ms animation tick (the timer calls it; tests may too).
  void tick();
  int iconBitmap() const { return 9 + frame_; }
  int sparkleBitmap() const { return sparkle_ ? 8 : 7; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QTimer timer_;
  int ticks_ = 0;
  int frame_ = 0;
  bool sparkle_ = false;
  QRect logoRect() const;
};

}  // namespace brivon::client::ui
