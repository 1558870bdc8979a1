// The controls' rules, through the numbered messages the dialogs send.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brivon/controls/button_model.h"
#include "brivon/controls/prop_model.h"
#include "brivon/controls/updown_model.h"

namespace brivon::controls {
namespace {

// Collects what the model reports. The callbacks hold a pointer to this object, so the model must
// not be driven after the recorder is gone. Tests attach it after their setup calls, so the lists
// hold the effects of the call under test alone.
struct Recorder {
  std::vector<std::pair<int, int>> notes;  // code, value
  std::vector<std::string> buddy;
  void attach(UpDownModel& m) {
    m.set_notify([this](int code, int value) { notes.emplace_back(code, value); });
    m.set_buddy_writer([this](const std::string& t) { buddy.push_back(t); });
  }
};

TEST(UpDownModel, DefaultsAndPacking) {
  UpDownModel m;
  EXPECT_EQ(m.minimum(), 0);
  EXPECT_EQ(m.maximum(), 9);
  // Several tests below lean on this starting value of 5 and on the range 0 to 9.
  EXPECT_EQ(m.value(), 5);
  EXPECT_EQ(u32(m.send(kUdmGetRange, 0, 0)), 0x00000009u);  // minimum high, maximum low
  EXPECT_EQ(m.send(kUdmGetValue, 0, 0), 5);
  // Each bound takes 16 bits: -3 becomes 0xFFFD in the high half and 7 becomes 0x0007 in the low
  // half.
  EXPECT_EQ(pack_range(-3, 7), 0xFFFD0007u);
  // The half is read back with its sign, giving -3 and not 65533.
  EXPECT_EQ(range_minimum(0xFFFD0007u), -3);
  EXPECT_EQ(range_maximum(0xFFFD0007u), 7);
}

// One set_range call made on a model that already ranges from -100 to 100, with what it must
// return and leave behind.
struct RangeRow {
  const char* name;
  int start_value;
  int minimum, maximum;
  i32 result;           // -1 refused, else the old range packed
  int value_after;
  bool position_set;    // the owner was told
};

class UpDownRange : public testing::TestWithParam<RangeRow> {};

TEST_P(UpDownRange, SetRange) {
  const RangeRow& row = GetParam();
  UpDownModel m;
  // Widening first lets rows start at values such as 50, which the default range would refuse. The
  // call returns the previous range, 0 to 9, and leaves the value at 5.
  ASSERT_EQ(m.set_range(pack_range(-100, 100)), i32(pack_range(0, 9)));
  // The previous value comes back, hence 5 for every row.
  ASSERT_EQ(m.set_value(i16(row.start_value)), 5);
  Recorder rec;
  rec.attach(m);
  // The i16 casts keep negative bounds intact when they are packed.
  EXPECT_EQ(m.send(kUdmSetRange, 0, pack_range(i16(row.minimum), i16(row.maximum))), row.result);
  EXPECT_EQ(m.value(), row.value_after);
  if (row.position_set) {
    ASSERT_EQ(rec.notes.size(), 1u);
    EXPECT_EQ(rec.notes[0], std::make_pair(kUdnPositionSet, row.value_after));
  } else {
    EXPECT_TRUE(rec.notes.empty());
  }
  // -1 can mark a refusal without ambiguity: as a packed range it would be -1 to -1, and equal
  // bounds are refused.
  if (row.result == -1) {
    EXPECT_EQ(m.range(), pack_range(-100, 100));
  }
}

// A value strictly inside the new range stays; one on a bound or outside moves to the mean. So 10
// in 10 to 20 becomes 15, and 50 in 1 to 4 becomes 5 / 2 = 2. For -9 to -4 the sum -13 halves to
// -6, because integer division drops the fraction towards zero; rounding down would give -7.
INSTANTIATE_TEST_SUITE_P(
    Table, UpDownRange,
    testing::Values(RangeRow{"InsideKeepsValue", 5, 1, 60, i32(pack_range(-100, 100)), 5, false},
                    RangeRow{"AtLowerBoundTakesMean", 10, 10, 20, i32(pack_range(-100, 100)), 15, true},
                    RangeRow{"AtUpperBoundTakesMean", 20, 10, 20, i32(pack_range(-100, 100)), 15, true},
                    RangeRow{"OutsideTakesMean", 50, 1, 4, i32(pack_range(-100, 100)), 2, true},
                    RangeRow{"NegativeMeanTruncates", 0, -9, -4, i32(pack_range(-100, 100)), -6, true},
                    RangeRow{"EqualBoundsRefused", 5, 7, 7, -1, 5, false},
                    RangeRow{"ReversedRefused", 5, 9, 1, -1, 5, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpDownModel, SetValueChecksBoundsAndReturnsOld) {
  UpDownModel m(kUpDownDecimal);
  // The starting 5 lies strictly inside 1 to 60, so it survives the change of range.
  ASSERT_NE(m.set_range(pack_range(1, 60)), -1);
  EXPECT_EQ(m.value(), 5);
  Recorder rec;
  rec.attach(m);
  // One past either bound is refused with -1, and neither the value nor the owner hears of it.
  EXPECT_EQ(m.send(kUdmSetValue, 0, 61), -1);
  EXPECT_EQ(m.send(kUdmSetValue, 0, 0), -1);
  EXPECT_EQ(m.value(), 5);
  EXPECT_TRUE(rec.notes.empty());
  EXPECT_EQ(m.send(kUdmSetValue, 0, 60), 5);  // bounds included
  EXPECT_EQ(m.send(kUdmSetValue, 0, 1), 60);
  // Each accepted value gives one note and, with the decimal style, one write to the buddy, in the
  // order of the calls.
  EXPECT_EQ(rec.notes, (std::vector<std::pair<int, int>>{{kUdnPositionSet, 60}, {kUdnPositionSet, 1}}));
  EXPECT_EQ(rec.buddy, (std::vector<std::string>{"60", "1"}));
  // Only the low 16 bits carry the value.
  EXPECT_EQ(m.send(kUdmSetValue, 0, 0xABCD0007u), 1);
  // 0xABCD0007 has 0x0007 in its low half, so the value is 7 and the high half is ignored.
  EXPECT_EQ(m.value(), 7);
}

// One press of an arrow on a field ranging from 1 to 10.
struct StepRow {
  const char* name;
  u32 style;
  int start;
  bool up;
  bool changed;
  int after;
  // Not compared in rows where nothing changes, which hold 0 here.
  int code;
};

class UpDownStep : public testing::TestWithParam<StepRow> {};

TEST_P(UpDownStep, Step) {
  const StepRow& row = GetParam();
  UpDownModel m(row.style);
  ASSERT_NE(m.set_range(pack_range(1, 10)), -1);
  // Done before the recorder is attached, since setting the position sends a note of its own.
  ASSERT_NE(m.set_value(i16(row.start)), -1);
  Recorder rec;
  rec.attach(m);
  // The step functions return whether the value moved, not whether the message was understood.
  EXPECT_EQ(row.up ? m.step_up() : m.step_down(), row.changed);
  EXPECT_EQ(m.value(), row.after);
  if (row.changed) {
    EXPECT_EQ(rec.notes, (std::vector<std::pair<int, int>>{{row.code, row.after}}));
  } else {
    EXPECT_TRUE(rec.notes.empty());
  }
  // The buddy is written only with the decimal style, and only on a change.
  EXPECT_EQ(rec.buddy.size(), (row.changed && (row.style & kUpDownDecimal)) ? 1u : 0u);
}

// With the wrap style, up from 10 lands on 1 and down from 1 lands on 10; without it the value
// stops and nothing is sent. The code follows the arrow and not the sign of the change, so 10 to 1
// still reports a line up.
INSTANTIATE_TEST_SUITE_P(
    Table, UpDownStep,
    testing::Values(StepRow{"UpInside", kUpDownDecimal, 4, true, true, 5, kUdnLineUp},
                    StepRow{"DownInside", 0, 4, false, true, 3, kUdnLineDown},
                    StepRow{"UpAtMaxWraps", kUpDownWrap | kUpDownDecimal, 10, true, true, 1, kUdnLineUp},
                    StepRow{"DownAtMinWraps", kUpDownWrap, 1, false, true, 10, kUdnLineDown},
                    StepRow{"UpAtMaxStops", kUpDownDecimal, 10, true, false, 10, 0},
                    StepRow{"DownAtMinStops", 0, 1, false, false, 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Digits typed into the buddy of a field ranging 5 to 60, value 15.
struct TypedRow {
  const char* name;
  const char* text;
  bool finished;
  // Both the return value of take_typed and whether the owner gets a note.
  bool taken;
  int after;
  std::vector<std::string> buddy;  // what the buddy is given back
};

class UpDownTyped : public testing::TestWithParam<TypedRow> {};

TEST_P(UpDownTyped, KeptWithinTheRange) {
  const TypedRow& row = GetParam();
  UpDownModel m(kUpDownDecimal);
  ASSERT_NE(m.set_range(pack_range(5, 60)), -1);
  // Needed because the default 5 sits on the new lower bound, which moves it to the mean: (5 + 60)
  // / 2 is 32.
  ASSERT_NE(m.set_value(15), -1);
  Recorder rec;
  rec.attach(m);
  EXPECT_EQ(m.take_typed(row.text, row.finished), row.taken);
  EXPECT_EQ(m.value(), row.after);
  EXPECT_EQ(rec.notes.size(), row.taken ? 1u : 0u);
  if (row.taken) {
    EXPECT_EQ(rec.notes[0], (std::pair<int, int>{kUdnPositionSet, row.after}));
  }
  // Compared even when the text is not taken, since a finished but unusable text is replaced by
  // the old value.
  EXPECT_EQ(rec.buddy, row.buddy);
}

// While typing goes on, a number outside the range or no number at all changes nothing. Once
// finished, a number is pulled to the nearer bound, so 3 and -7 become 5 and 999999999 becomes 60,
// while empty or unreadable text brings back 15. Accepted text is written back even while typing;
// FxUpDown is what holds that write off the field.
INSTANTIATE_TEST_SUITE_P(
    Table, UpDownTyped,
    testing::Values(TypedRow{"InsideWhileTyping", "42", false, true, 42, {"42"}},
                    TypedRow{"BoundsIncluded", "60", false, true, 60, {"60"}},
                    // "3" may still become "30": left alone until typing ends.
                    TypedRow{"BelowWhileTyping", "3", false, false, 15, {}},
                    TypedRow{"BelowWhenFinished", "3", true, true, 5, {"5"}},
                    TypedRow{"AboveWhenFinished", "999999999", true, true, 60, {"60"}},
                    TypedRow{"NegativeWhenFinished", "-7", true, true, 5, {"5"}},
                    TypedRow{"EmptyWhenFinished", "", true, false, 15, {"15"}},
                    TypedRow{"LoneMinusWhileTyping", "-", false, false, 15, {}},
                    TypedRow{"NotDigits", "1x", true, false, 15, {"15"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpDownModel, ColoursAndUnknownMessages) {
  UpDownModel m;
  EXPECT_EQ(m.send(kUdmSetColour, 2, 0x123456), 0);
  // Setting a colour returns the one it replaces, so a caller can put it back later.
  EXPECT_EQ(m.send(kUdmSetColour, 2, 0xABCDEF), 0x123456);
  EXPECT_EQ(m.send(kUdmGetColour, 2, 0), 0xABCDEF);
  EXPECT_EQ(m.send(kUdmGetColour, 5, 0), 0);
  EXPECT_EQ(m.send(kUdmSetColour, 7, 0x1), 0);
  // The set on index 7 stored nothing, so reading it still gives 0.
  EXPECT_EQ(m.send(kUdmGetColour, 7, 0), 0);
  EXPECT_EQ(m.send(999, 0, 0), 0);
}

TEST(UpDownModel, Geometry) {
  // Average character 6 pixels: the arrow part is 15 pixels wide.
  const UpDownGeometry g = updown_geometry({10, 20, 60, 18}, 6);
  // 60 less 15 leaves 45 for the buddy, so the arrows start at 10 + 45 = 55. They reach one pixel
  // beyond the buddy above and below: top 19, height 20.
  EXPECT_EQ(g.buddy, (Rect{10, 20, 45, 18}));
  EXPECT_EQ(g.arrows, (Rect{55, 19, 15, 20}));
}

TEST(UpDownRepeat, HoldRepeatsOnlyOverTheControl) {
  UpDownRepeat r;
  EXPECT_EQ(r.tick(true).next_ms, 0);  // nothing held: the timer stops
  // A first wait of 400 ms keeps a short click to one step; after that the hold repeats every 50
  // ms.
  EXPECT_EQ(r.press(UpDownRepeat::Half::Lower), 400);
  auto t = r.tick(true);
  EXPECT_EQ(t.step, UpDownRepeat::Half::Lower);
  EXPECT_EQ(t.next_ms, 50);
  t = r.tick(false);  // pointer moved off: no step, keep waiting
  EXPECT_EQ(t.step, UpDownRepeat::Half::None);
  EXPECT_EQ(t.next_ms, 50);
  r.release();
  // A zero delay tells the widget not to start its timer again, even if a late tick arrives.
  EXPECT_EQ(r.tick(true).next_ms, 0);
}

// ---- page tabs

struct PropRecorder {
  // All four hooks write to one list, so their order relative to each other can be checked.
  std::vector<std::string> log;
  PropModel::Hooks hooks() {
    return {.notify = [this](int code) { log.push_back("notify " + std::to_string(code)); },
            .hide_page = [this](int p) { log.push_back("hide " + std::to_string(p)); },
            .create_page = [this](int p) { log.push_back("create " + std::to_string(p)); },
            .show_page = [this](int p) { log.push_back("show " + std::to_string(p)); }};
  }
};

TEST(PropModel, EightPagesAtMost) {
  PropModel m;
  // add_page returns the index of the new page, counted from 0.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m.add_page("Page", 30), i);
  EXPECT_EQ(m.add_page("Ninth", 30), -1);
  EXPECT_EQ(m.page_count(), 8);
  EXPECT_EQ(m.send(kPsmGetPage, 0), -1);  // nothing selected until the owner selects
}

TEST(PropModel, SelectionSendsLeaveThenEnter) {
  PropModel m;
  PropRecorder rec;
  m.set_hooks(rec.hooks());
  m.add_page("General", 40);
  m.add_page("Routing", 40);
  m.send(kPsmSelectPage, 0);
  // Nothing was selected before, so there is no leave code and nothing to hide.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"create 0", "show 0", "notify 4"}));
  rec.log.clear();
  m.send(kPsmSelectPage, 0);  // already selected
  m.send(kPsmSelectPage, 2);  // beyond the last page
  // The parameter is unsigned, so -1 arrives as a huge index and must be refused like any other
  // beyond the last page.
  m.send(kPsmSelectPage, u32(-1));
  EXPECT_TRUE(rec.log.empty());
  m.send(kPsmSelectPage, 1);
  // Code 3 goes out while the old page is still shown, and code 4 once the new one is created and
  // visible, so the owner can read or fill fields in either.
  EXPECT_EQ(rec.log, (std::vector<std::string>{"notify 3", "hide 0", "create 1", "show 1", "notify 4"}));
  rec.log.clear();
  m.send(kPsmSelectPage, 0);  // created once only
  EXPECT_EQ(rec.log, (std::vector<std::string>{"notify 3", "hide 1", "show 0", "notify 4"}));
  EXPECT_EQ(m.send(kPsmGetPage, 0), 0);
}

TEST(PropModel, TabWidths) {
  PropModel by_caption;
  by_caption.add_page("a", 20);
  by_caption.add_page("bb", 50);
  // A tab is its caption plus 16 pixels: 20 gives 36 and 50 gives 66.
  EXPECT_EQ(by_caption.tab_width(0), 36);
  EXPECT_EQ(by_caption.tab_x(1), 36);
  EXPECT_EQ(by_caption.tab_width(1), 66);
  // A tab includes its left edge but not its right one: 35 is the last pixel of the first, 36
  // starts the second, and 102, the sum 36 + 66, is past both.
  EXPECT_EQ(by_caption.tab_at(35), 0);
  EXPECT_EQ(by_caption.tab_at(36), 1);
  EXPECT_EQ(by_caption.tab_at(102), -1);

  PropModel uniform(kPropUniformTabs);
  uniform.add_page("a", 20);
  uniform.add_page("bb", 50);
  // Uniform tabs take the width of the widest, so the 20 pixel caption also gets 66.
  EXPECT_EQ(uniform.tab_width(0), 66);
  EXPECT_EQ(uniform.tab_x(1), 66);

  // A width set by message replaces the computed one: at 80 each, the second tab covers 80 to 159,
  // which includes 150.
  uniform.send(kPsmSetTabWidth, 80);
  EXPECT_EQ(uniform.send(kPsmGetTabWidth, 0), 80);
  EXPECT_EQ(uniform.tab_width(0), 80);
  EXPECT_EQ(uniform.tab_at(150), 1);
  EXPECT_EQ(prop_tab_row_height(20), 25);
}

// ---- picture button

TEST(ButtonModel, CommandOnlyWhenReleasedOverAfterPress) {
  ButtonModel b;
  // The last parameter packs the size, height in the high 16 bits and width in the low 16.
  b.send(kBmSetPicture, 12, (u32(22) << 16) | 20);
  EXPECT_EQ(b.bitmap(), 12);
  EXPECT_EQ(b.width(), 20);
  EXPECT_EQ(b.height(), 22);

  b.press();
  EXPECT_TRUE(b.pressed());
  // Sliding off shows the button raised but keeps the press alive, so sliding back and releasing
  // still counts.
  b.move(false);
  EXPECT_FALSE(b.pressed());
  b.move(true);
  EXPECT_TRUE(b.release(true));

  b.press();
  EXPECT_FALSE(b.release(false));  // released outside
  // The release outside ended the press, so this one has nothing to complete.
  EXPECT_FALSE(b.release(true));   // a release without a press

  b.send(kBmEnable, 0, 0);
  // A disabled button ignores the press itself, which is why the release after it yields no
  // command.
  b.press();
  EXPECT_FALSE(b.pressed());
  EXPECT_FALSE(b.release(true));
  b.send(kBmEnable, 1, 0);
  EXPECT_TRUE(b.enabled());
}

}  // namespace
}  // namespace brivon::controls
