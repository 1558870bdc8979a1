// The picture button's rules without any widget: the picture and its size, the enabled flag, and
// the press/release tracking that decides whether the owner gets the command.
#pragma once

#include "brivon/base/bytes.h"

namespace brivon::controls {

inline constexpr u32 kBmSetPicture = 1025;
inline constexpr u32 kBmEnable = 1026;

class ButtonModel {
 public:
  // Width in the low and height in the high 16 bits of size.
  void set_picture(int bitmap, u32 size) {
    bitmap_ = bitmap;
    width_ = u16(size);
    height_ = u16(size >> 16);
  }
  void enable(bool on) {
    enabled_ = on;
    if (!on) tracking_ = pressed_ = false;
  }

  // Mouse tracking. press() starts tracking when enabled; move() shows the button pressed only while
  // the pointer is over it; release() ends tracking and says whether the command fires.
  void press() {
    if (!enabled_) return;
    tracking_ = pressed_ = true;
  }
  void move(bool over) {
    if (tracking_) pressed_ = over;
  }
  bool release(bool over) {
    const bool fire = tracking_ && over;
    tracking_ = pressed_ = false;
    return fire;
  }

  // 1025 and 1026; unknown messages answer 0.
  i32 send(u32 message, u32 wparam, u32 lparam) {
    switch (message) {
      case kBmSetPicture: set_picture(int(wparam), lparam); return 0;
      case kBmEnable: enable(wparam != 0); return 0;
      default: return 0;
    }
  }

  bool enabled() const { return enabled_; }
  bool pressed() const { return pressed_; }
  bool tracking() const { return tracking_; }
  int bitmap() const { return bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool enabled_ = true;
  bool pressed_ = false;
  bool tracking_ = false;
  int bitmap_ = 0;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace brivon::controls
