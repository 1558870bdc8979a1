// The spin field's rules without any widget: range and value packing, the mean rule when a new
// range leaves the value outside, stepping with or without wrap, the decimal buddy text and the
// notifications an owner receives. The "fxupdown" widget only draws this and forwards input.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"

namespace brivon::controls {

// Style flags.
inline constexpr u32 kUpDownWrap = 0x1;     // stepping past one end continues at the other
inline constexpr u32 kUpDownDecimal = 0x2;  // the buddy shows the value in decimal after each change

// Messages as the dialogs number them.
inline constexpr u32 kUdmSetRange = 1125;
inline constexpr u32 kUdmGetRange = 1126;
inline constexpr u32 kUdmSetValue = 1127;
inline constexpr u32 kUdmGetValue = 1128;
inline constexpr u32 kUdmGetBuddy = 1130;  // answered by the widget: the model has no text field
inline constexpr u32 kUdmSetColour = 1131;
inline constexpr u32 kUdmGetColour = 1132;

// Notification codes, sent with the new value.
inline constexpr int kUdnLineUp = 0;
inline constexpr int kUdnLineDown = 1;
inline constexpr int kUdnPositionSet = 5;

inline constexpr int kUpDownColours = 5;

// Range packing: maximum in the low 16 bits, minimum in the high 16 bits.
constexpr u32 pack_range(i16 minimum, i16 maximum) { return (u32(u16(minimum)) << 16) | u16(maximum); }
constexpr i16 range_minimum(u32 packed) { return i16(u16(packed >> 16)); }
constexpr i16 range_maximum(u32 packed) { return i16(u16(packed)); }

// Press-and-hold timing: the first repeat after 400 ms, then every 50 ms.
inline constexpr int kUpDownRepeatDelayMs = 400;
inline constexpr int kUpDownRepeatIntervalMs = 50;

// Geometry of the control and its buddy from the rectangle the owner asked for.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
struct UpDownGeometry {
  Rect buddy;
  Rect arrows;
};
// The buddy takes the rectangle's width less the arrow part (2 average characters + 3 pixels) on the
// left; the arrow part sits to its right, one pixel taller above and below.
UpDownGeometry updown_geometry(Rect requested, int average_char_width);

class UpDownModel {
 public:
  using Notify = std::function<void(int code, int value)>;
  using BuddyWriter = std::function<void(const std::string& text)>;

  UpDownModel() = default;
  explicit UpDownModel(u32 style) : style_(style) {}

  void set_notify(Notify n) { notify_ = std::move(n); }
  void set_buddy_writer(BuddyWriter w) { buddy_ = std::move(w); }

  u32 style() const { return style_; }
  void set_style(u32 style) { style_ = style; }
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int value() const { return value_; }

  // -1 unless minimum < maximum; otherwise the old range, packed. A value not strictly inside the
  // new bounds becomes their integer mean (position-set is sent).
  i32 set_range(u32 packed);
  u32 range() const { return pack_range(minimum_, maximum_); }
  // -1 when outside minimum..maximum (bounds included); otherwise the old value.
  i32 set_value(i16 value);

  // One step. Returns false when nothing changed (at an end without wrap).
  bool step_up();
  bool step_down();

  // Digits typed into the buddy (decimal style). A number within the range becomes the value
  // (position-set is sent). When typing is finished (the field lost the focus or Enter was pressed)
  // a number outside the range is kept at the nearer bound, and a text that is no number gives the
  // buddy the value back. Returns whether the value was set.
  bool take_typed(std::string_view text, bool finished);

  // Index 0 to 4; another index reads 0 and does not store.
  u32 colour(int index) const;
  u32 set_colour(int index, u32 colour);

  // The numbered messages (1125 to 1132 without 1130). Unknown messages answer 0.
  i32 send(u32 message, u32 wparam, u32 lparam);

  std::string value_text() const { return std::to_string(value_); }

 private:
  void changed(int code);

  u32 style_ = 0;
  i16 minimum_ = 0;
  i16 maximum_ = 9;
  i16 value_ = 5;
  std::array<u32, kUpDownColours> colours_{};
  Notify notify_;
  BuddyWriter buddy_;
};

// Auto-repeat while the button is held: what the widget's single timer does next.
class UpDownRepeat {
 public:
  enum class Half { None, Upper, Lower };
  // A press in the upper half steps up, in the lower half down; returns the delay to the first repeat.
  int press(Half half) { held_ = half; return held_ == Half::None ? 0 : kUpDownRepeatDelayMs; }
  void release() { held_ = Half::None; }
  Half held() const { return held_; }
  // At each timer expiry: the step to make (None while the pointer is off the control) and the next
  // interval (0 = stop the timer).
  struct Tick {
    Half step = Half::None;
    int next_ms = 0;
  };
  Tick tick(bool pointer_over) const {
    if (held_ == Half::None) return {};
    return {pointer_over ? held_ : Half::None, kUpDownRepeatIntervalMs};
  }

 private:
  Half held_ = Half::None;
};

}  // namespace brivon::controls
