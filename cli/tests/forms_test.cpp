// The typed forms of the command line that need no server: --at and --on, and the dates and times
// of the listings and of JSON.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "brivon/link/local_time.h"
#include "brivon/testing/temp_dir.h"
#include "render.h"
#include "send_times.h"

namespace brivon::cli {
namespace {

// The result is dereferenced without a check, so pass only dates and times that to_local_epoch
// accepts. The seconds are left out and count as 0 in the expected texts.
u32 at(int year, int month, int day, int hour, int minute) {
  return *link::to_local_epoch({.year = year, .month = month, .day = day, .hour = hour, .minute = minute});
}

struct TimesRow {
  const char* name;
  // The texts as given with --at and --on; nullopt means that the option is absent.
  std::optional<std::string> at, on;
  std::optional<std::string> want_at, want_on;  // both nullopt with error set: a usage error
  // A part of the expected message, or nullptr when the row has to succeed.
  const char* error = nullptr;
};
void PrintTo(const TimesRow& row, std::ostream* os) { *os << row.name; }

class SendTimesForms : public ::testing::TestWithParam<TimesRow> {};

// The clock stands at 22:50 on 31 December 2026, close enough to midnight for a relative time to
// change the day, the month and the year at once.
TEST_P(SendTimesForms, BecomeTheSchedulersTexts) {
  const TimesRow& row = GetParam();
  const auto t = send_times(row.at, row.on, at(2026, 12, 31, 22, 50));
  if (row.error != nullptr) {
    // ASSERT, because the error may be read only when there is no value. The return below likewise
    // keeps the checks of a result away from a failed one.
    ASSERT_FALSE(t);
    EXPECT_NE(std::string_view(t.error().message).find(row.error), std::string_view::npos) << t.error().message;
    EXPECT_EQ(t.error().code, 2);
    return;
  }
  ASSERT_TRUE(t) << t.error().text();
  // Compares the optionals themselves, so an option that was not given has to stay absent and may
  // not turn into an empty text.
  EXPECT_EQ(t->at, row.want_at);
  EXPECT_EQ(t->on, row.want_on);
}

// A clock time passes through as typed, while dates come out as MM/DD/YYYY with zeros: "3/1/2027"
// becomes "03/01/2027". A relative time sets both values: 22:50 and two hours give "00:50" on
// "01/01/2027", which is why it excludes --on. 29 February is accepted for 2028 and refused for
// 2027, and 9000 hours are 375 days, more than a year.
INSTANTIATE_TEST_SUITE_P(
    Rows, SendTimesForms,
    ::testing::Values(
        TimesRow{"Neither", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        TimesRow{"ClockTime", "9:05", std::nullopt, "9:05", std::nullopt},
        TimesRow{"UsDate", std::nullopt, "3/1/2027", std::nullopt, "03/01/2027"},
        TimesRow{"IsoDate", std::nullopt, "2028-02-29", std::nullopt, "02/29/2028"},
        TimesRow{"IsoDateAndTime", "14:30", "2030-06-01", "14:30", "06/01/2030"},
        TimesRow{"MinutesLaterToday", "now + 5 minutes", std::nullopt, "22:55", "12/31/2026"},
        TimesRow{"HoursIntoNextYear", "now + 2 hours", std::nullopt, "00:50", "01/01/2027"},
        TimesRow{"OneHourNoSpaces", "now+1 hour", std::nullopt, "23:50", "12/31/2026"},
        TimesRow{"OneMinute", "now + 1 minute", std::nullopt, "22:51", "12/31/2026"},
        TimesRow{"IsoNoSuchDay", std::nullopt, "2027-02-29", std::nullopt, std::nullopt, "--on takes a date"},
        TimesRow{"IsoMonth13", std::nullopt, "2027-13-01", std::nullopt, std::nullopt, "--on takes a date"},
        TimesRow{"IsoShortFields", std::nullopt, "2027-3-1", std::nullopt, std::nullopt, "--on takes a date"},
        TimesRow{"IsoYearPastRange", std::nullopt, "2100-01-01", std::nullopt, std::nullopt, "--on takes a date"},
        TimesRow{"LaterWithoutUnit", "now + 5", std::nullopt, std::nullopt, std::nullopt, "--at takes a time"},
        TimesRow{"LaterInDays", "now + 5 days", std::nullopt, std::nullopt, std::nullopt, "--at takes a time"},
        TimesRow{"LaterNegative", "now - 5 minutes", std::nullopt, std::nullopt, std::nullopt, "--at takes a time"},
        TimesRow{"LaterBeyondAYear", "now + 9000 hours", std::nullopt, std::nullopt, std::nullopt, "--at takes a time"},
        TimesRow{"LaterAndADate", "now + 5 minutes", "2027-01-02", std::nullopt, std::nullopt, "leave out --on"}),
    [](const auto& info) { return std::string(info.param.name); });

// Two hours after 23:00 on 31 December 2099 is 01:00 on 1 January 2100, a year that the table
// above refuses for --on as well.
TEST(SendTimesForms, LaterPastTheLastYearIsRefused) {
  EXPECT_FALSE(send_times(std::string("now + 2 hours"), std::nullopt, at(2099, 12, 31, 23, 0)));
}

// A time zone without the time-zone database: Central European time with its summer time.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

class ZonedTimes : public ::testing::Test {
 protected:
  void SetUp() override { ::tzset(); }
  // The order matters: TZ gets its old value back first, and tzset then makes the C library read
  // it. Left to the member's destructor, the change would come after the last tzset. The empty
  // name puts the listings back to their built-in forms.
  void TearDown() override {
    zone_.reset();
    ::tzset();
    use_listing_locale("");
  }
  void zone(const char* tz) {
    // emplace destroys the setting before it makes the next, so several zones in one test follow
    // one another and do not nest.
    zone_.emplace("TZ", tz);
    ::tzset();
  }
  // Optional because the listing tests set no zone.
  std::optional<testing::ScopedEnv> zone_;
};

TEST_F(ZonedTimes, JsonTimesCarryTheOffsetOfTheirDay) {
  // Summer time runs from the last Sunday in March to the last Sunday in October, so January has
  // +01:00 and July +02:00. On 29 March 2026 the clocks go from 02:00 to 03:00 and 02:30 does not
  // exist; the check there compares the first 19 characters and leaves the offset open.
  zone(kCentralEurope);
  EXPECT_EQ(iso_time(at(2026, 1, 15, 9, 30)), "2026-01-15T09:30:00+01:00");
  EXPECT_EQ(iso_time(at(2026, 7, 15, 9, 30)), "2026-07-15T09:30:00+02:00");
  // In the hour the clocks skip the wall clock stays as stored.
  EXPECT_EQ(iso_time(at(2026, 3, 29, 2, 30)).substr(0, 19), "2026-03-29T02:30:00");
  // POSIX zone texts count hours west of Greenwich as positive, so 3:30 here means -03:30 in the
  // result.
  zone("<-0330>3:30");
  EXPECT_EQ(iso_time(at(2026, 1, 15, 9, 30)), "2026-01-15T09:30:00-03:30");
  zone("UTC0");
  EXPECT_EQ(iso_time(at(2026, 1, 15, 9, 30)), "2026-01-15T09:30:00+00:00");
}

TEST_F(ZonedTimes, ListingsKeepTheirFormsForTheCLocales) {
  const u32 t = at(2026, 12, 25, 14, 5);
  // The last name belongs to no locale and has to fall back to the same forms. A time of 0 means
  // none and gives an empty text, not a date in 1970.
  for (const char* name : {"", "C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
    use_listing_locale(name);
    EXPECT_EQ(list_date(t), "25-Dec") << name;
    EXPECT_EQ(list_time(t), "2:05p") << name;
    EXPECT_EQ(list_date(0), "") << name;
  }
}

TEST_F(ZonedTimes, ListingsUseTheLocalesForms) {
  // A locale of our own, compiled into a private folder, so that the test needs none installed.
  const testing::TempDir dir;
  const std::string command = "localedef -i de_DE -f UTF-8 " + (dir / "de_DE.UTF-8") + " >/dev/null 2>&1";
  // A machine without the tool or the German sources skips the test instead of failing it.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef or the de_DE sources are missing";
  // Has to be set before the locale is loaded, as that is when glibc looks for it. Declared after
  // the folder, it is undone before the folder is removed.
  testing::ScopedEnv path("LOCPATH", dir.path().c_str());
  {
#if defined(__SANITIZE_ADDRESS__)
    // newlocale keeps its parsed copy of LOCPATH for good: glibc's, not ours.
    __lsan::ScopedDisabler glibc_keeps_its_path;
#endif
    use_listing_locale("de_DE.UTF-8");
  }
  const u32 t = at(2026, 12, 25, 14, 5);
  // Unlike the built-in forms, the German ones carry the year and the seconds, and the clock has
  // 24 hours. An unset time stays empty here too.
  EXPECT_EQ(list_date(t), "25.12.2026");
  EXPECT_EQ(list_time(t), "14:05:00");
  EXPECT_EQ(list_time(0), "");
}

}  // namespace
}  // namespace brivon::cli
