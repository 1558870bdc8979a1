/*
 * Holds a 16-bit value within its range whether it comes from messages, arrow steps or typed text.
 * Each path checks or adjusts the value first, stores it, and then goes through changed(), which
 * writes the buddy text and tells the owner. Rejected input returns before that point, so it sends
 * no notification.
 */
#include "brivon/controls/updown_model.h"

#include <algorithm>

namespace brivon::controls {

UpDownGeometry updown_geometry(Rect requested, int average_char_width) {
  // With an average character 6 wide the arrows take 15, so a requested width of 100 leaves 85 for
  // the buddy.
  const int arrows = 2 * average_char_width + 3;
  UpDownGeometry g;
  g.buddy = {requested.x, requested.y, requested.width - arrows, requested.height};
  g.arrows = {requested.x + requested.width - arrows, requested.y - 1, arrows, requested.height + 2};
  return g;
}

i32 UpDownModel::set_range(u32 packed) {
  const i16 lo = range_minimum(packed);
  const i16 hi = range_maximum(packed);
  if (!(lo < hi)) return -1;
  const u32 old = range();
  minimum_ = lo;
  maximum_ = hi;
  // A value lying on a new bound is replaced too: 5 with the range 5 to 20 becomes 12, the
  // division dropping the fraction.
  if (!(value_ > lo && value_ < hi)) {
    value_ = i16((int(lo) + int(hi)) / 2);
    changed(kUdnPositionSet);
  }
  return i32(old);
}

i32 UpDownModel::set_value(i16 value) {
  if (value < minimum_ || value > maximum_) return -1;
  const i16 old = value_;
  value_ = value;
  // Sent even when the value equals the old one.
  changed(kUdnPositionSet);
  return old;
}

bool UpDownModel::step_up() {
  if (value_ >= maximum_) {
    if (!(style_ & kUpDownWrap)) return false;
    value_ = minimum_;
  } else {
    ++value_;
  }
  changed(kUdnLineUp);
  return true;
}

bool UpDownModel::step_down() {
  if (value_ <= minimum_) {
    if (!(style_ & kUpDownWrap)) return false;
    value_ = maximum_;
  } else {
    --value_;
  }
  changed(kUdnLineDown);
  return true;
}

bool UpDownModel::take_typed(std::string_view text, bool finished) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  // An empty text or a lone minus sign is no number.
  bool number = !text.empty();
  long typed = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      number = false;
      break;
    }
    // Past the 16-bit range the digits only move the number further out.
    typed = std::min(typed * 10 + (c - '0'), 100000L);
  }
  if (!number) {
    if (finished && buddy_) buddy_(value_text());
    return false;
  }
  if (negative) typed = -typed;
  const bool inside = typed >= minimum_ && typed <= maximum_;
  // While typing goes on, 42 in a range of 0 to 9 leaves the value alone; once finished it is
  // stored as 9.
  if (!inside && !finished) return false;
  value_ = i16(std::clamp<long>(typed, minimum_, maximum_));
  changed(kUdnPositionSet);
  return true;
}

u32 UpDownModel::colour(int index) const {
  return index >= 0 && index < kUpDownColours ? colours_[size_t(index)] : 0;
}

u32 UpDownModel::set_colour(int index, u32 colour) {
  if (index < 0 || index >= kUpDownColours) return 0;
  const u32 old = colours_[size_t(index)];
  colours_[size_t(index)] = colour;
  return old;
}

i32 UpDownModel::send(u32 message, u32 wparam, u32 lparam) {
  switch (message) {
    case kUdmSetRange: return set_range(lparam);
    case kUdmGetRange: return i32(range());
    // Only the low 16 bits count, read as signed: 0xFFFF sets -1.
    case kUdmSetValue: return set_value(i16(u16(lparam)));
    case kUdmGetValue: return value_;
    case kUdmSetColour: return i32(set_colour(int(wparam), lparam));
    case kUdmGetColour: return i32(colour(int(wparam)));
    default: return 0;
  }
}

void UpDownModel::changed(int code) {
  // The buddy is written first, so an owner that reads the field during the notification finds the
  // new text.
  if ((style_ & kUpDownDecimal) && buddy_) buddy_(value_text());
  if (notify_) notify_(code, value_);
}

}  // namespace brivon::controls
