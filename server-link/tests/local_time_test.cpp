/*
 * Checks the conversion between calendar dates and unsigned 32-bit seconds since 1970, in both
 * directions. A table of hand-worked rows fixes known dates and weekdays, a sweep sends values
 * through from_local_epoch() and back, and a list of impossible dates must be refused. The
 * calendar under test makes every fourth year a leap year, 2100 included, so from March 2100 its
 * dates run one day behind the Gregorian ones.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "brivon/link/local_time.h"

namespace brivon::link {
namespace {

struct EpochRow {
  const char* name;
  LocalDate date;
  u32 seconds;
  // 0 is Sunday, so the epoch's Thursday is 4.
  int weekday;
};
void PrintTo(const EpochRow& row, std::ostream* os) { *os << row.name; }

// Seconds worked by hand: days before the date x 86,400 + time of day.
const EpochRow kRows[] = {
    {"Epoch", {1970, 1, 1, 0, 0, 0}, 0, 4},                      // a Thursday
    {"EndOfFirstDay", {1970, 1, 1, 23, 59, 59}, 86399, 4},
    {"FirstLeapDay", {1972, 2, 29, 0, 0, 0}, 68169600, 2},      // 789 days
    {"AfterFirstLeapDay", {1972, 3, 1, 0, 0, 0}, 68256000, 3},
    {"Y2K", {2000, 1, 1, 0, 0, 0}, 946684800, 6},               // a Saturday
    {"LeapDay2000", {2000, 2, 29, 12, 30, 15}, 951827415, 2},
    {"Late1999", {1999, 12, 31, 23, 59, 59}, 946684799, 5},
    {"LastDayInRange", {2099, 12, 31, 23, 59, 59}, 4102444799, 4},
    {"LastSecond", {2106, 2, 6, 6, 28, 15}, 0xFFFFFFFFu, 0},  // 2100 counts as a leap year
};

class LocalEpoch : public ::testing::TestWithParam<EpochRow> {};

TEST_P(LocalEpoch, BothWays) {
  const EpochRow& row = GetParam();
  auto seconds = to_local_epoch(row.date);
  // The value is read on the next line, so a refused date must stop the test here.
  ASSERT_TRUE(seconds.ok());
  EXPECT_EQ(*seconds, row.seconds);
  EXPECT_EQ(from_local_epoch(row.seconds), row.date);
  EXPECT_EQ(weekday(row.seconds), row.weekday);
}

INSTANTIATE_TEST_SUITE_P(Dates, LocalEpoch, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalEpochRules, EveryFourthYearIsLeapIncluding2100) {
  EXPECT_EQ(days_in_month(1972, 2), 29);
  EXPECT_EQ(days_in_month(1973, 2), 28);
  EXPECT_EQ(days_in_month(2100, 2), 29);  // the same rule throughout the range
  EXPECT_EQ(days_in_month(2000, 13), 0);
}

TEST(LocalEpochRules, RoundTripsAcrossTheRange) {
  // The step is 37 days and 4,074 seconds, so the time of day shifts too. The counter is 64-bit
  // because a 32-bit one would wrap and never pass the limit.
  for (u64 s = 0; s <= 0xFFFFFFFFull; s += 86399ull * 37 + 4111) {
    const LocalDate d = from_local_epoch(u32(s));
    auto back = to_local_epoch(d);
    ASSERT_TRUE(back.ok()) << s;
    ASSERT_EQ(*back, u32(s));
  }
}

TEST(LocalEpochRules, RefusesDatesThatDoNotExist) {
  // Mostly one step past a limit: 2106-02-06 06:28:15 is 0xFFFFFFFF, so :16 no longer fits.
  const LocalDate bad[] = {
      {1969, 12, 31, 23, 59, 59}, {1973, 2, 29, 0, 0, 0}, {2000, 4, 31, 0, 0, 0}, {2000, 0, 1, 0, 0, 0},
      {2000, 1, 0, 0, 0, 0},      {2000, 1, 1, 24, 0, 0}, {2000, 1, 1, 0, 60, 0}, {2000, 1, 1, 0, 0, 60},
      {2106, 2, 6, 6, 28, 16},    {2107, 1, 1, 0, 0, 0},
  };
  for (const LocalDate& d : bad) EXPECT_FALSE(to_local_epoch(d).ok()) << d.year << "-" << d.month << "-" << d.day;
}

TEST(LocalEpochRules, NowIsAValidDate) {
  const LocalDate d = from_local_epoch(local_epoch_now());
  EXPECT_GE(d.year, 2020);
}

}  // namespace
}  // namespace brivon::link
