// The escapes of text tags: "~x~" and "~x:width~", filled from an ImgStampInfo and the clock.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "brivon/base/bytes.h"
#include "brivon/imaging/pixkit.h"

namespace brivon::imaging {

constexpr size_t kMaxExpanded = 511;

// s: s text; n: the name (first and last name, else the alternate name, else the f text);
// l: the name, " @ " and the f text (nothing appended when the name is the f text); f: f text;
// &: amp text; p: p number; d: date "MM/DD/YYYY"; t: time "hh:mmx" on a 12-hour clock with "a" or
// "p"; N and L upper-case their result; any other letter expands to nothing. The width form pads
// strings on the right and numbers on the left (with zeros when the width begins with 0); a width
// that is not all digits is ignored, so that a tag never chooses a format. A width form without
// its closing "~" ends the expansion. At most 511 bytes come out.
std::string expand_escapes(std::string_view text, const ImgStampInfo& info, const std::tm& now);

}  // namespace brivon::imaging
