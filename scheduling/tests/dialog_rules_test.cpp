// The Schedule Fax dialog's rules: date and time fields, the phone list, OK, the cover message
// text and what a confirmed dialog sends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "brivon/scheduling/dialog_rules.h"
#include "brivon/scheduling/document_type.h"
#include "brivon/scheduling/schedule.h"
#include "brivon/scheduling/strings.h"

namespace brivon::scheduling {
namespace {

// One step in the date field. The caret picks the part to change, delta is the step, and selected
// is the range highlighted afterwards, with its end exclusive.
struct DateRow {
  const char* name;
  DialogDate from;
  int caret;
  int delta;
  DialogDate to;
  FieldSelection selected;
};
void PrintTo(const DateRow& row, std::ostream* os) { *os << row.name; }

class DateField : public ::testing::TestWithParam<DateRow> {};

// Checks the selection as well as the date, because the whole part is to be highlighted wherever
// in it the caret stood.
TEST_P(DateField, StepsThePartUnderTheCaret) {
  const DateRow& row = GetParam();
  const DateStep s = step_date(row.from, row.caret, row.delta);
  EXPECT_EQ(s.date, row.to);
  EXPECT_EQ(s.selected, row.selected);
}

// Positions refer to a text such as "03 / 15 / 2024": carets 0 to 3 step the month, 4 to 8 the day
// and 9 to 14 the year. Each part wraps within itself without carrying, so December 2024 steps to
// January 2024. Years run from 1980 to 2099. A day that the new month or year lacks is cut to its
// last day, as 31 January to 29 February 2024.
INSTANTIATE_TEST_SUITE_P(
    Rows, DateField,
    ::testing::Values(DateRow{"MonthAtCaret0", {3, 15, 2024}, 0, +1, {4, 15, 2024}, {0, 2}},
                      DateRow{"MonthUntilCaret3", {3, 15, 2024}, 3, -1, {2, 15, 2024}, {0, 2}},
                      DateRow{"MonthWrapsUp", {12, 1, 2024}, 1, +1, {1, 1, 2024}, {0, 2}},
                      DateRow{"MonthWrapsDown", {1, 1, 2024}, 1, -1, {12, 1, 2024}, {0, 2}},
                      DateRow{"MonthCutsDayLeapYear", {1, 31, 2024}, 0, +1, {2, 29, 2024}, {0, 2}},
                      DateRow{"MonthCutsDay", {1, 31, 2023}, 0, +1, {2, 28, 2023}, {0, 2}},
                      DateRow{"DayAtCaret4", {2, 28, 2024}, 4, +1, {2, 29, 2024}, {5, 7}},
                      DateRow{"DayWrapsInLeapFebruary", {2, 29, 2024}, 8, +1, {2, 1, 2024}, {5, 7}},
                      DateRow{"DayWrapsInFebruary", {2, 28, 2023}, 6, +1, {2, 1, 2023}, {5, 7}},
                      DateRow{"DayWrapsDown", {4, 1, 2023}, 5, -1, {4, 30, 2023}, {5, 7}},
                      DateRow{"YearAtCaret9", {6, 10, 2023}, 9, +1, {6, 10, 2024}, {10, 14}},
                      DateRow{"YearCutsLeapDay", {2, 29, 2024}, 12, +1, {2, 28, 2025}, {10, 14}},
                      DateRow{"YearWrapsUp", {6, 1, 2099}, 14, +1, {6, 1, 1980}, {10, 14}},
                      DateRow{"YearWrapsDown", {6, 1, 1980}, 11, -1, {6, 1, 2099}, {10, 14}}),
    [](const auto& info) { return std::string(info.param.name); });

// One step in the time field, laid out like DateRow but with the text shown afterwards, since the
// 12-hour display differs from the stored 24-hour value.
struct TimeRow {
  const char* name;
  DialogTime from;
  int caret;
  int delta;
  DialogTime to;
  FieldSelection selected;
  const char* shown;  // after the step
};
void PrintTo(const TimeRow& row, std::ostream* os) { *os << row.name; }

class TimeField : public ::testing::TestWithParam<TimeRow> {};

// The am and pm marks are passed in, so the expected texts do not depend on the string table.
TEST_P(TimeField, StepsThePartUnderTheCaret) {
  const TimeRow& row = GetParam();
  const TimeStep s = step_time(row.from, row.caret, row.delta);
  EXPECT_EQ(s.time, row.to);
  EXPECT_EQ(s.selected, row.selected);
  EXPECT_EQ(time_field_text(s.time, "am", "pm"), row.shown);
}

// In "10 : 05 am" carets 0 to 3 step the hour and 4 to 7 the minute. Stepping moves the hour
// through 1 to 24; hour 0 can only be a starting value and steps up to 1. Hours from 12 show as pm
// and those above 12 are reduced by 12, so 24 shows as "12 : 00 pm". Minutes wrap without touching
// the hour: 8:59 goes to 8:00.
INSTANTIATE_TEST_SUITE_P(
    Rows, TimeField,
    ::testing::Values(TimeRow{"HourUp", {9, 5}, 0, +1, {10, 5}, {0, 2}, "10 : 05 am"},
                      TimeRow{"NoonIsPm", {11, 0}, 3, +1, {12, 0}, {0, 2}, "12 : 00 pm"},
                      TimeRow{"AfternoonLess12", {12, 30}, 2, +1, {13, 30}, {0, 2}, "01 : 30 pm"},
                      TimeRow{"Hour23To24", {23, 0}, 0, +1, {24, 0}, {0, 2}, "12 : 00 pm"},
                      TimeRow{"Hour24WrapsTo1", {24, 0}, 0, +1, {1, 0}, {0, 2}, "01 : 00 am"},
                      TimeRow{"Hour1WrapsTo24", {1, 0}, 0, -1, {24, 0}, {0, 2}, "12 : 00 pm"},
                      TimeRow{"MidnightFromClockStepsUpTo1", {0, 15}, 1, +1, {1, 15}, {0, 2}, "01 : 15 am"},
                      TimeRow{"MinuteAtCaret4", {8, 59}, 4, +1, {8, 0}, {5, 7}, "08 : 00 am"},
                      TimeRow{"MinuteWrapsDown", {8, 0}, 7, -1, {8, 59}, {5, 7}, "08 : 59 am"}),
    [](const auto& info) { return std::string(info.param.name); });

// Hour 0 is displayed as "00", not as 12. The seconds are local ones: noon on 29 February 1996 is
// 825595200, and 43200 more, twelve hours, is the midnight that starts 1 March.
TEST(DateTimeFields, TextsAndScheduledSeconds) {
  EXPECT_EQ(date_field_text({3, 1, 1996}), "03 / 01 / 1996");
  EXPECT_EQ(time_field_text({0, 7}, "am", "pm"), "00 : 07 am");
  EXPECT_EQ(dialog_scheduled_time({3, 1, 1996}, {0, 0}).value(), 825638400u);
  EXPECT_EQ(dialog_scheduled_time({2, 29, 1996}, {12, 0}).value(), 825595200u);
  // Hour 24 is the midnight that ends the day.
  EXPECT_EQ(dialog_scheduled_time({2, 29, 1996}, {24, 0}).value(), 825638400u);
  EXPECT_EQ(dialog_date_from(825595200u), (DialogDate{2, 29, 1996}));
  // 61 seconds past noon give 12:01; the odd second is dropped because the field has only hours
  // and minutes.
  EXPECT_EQ(dialog_time_from(825595200u + 61), (DialogTime{12, 1}));
}

// Builds a phone directory entry in which an empty text stands for a field not filled in. The
// default fax number serves tests that do not look at it.
directory::Person person(u16 id, const char* last, const char* first, const char* company, const char* fax = "555") {
  directory::Person p;
  p.id = id;
  p.last_name = last;
  p.first_name = first;
  p.company = company;
  p.fax_number = fax;
  return p;
}

// A person with both a name and a company is listed twice, once under the company and once as
// "last, first". Companies are matched and the list is sorted without regard to case, so "ACME"
// joins "Acme" and "acme group" comes before "Baker, Bob".
TEST(PhoneList, SortsGroupsOrganisationsAndMarksItems) {
  // Three persons of one company (one in other case), one of another, a company-only entry of
  // the first, a person without company, and two groups.
  const std::vector<directory::Person> persons{
      person(1, "Walker", "Alice", "Acme"),   person(2, "Baker", "Bob", "ACME"),
      person(3, "Chen", "Carol", "Acme"),     person(4, "Diaz", "Dan", "Globex"),
      person(5, "", "", "Acme"),              person(6, "", "Eve", ""),
  };
  const std::vector<directory::Group> groups{{7, "Family", 2}, {8, "acme group", 0}};
  // Each value is the entry's id plus flags. Ids are 16 bits wide and the member flags lie above
  // them, so 1 + 0x70000 still yields id 1. The heading and the company-only entry share text and
  // id, and only the flags tell them apart.
  const std::vector<PhoneListItem> want{
      {"Acme", 5 + kItemHeading + kItemCompany},  // heading: the first member's id
      {"Acme", 5 + kItemCompany + kItemMember},
      {"Acme\t Alice Walker", 1 + 0x70000},
      {"ACME\t Bob Baker", 2 + 0x70000},
      {"Acme\t Carol Chen", 3 + 0x70000},
      {"acme group", 8 + kItemGroup},
      {"Baker, Bob", 2},
      {"Chen, Carol", 3},
      {"Diaz, Dan", 4},
      {"Eve", 6},
      {"Family", 7 + kItemGroup},
      {"Globex\t Dan Diaz", 4 + 0x60000},  // alone: keeps company, tab and name
      {"Walker, Alice", 1},
  };
  const std::vector<PhoneListItem> got = phone_list_items(persons, groups);
  EXPECT_EQ(got, want);
  // Stops the test here if the list is too short, because the lines below index up to got[11].
  ASSERT_EQ(got.size(), want.size());
  // Under a heading the company would be repeated, so the label drops it together with the tab and
  // blank. The lone Globex person has no heading and keeps the full text.
  EXPECT_EQ(phone_item_label(got[2]), "Alice Walker");
  EXPECT_EQ(phone_item_label(got[11]), "Globex\t Dan Diaz");
  EXPECT_TRUE(is_heading_item(got[0].value));
  EXPECT_FALSE(is_member_item(got[0].value));
  EXPECT_EQ(item_id(got[2].value), 1);
}

// The label starts from the first name. Without one the last name is not used even if present: the
// company is taken, and failing that the fax number.
TEST(PhoneList, DestinationLabels) {
  EXPECT_EQ(destination_label(person(1, "Walker", "Alice", "Acme")), "Alice Walker");
  EXPECT_EQ(destination_label(person(1, "", "Alice", "Acme")), "Alice");
  EXPECT_EQ(destination_label(person(1, "Walker", "", "Acme")), "Acme");
  EXPECT_EQ(destination_label(person(1, "Walker", "", "", "555-1")), "555-1");
}

// The dialog's state when OK is pressed. problem is the string id of the message to show, or empty
// when the dialog may close.
struct OkRow {
  const char* name;
  size_t destinations;
  size_t files;
  CoverChoice cover;
  bool message;
  std::string cover_name;
  std::optional<int> problem;
};
void PrintTo(const OkRow& row, std::ostream* os) { *os << row.name; }

class OkValidation : public ::testing::TestWithParam<OkRow> {};

// Only one problem is reported, so the rows also fix the order of the checks.
TEST_P(OkValidation, FirstProblem) {
  const OkRow& r = GetParam();
  EXPECT_EQ(ok_problem(r.destinations, r.files, r.cover, r.message, r.cover_name), r.problem);
}

// Destinations are checked first, then files, then the cover name. A cover message can stand in
// for a file, but only with both a cover page and a message. With a message, a 78-character name
// still has room for the "@" and one of 79 does not; without a message 79 is accepted.
INSTANTIATE_TEST_SUITE_P(
    Rows, OkValidation,
    ::testing::Values(OkRow{"NothingAtAllIsNoDestinations", 0, 0, CoverChoice::None, false, "", kStrNoDestinations},
                      OkRow{"DestinationsBeforeFiles", 0, 2, CoverChoice::None, false, "", kStrNoDestinations},
                      OkRow{"NoFiles", 1, 0, CoverChoice::None, false, "", kStrNoFiles},
                      OkRow{"MessageWithoutCoverIsNoFile", 1, 0, CoverChoice::None, true, "", kStrNoFiles},
                      OkRow{"CoverWithoutMessageIsNoFile", 1, 0, CoverChoice::Default, false, "STD", kStrNoFiles},
                      OkRow{"CoverMessageAlone", 1, 0, CoverChoice::Default, true, "STD", std::nullopt},
                      OkRow{"FilesAlone", 3, 1, CoverChoice::None, false, "", std::nullopt},
                      OkRow{"CoverNameFitsWithMark", 1, 1, CoverChoice::Personal, true, std::string(78, 'C'),
                            std::nullopt},
                      OkRow{"CoverNameTooLongForMark", 1, 1, CoverChoice::Personal, true, std::string(79, 'C'),
                            kStrCoverNameTooLong},
                      OkRow{"LongNameWithoutMessageIsFine", 1, 1, CoverChoice::Personal, false,
                            std::string(79, 'C'), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileEntries, FlagsBecomeFieldsAndBack) {
  // The scale flag (8) makes an entry scalable; no-page-break (4) does not.
  DialogFile a = new_dialog_file("/home/ann/Übersicht mit einem sehr langen Namen.txt", "Notes", kTypeText, false,
                                 kFileScale | kFileDeleteWhenDone, true, "");
  // Follows from the flag word, since kFileScale is set in it.
  EXPECT_TRUE(a.scalable);
  EXPECT_EQ(a.file.path, "/home/ann/Übersicht mit einem sehr langen Namen.txt");
  // The empty font argument selects the default here because the type is text.
  EXPECT_EQ(a.file.font, kDefaultTextFont);
  EXPECT_TRUE(a.file.scale);
  EXPECT_EQ(a.file.disposition, kDispositionDelete);
  // The fields turn back into the same two flags that went in.
  EXPECT_EQ(stored_file_flags(a.file), kFileScale | kFileDeleteWhenDone);

  DialogFile b = new_dialog_file("/tmp/page.tif", std::nullopt, kTypeTiff, false, kFileNoPageBreak, false, "x.fnt");
  EXPECT_FALSE(b.scalable);
  EXPECT_TRUE(b.file.font.empty());  // fonts are for text files only
  EXPECT_FALSE(b.file.high_resolution);
  EXPECT_TRUE(b.file.no_page_break);
  EXPECT_EQ(stored_file_flags(b.file), kFileNoPageBreak);

  DialogFile c = new_dialog_file("/tmp/wide.pcx", std::nullopt, kTypePcx, true, kFileDispositionOne, true, "");
  EXPECT_TRUE(c.scalable);
  EXPECT_EQ(c.file.disposition, kDispositionOne);
  // So this conversion loses detail: kDispositionOne cannot be recovered from the stored flags.
  EXPECT_EQ(stored_file_flags(c.file), kFileDeleteWhenDone);  // any disposition shows as delete
}

// Sets just the fields that dialog_submission is tested on; the others keep JobFile's defaults.
JobFile job_file(std::string path, u16 type, bool high) {
  JobFile f;
  f.path = std::move(path);
  f.type = type;
  f.high_resolution = high;
  return f;
}

TEST(DialogSubmission, PrinterLanguagesAndTheQueueFolder) {
  // What follows the last backslash is replaced by the queue folder. With a trailing backslash
  // nothing follows it, so DATA stays and QUEUE goes below it.
  EXPECT_EQ(queue_folder("C:\\FAX\\DATA"), "C:\\FAX\\QUEUE\\");
  EXPECT_EQ(queue_folder("C:\\FAX\\DATA\\"), "C:\\FAX\\DATA\\QUEUE\\");

  JobPlan plan;
  // One file in the queue folder, one outside it, and one whose path differs from the folder only
  // in case.
  plan.files = {job_file("C:\\FAX\\QUEUE\\F1.FAX", kTypeTiff, false), job_file("/tmp/a.pcl", kTypePcl5, false),
                job_file("c:\\fax\\queue\\F2.FAX", kTypeTiff, false)};
  plan.parameters.cover_page = "STANDARD";
  plan.cover_message = "Hello";

  auto resend = dialog_submission(plan, kModeResend, "C:\\FAX\\DATA");
  ASSERT_TRUE(resend.ok());
  ASSERT_EQ(resend->files.size(), 3u);  // the cover message is the submission's, not a file here
  // The path starts with the queue folder and the mode is resend; both are needed, as the kModeNew
  // call below shows.
  EXPECT_TRUE(resend->files[0].on_server);
  EXPECT_TRUE(resend->files[1].high_resolution);  // HPPCL is always high
  EXPECT_FALSE(resend->files[2].on_server);       // the folder compares case-sensitively
  EXPECT_EQ(resend->parameters.cover_page, "STANDARD");

  // The same plan in another mode, so a different result can only come from the mode.
  auto fresh = dialog_submission(plan, kModeNew, "C:\\FAX\\DATA");
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(fresh->files[0].on_server);  // only forward and resend take queued files
}

}  // namespace
}  // namespace brivon::scheduling
