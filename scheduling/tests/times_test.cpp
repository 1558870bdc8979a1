// Time and date texts of recipient entries, and the scheduled time made from them.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "brivon/link/local_time.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/times.h"

namespace brivon::scheduling {
namespace {

// One case: the text to parse and the result wanted, where nullopt means the parser must refuse
// the text.
struct TimeRow {
  const char* name;
  const char* text;
  std::optional<TimeOfDay> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of TimeRow;
// a failure then shows the row's name.
void PrintTo(const TimeRow& row, std::ostream* os) { *os << row.name; }


class TimeText : public ::testing::TestWithParam<TimeRow> {};

// Both sides are optionals, so one comparison covers accepted and refused texts alike.
TEST_P(TimeText, Parses) { EXPECT_EQ(parse_time_text(GetParam().text), GetParam().expected); }

// The rows sit on both sides of each limit: 23:59 passes while 24:00 and 12:60 do not. The hour
// 99999999999 does not fit 32 bits and must be refused, not wrapped into range. Each row's name
// becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeText,
    ::testing::Values(TimeRow{"HoursMinutes", "14:30", TimeOfDay{14, 30}},
                      TimeRow{"SecondsIgnored", "14:30:10", TimeOfDay{14, 30}},
                      TimeRow{"Midnight", "0:00", TimeOfDay{0, 0}},
                      TimeRow{"LastMinute", "23:59", TimeOfDay{23, 59}},
                      TimeRow{"ColonAtEndIgnored", "14:", std::nullopt},
                      TimeRow{"NoColon", "1430", std::nullopt},
                      TimeRow{"Empty", "", std::nullopt},
                      TimeRow{"Hour24", "24:00", std::nullopt},
                      TimeRow{"HourHuge", "99999999999:00", std::nullopt},
                      TimeRow{"Minute60", "12:60", std::nullopt},
                      TimeRow{"NegativeHour", "-1:30", std::nullopt},
                      TimeRow{"NegativeMinute", "12:-5", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct DateRow {
  const char* name;
  const char* text;
  std::optional<CalendarDate> expected;
};
void PrintTo(const DateRow& row, std::ostream* os) { *os << row.name; }


class DateText : public ::testing::TestWithParam<DateRow> {};

TEST_P(DateText, Parses) { EXPECT_EQ(parse_date_text(GetParam().text), GetParam().expected); }

// Texts are month/day/year. Accepted years run from 1970 to 2099, with 1969 and 2100 as the
// nearest refusals. The day is checked against its own month and year, so 2/29/96 is a date but
// 2/29/97 and 4/31/96 are not.
INSTANTIATE_TEST_SUITE_P(
    Rows, DateText,
    ::testing::Values(DateRow{"FourDigitYear", "3/1/1996", CalendarDate{1996, 3, 1}},
                      DateRow{"TwoDigitYear95", "3/1/95", CalendarDate{1995, 3, 1}},
                      DateRow{"Year2001", "12/31/2001", CalendarDate{2001, 12, 31}},
                      DateRow{"LastYear", "12/31/2099", CalendarDate{2099, 12, 31}},
                      DateRow{"FirstDay", "1/1/70", CalendarDate{1970, 1, 1}},
                      DateRow{"LeapDay", "2/29/96", CalendarDate{1996, 2, 29}},
                      // Two digits mean the 1900s, so 05 is 1905: before the epoch, no date.
                      DateRow{"TwoDigitYear05", "3/1/05", std::nullopt},
                      DateRow{"Year1969", "12/31/1969", std::nullopt},
                      DateRow{"Year2100", "1/1/2100", std::nullopt},
                      DateRow{"Year1500", "1/1/1500", std::nullopt},
                      DateRow{"OneSlash", "3/4", std::nullopt},
                      DateRow{"SlashesTogether", "3//96", std::nullopt},
                      DateRow{"NoYear", "3/4/", std::nullopt},
                      DateRow{"Month0", "0/1/96", std::nullopt},
                      DateRow{"Month13", "13/1/96", std::nullopt},
                      DateRow{"Day0", "3/0/96", std::nullopt},
                      DateRow{"Day32", "1/32/96", std::nullopt},
                      DateRow{"NoLeapDay", "2/29/97", std::nullopt},
                      DateRow{"April31", "4/31/96", std::nullopt},
                      DateRow{"NegativeMonth", "-3/1/96", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Dereferences the result unchecked, so pass only dates and times that to_local_epoch can convert.
u32 at(int y, int mo, int d, int h, int mi, int s) { return *link::to_local_epoch({y, mo, d, h, mi, s}); }

TEST(ScheduledTime, KnownValues) {
  const u32 start = at(1996, 1, 15, 9, 5, 42);
  // 1996-03-01 00:00 is 825638400; the start's seconds stay.
  EXPECT_EQ(*scheduled_time(start, TimeOfDay{0, 0}, CalendarDate{1996, 3, 1}), 825638400u + 42u);
  // 1996-02-29 12:00 is 825595200.
  EXPECT_EQ(*scheduled_time(at(1996, 1, 1, 0, 0, 0), TimeOfDay{12, 0}, CalendarDate{1996, 2, 29}), 825595200u);
  // With neither a time nor a date the result is a present 0, not the start time.
  EXPECT_EQ(*scheduled_time(start, std::nullopt, std::nullopt), 0u);
}

TEST(ScheduledTime, TakenPartsReplaceTheStart) {
  const u32 start = at(1996, 1, 15, 9, 5, 42);
  // 14:30:10 schedules 14:30 with the current seconds.
  EXPECT_EQ(*scheduled_time(start, parse_time_text("14:30:10"), std::nullopt), at(1996, 1, 15, 14, 30, 42));
  // A date alone keeps the start's time of day, here 09:05:42, and a time alone keeps its date.
  EXPECT_EQ(*scheduled_time(start, std::nullopt, parse_date_text("7/4/98")), at(1998, 7, 4, 9, 5, 42));
}

// Time and date are searched for separately, so they may come from different recipients. 25:00 and
// "14:" are refused, which leaves 8:15 from the third entry; 2/30/96 does not exist, so the date
// is 6/1/96 from the second, and the third entry's 7/1/96 is not reached.
TEST(ScheduledTime, FirstValidTimeAndDateAmongTheRecipients) {
  std::vector<Recipient> r(3);
  r[0].time = "25:00";
  r[0].date = "2/30/96";
  r[1].time = "14:";
  r[1].date = "6/1/96";
  r[2].time = "8:15";
  r[2].date = "7/1/96";
  const EntryTimes t = times_from(r);
  EXPECT_EQ(t.time, (TimeOfDay{8, 15}));
  EXPECT_EQ(t.date, (CalendarDate{1996, 6, 1}));
}

}  // namespace
}  // namespace brivon::scheduling
