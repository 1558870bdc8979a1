// The operations on a selected row: each re-reads its event before it acts (an event deleted
// meanwhile is Gone and nothing is changed), a refused change is Refused, a connection that breaks
// off is Broken; Delete Folders chooses exactly what its rules say; route stores the routed flags.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brivon/events/codes.h"
#include "brivon/events/event_ops.h"
#include "brivon/link/local_time.h"
#include "brivon/records/catalogue.h"
#include "brivon/records/link.h"
#include "sample_folders.h"

namespace brivon::events {
namespace {

using testing::FakeFax;
using testing::FakeJob;
using testing::SampleFolders;

constexpr u32 kT = 1'700'000'000;
constexpr u32 kDay = 86'400;

// --- Delete Folders: the choice as a pure function ---

SendEvent dest(u16 status, u32 scheduled) {
  SendEvent e;
  e.status = status;
  e.scheduled = scheduled;
  return e;
}

ReceiveEvent fax_event(u16 status, u32 received, u16 flags = 0) {
  ReceiveEvent e;
  e.status = status;
  e.received = received;
  e.flags = flags;
  return e;
}

// Switches the receive folder on before f runs, so that a row can still switch it off, as the
// NoFolder check does. The send folder is left at its default, which the tests that delete jobs
// rely on being on.
DeleteRules rules(std::function<void(DeleteRules&)> f) {
  DeleteRules r;
  r.receive_folder = true;
  f(r);
  return r;
}

// One row applies the same rules to a job, given as its destinations, and to one received fax. The
// two answers are kept apart because a rule such as read_faxes can take the fax and leave the job.
struct ChoiceRow {
  const char* name;
  DeleteRules rules;
  std::vector<SendEvent> destinations;
  ReceiveEvent fax;
  bool job_goes;
  bool fax_goes;
};
// Found by GoogleTest through argument-dependent lookup, so a failing row is reported by its name
// and not as a dump of bytes.
void PrintTo(const ChoiceRow& r, std::ostream* os) { *os << r.name; }

class DeleteChoice : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(DeleteChoice, ChoosesWhatTheRulesSay) {
  const ChoiceRow& row = GetParam();
  // With older_than_days = 30 the cutoff falls at kT + 10 days. kOld lies before it, kRecent after
  // it and kAtCutoff exactly on it.
  const u32 now = kT + 40 * kDay;
  const u32 cutoff = delete_cutoff(row.rules, now);
  EXPECT_EQ(job_chosen(row.rules, row.destinations, cutoff), row.job_goes);
  EXPECT_EQ(receive_event_chosen(row.rules, row.fax, cutoff), row.fax_goes);
}

const u32 kOld = kT;                     // 40 days before now
const u32 kRecent = kT + 20 * kDay;      // 20 days before now
const u32 kAtCutoff = kT + 10 * kDay;    // exactly 30 days before now: not older

// One matching destination is enough to take the whole job: under "failed", a pending destination
// next to one of status 2 still lets the job go. A job without destinations matches no such rule
// and stays. The fax is judged by its own status, received time and viewed flag.
INSTANTIATE_TEST_SUITE_P(
    Rules, DeleteChoice,
    ::testing::Values(
        ChoiceRow{"AllEventsTakesEverything", rules([](DeleteRules& r) { r.all_events = true; }),
                  {dest(0, kRecent)}, fax_event(0, kRecent), true, true},
        ChoiceRow{"FailedIsStatusTwoAndUp", rules([](DeleteRules& r) { r.failed = true; }),
                  {dest(0, kOld), dest(2, kRecent)}, fax_event(34, kRecent), true, true},
        ChoiceRow{"FailedLeavesPendingAndDone", rules([](DeleteRules& r) { r.failed = true; }),
                  {dest(0, kOld), dest(1, kOld)}, fax_event(1, kOld), false, false},
        ChoiceRow{"SuccessfulIsStatusOne", rules([](DeleteRules& r) { r.successful = true; }),
                  {dest(3, kOld), dest(1, kRecent)}, fax_event(1, kRecent), true, true},
        ChoiceRow{"OlderThanCountsTheScheduledTime", rules([](DeleteRules& r) { r.older_than_days = 30; }),
                  {dest(0, kRecent), dest(0, kOld)}, fax_event(0, kOld), true, true},
        ChoiceRow{"OlderThanIsStrictlyBefore", rules([](DeleteRules& r) { r.older_than_days = 30; }),
                  {dest(1, kAtCutoff)}, fax_event(1, kAtCutoff), false, false},
        ChoiceRow{"ReadFaxesTakesViewedFaxesOnly", rules([](DeleteRules& r) { r.read_faxes = true; }),
                  {dest(1, kOld)}, fax_event(1, kRecent, kReceiveViewed), false, true},
        ChoiceRow{"ReadFaxesLeavesUnviewed", rules([](DeleteRules& r) { r.read_faxes = true; }),
                  {dest(1, kOld)}, fax_event(1, kOld, kReceivePrinted), false, false},
        ChoiceRow{"NoReadableDestinationIsNotChosen", rules([](DeleteRules& r) { r.failed = true; }),
                  {}, fax_event(0, kOld), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeleteRulesCheck, NeedsAFolderAndARuleUnlessAll) {
  // all_events replaces the need for another rule but not the need for a folder, so this is still
  // refused.
  EXPECT_EQ(rules_problem(rules([](DeleteRules& r) { r.send_folder = r.receive_folder = false; r.all_events = true; })),
            RulesProblem::NoFolder);
  EXPECT_EQ(rules_problem(rules([](DeleteRules&) {})), RulesProblem::NoRule);
  // 121 days is just out of range; 120 is accepted, as the NothingChosen test further down uses
  // it.
  EXPECT_EQ(rules_problem(rules([](DeleteRules& r) { r.older_than_days = 121; })), RulesProblem::BadDays);
  // "Read Faxes" alone is a rule.
  EXPECT_EQ(rules_problem(rules([](DeleteRules& r) { r.read_faxes = true; })), std::nullopt);
  EXPECT_EQ(rules_problem(rules([](DeleteRules& r) { r.all_events = true; })), std::nullopt);
}

// --- Delete Folders over the folders ---

void seed_ages(SampleFolders& s) {
  // Everything starts out 20 days old at the usual "now" of kT + 40 days, so a 30-day rule matches
  // nothing until the lines below move single times back to kT.
  s.seed_sample(kT + 20 * kDay);
  s.job(1)->destinations[0].scheduled = kT;      // old
  s.job(3)->destinations[1].scheduled = kT;      // one old destination of two
  s.faxes[1].received = kT;                      // event 11 old
}

TEST(DeleteFolders, OlderThanDeletesExactlyTheOldJobsAndFaxes) {
  SampleFolders s;
  seed_ages(s);
  const auto r = rules([](DeleteRules& r) { r.older_than_days = 30; });
  auto report = delete_folders(s.link(), r, kT + 40 * kDay);
  ASSERT_TRUE(report) << report.error().text();
  // Both job ids travel in one delete message. Job 3 goes as a whole although just one of its two
  // destinations is old.
  EXPECT_EQ(s.deleted_jobs, (std::vector<std::vector<u16>>{{1, 3}}));
  EXPECT_EQ(s.deleted_events, (std::vector<std::vector<u16>>{{11}}));
  EXPECT_EQ(report->send->count, 4);
  // Filter 0 on both opens means that the sweep covers the folders of all owners, not just the
  // events of the user who runs it.
  EXPECT_EQ(s.open_filters(), (std::vector<u32>{0, 0}));
  EXPECT_EQ(s.open_folders(), 0);
}

TEST(DeleteFolders, AllEventsEmptiesBothFoldersWithOneMessageEach) {
  SampleFolders s;
  seed_ages(s);
  // "Now" is kT here, earlier than most of the seeded times, so no age rule could have chosen
  // these entries: all_events ignores the times.
  auto report = delete_folders(s.link(), rules([](DeleteRules& r) { r.all_events = true; }), kT);
  ASSERT_TRUE(report);
  EXPECT_TRUE(s.jobs.empty());
  EXPECT_TRUE(s.faxes.empty());
  EXPECT_EQ(s.count(link::FB_DELETE_JOBS), 1u);
  EXPECT_EQ(s.count(link::FB_DELETE_RECEIVE_EVENTS), 1u);
  // Everything goes without reading a destination.
  EXPECT_EQ(s.count(link::FB_READ_SEND_EVENT), 0u);
}

TEST(DeleteFolders, NothingChosenSendsNoDelete) {
  SampleFolders s;
  seed_ages(s);
  // The cutoff is kT + 40 days - 120 days = kT - 80 days, before even the oldest entry. An empty
  // choice must not turn into a delete request with an empty id list.
  auto report = delete_folders(s.link(), rules([](DeleteRules& r) { r.older_than_days = 120; }), kT + 40 * kDay);
  ASSERT_TRUE(report);
  EXPECT_EQ(s.count(link::FB_DELETE_JOBS) + s.count(link::FB_DELETE_RECEIVE_EVENTS), 0u);
}

TEST(DeleteFolders, ARefusedReadKeepsTheEntryAndABrokenOneEndsTheSweep) {
  SampleFolders s;
  seed_ages(s);
  // That destination was the one reason to delete job 3. Since it cannot be read, the job is kept
  // and counted as skipped, while the sweep goes on and still deletes job 1.
  s.refused_events.insert({3, 1});  // the old destination of job 3
  auto report = delete_folders(s.link(), rules([](DeleteRules& r) { r.older_than_days = 30; }), kT + 40 * kDay);
  ASSERT_TRUE(report);
  EXPECT_EQ(s.deleted_jobs, (std::vector<std::vector<u16>>{{1}}));
  EXPECT_EQ(report->send->skipped, 1u);

  SampleFolders b;
  seed_ages(b);
  // Two destination reads are answered before the connection breaks. No job may be deleted by
  // then, even one whose destinations already matched, so deleting has to wait until the reading
  // has succeeded.
  b.break_off(link::FB_READ_SEND_EVENT, 2);
  auto broken = delete_folders(b.link(), rules([](DeleteRules& r) { r.older_than_days = 30; }), kT + 40 * kDay);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().fault, EventFault::Broken);
  EXPECT_TRUE(b.deleted_jobs.empty());
}

// --- Re-read before acting ---

struct ActRow {
  const char* name;
  // Holds one operation with its sample ids already bound, so the same four failures can be played
  // against each. No confirmation callback is passed, and the operations then go ahead without
  // asking.
  std::function<EventResult<ActOutcome>(link::Link&)> act;
  u32 change_id;  // the request that changes the server
};
void PrintTo(const ActRow& r, std::ostream* os) { *os << r.name; }

class RereadBeforeAct : public ::testing::TestWithParam<ActRow> {};

TEST_P(RereadBeforeAct, GoneRefusedAndBroken) {
  // Each block below builds its own server, because request counts, refusals and breaks set on one
  // would carry over into the next.
  const ActRow& row = GetParam();
  {  // Deleted by another workstation since the row was listed.
    SampleFolders s;
    s.seed_sample(kT);
    s.jobs.clear();
    s.faxes.clear();
    auto r = row.act(s.link());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fault, EventFault::Gone);
    // The fault alone would not show that the check came first; the zero count proves that the
    // changing request was never sent.
    EXPECT_EQ(s.count(row.change_id), 0u);
    EXPECT_EQ(s.open_folders(), 0);
  }
  {  // The server refuses the change itself.
    SampleFolders s;
    s.seed_sample(kT);
    // The number is the status the server answers with, and it has to reach the caller unchanged
    // in error().status.
    s.refuse_changes = 5;
    auto r = row.act(s.link());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fault, EventFault::Refused);
    EXPECT_EQ(r.error().status, 5u);
  }
  {  // The connection breaks off at the change.
    SampleFolders s;
    s.seed_sample(kT);
    // Zero lets no changing request through, so the first one breaks off. The re-read before it
    // still succeeds, which separates this case from Gone.
    s.break_off(row.change_id, 0);
    auto r = row.act(s.link());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fault, EventFault::Broken);
  }
  {  // The folder cannot be opened.
    SampleFolders s;
    s.seed_sample(kT);
    s.refuse_open = true;
    auto r = row.act(s.link());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fault, EventFault::NotOpened);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, RereadBeforeAct,
    ::testing::Values(
        ActRow{"Cancel", [](link::Link& l) { return cancel_event(l, 2, 0); }, link::FB_CANCEL_SEND_EVENT},
        ActRow{"DeleteJob", [](link::Link& l) { return delete_job(l, 2); }, link::FB_DELETE_JOBS},
        ActRow{"DeleteReceiveEvent", [](link::Link& l) { return delete_receive_event(l, 10); },
               link::FB_DELETE_RECEIVE_EVENTS},
        ActRow{"Route",
               [](link::Link& l) -> EventResult<ActOutcome> {
                 // route_fax returns the routed event on success rather than an ActOutcome, so the
                 // result is converted here. The error is handed on as it is, because the test
                 // looks at its fault and status.
                 auto r = route_fax(l, 10, 9);
                 if (!r) return r.error();
                 return ActOutcome::Done;
               },
               link::FB_SET_RECEIVE_EVENT}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cancel, OnlyAPendingEventIsCanceledAndOnlyThenAsked) {
  SampleFolders s;
  s.seed_sample(kT);
  int asked = 0;
  // Builds a confirmation callback with a fixed answer. The answer is copied, since the parameter
  // is gone by the time the callback runs; asked is held by reference so that the calls add up
  // across all the callbacks.
  auto ask = [&](bool answer) { return [&asked, answer] { ++asked; return answer; }; };
  // Destination 1 of job 2 ended with a line error meanwhile.
  EXPECT_EQ(*cancel_event(s.link(), 2, 1, ask(true)), ActOutcome::NotPending);
  // The pending check comes before the question, so nobody is asked to confirm a cancel that can
  // no longer happen.
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(*cancel_event(s.link(), 2, 0, ask(false)), ActOutcome::Declined);
  EXPECT_EQ(s.count(link::FB_CANCEL_SEND_EVENT), 0u);
  EXPECT_EQ(*cancel_event(s.link(), 2, 0, ask(true)), ActOutcome::Done);
  EXPECT_EQ(s.job(2)->destinations[0].status, kStatusCanceled);
  EXPECT_EQ(asked, 2);
}

TEST(Delete, DeclinedDeletesNothingAndConfirmedDeletesTheOneId) {
  SampleFolders s;
  s.seed_sample(kT);
  EXPECT_EQ(*delete_job(s.link(), 2, [] { return false; }), ActOutcome::Declined);
  // Event 13 ended with a line error and cannot be routed, yet it can be deleted: deleting does
  // not require a fax that was received successfully.
  EXPECT_EQ(*delete_receive_event(s.link(), 13, [] { return false; }), ActOutcome::Declined);
  EXPECT_EQ(s.count(link::FB_DELETE_JOBS) + s.count(link::FB_DELETE_RECEIVE_EVENTS), 0u);
  EXPECT_EQ(*delete_job(s.link(), 2), ActOutcome::Done);
  EXPECT_EQ(*delete_receive_event(s.link(), 13), ActOutcome::Done);
  EXPECT_EQ(s.deleted_jobs, (std::vector<std::vector<u16>>{{2}}));
  EXPECT_EQ(s.deleted_events, (std::vector<std::vector<u16>>{{13}}));
  // The two confirmations are separate bits, so one must not switch on the other, and both may be
  // set together.
  EXPECT_TRUE(asks_before_delete(kConfirmDelete) && !asks_before_delete(kConfirmCancel));
  EXPECT_TRUE(asks_before_cancel(kConfirmCancel | kConfirmDelete));
}

// --- Route ---

TEST(Route, StoresTheTargetWithTheRoutedFlags) {
  SampleFolders s;
  s.seed_sample(kT);
  s.fax(10)->flags = 0x0017;  // 1, viewed, printed, At Work
  std::string asked_for;
  // The callback receives the account looked up for user id 9, not the bare id, so a prompt can
  // show the name before anything is changed.
  auto r = route_fax(s.link(), 10, 9, [&](const Account& a) { asked_for = a.user; return true; });
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(asked_for, "jones");
  EXPECT_EQ(s.fax(10)->owner, 9u);
  EXPECT_EQ(s.fax(10)->flags, 0x000C);  // printed kept, routed set
  // The returned event carries the new owner and flags, matching what the server stored, so a
  // caller can update its row from it.
  EXPECT_EQ(r->event.owner, 9u);
  EXPECT_EQ(r->event.flags, 0x000C);
}

TEST(Route, RefusedBeforeTheChange) {
  SampleFolders s;
  s.seed_sample(kT);
  // The three attempts stop at different points: the status of the fax, the lookup of the target
  // user and the confirmation. None of them may reach the request that stores the event, which the
  // count below checks for all three together.
  auto failed = route_fax(s.link(), 13, 9);  // received with a line error
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().fault, EventFault::NotReceived);
  auto unknown = route_fax(s.link(), 10, 42);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().fault, EventFault::NoSuchUser);
  auto declined = route_fax(s.link(), 10, 9, [](const Account&) { return false; });
  ASSERT_TRUE(declined);
  // Declining is a successful result with a mark on it, not an error, so callers have to test
  // declined before they treat the fax as routed.
  EXPECT_TRUE(declined->declined);
  EXPECT_EQ(s.count(link::FB_SET_RECEIVE_EVENT), 0u);
  EXPECT_EQ(s.fax(10)->owner, SampleFolders::kUserId);
  EXPECT_EQ(read_received_fax(s.link(), 12).error().fault, EventFault::NotReceived);
  EXPECT_TRUE(read_received_fax(s.link(), 11));
}

TEST(Accounts, ListedByNameIgnoringCase) {
  SampleFolders s;
  // Mixed case on purpose: a plain byte comparison would sort "Carl" and "Zed" ahead of "admin"
  // and "bob". find_account ignores case in the same way.
  s.users = {{1, "admin"}, {2, "Zed"}, {3, "bob"}, {4, "Carl"}};
  auto list = list_accounts(s.link());
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const Account& a : *list) names.push_back(a.user);
  EXPECT_EQ(names, (std::vector<std::string>{"admin", "bob", "Carl", "Zed"}));
  ASSERT_NE(find_account(*list, "CARL"), nullptr);
  EXPECT_EQ(find_account(*list, "CARL")->user_id, 4u);

  SampleFolders b;
  b.users = s.users;
  // The break comes after two answers. The names read so far are dropped and an error is returned,
  // so a partial list cannot pass for the full one.
  b.break_off(link::SYS_ENUM_USERS, 2);
  EXPECT_FALSE(list_accounts(b.link()));
}

// --- Details ---

TEST(Details, SendEventWithItsOwnersNames) {
  SampleFolders s;
  s.seed_sample(kT);
  s.full_names[7] = "Sam Smith";
  auto d = read_send_event_details(s.link(), 2, 1);
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(account_text(d->owner), "smith (Sam Smith)");
  EXPECT_EQ(d->event.status, 3);
  EXPECT_EQ(d->job.destinations, 3);
  EXPECT_EQ(s.open_folders(), 0);
  // Job 2 has three destinations, indexes 0 to 2. Index 7 does not exist and is reported as Gone,
  // the same as an event deleted meanwhile.
  EXPECT_EQ(read_send_event_details(s.link(), 2, 7).error().fault, EventFault::Gone);
}

TEST(Details, DeviceLineWithAndWithoutTheDevice) {
  SampleFolders s;
  s.seed_sample(kT);
  // The event stores 2 for the device at index 1. When that device is found, its index and number
  // are shown, with "(None)" for an empty number. When it is not found, the stored 2 is shown
  // alone.
  s.fax(10)->device = 2;
  s.devices[1] = "+1 555 0100";
  auto d = read_receive_event_details(s.link(), 10);
  ASSERT_TRUE(d);
  EXPECT_EQ(device_text(*d), "1 (+1 555 0100)");
  s.devices[1] = "";
  EXPECT_EQ(device_text(*read_receive_event_details(s.link(), 10)), "1 (None)");
  s.devices.clear();
  EXPECT_EQ(device_text(*read_receive_event_details(s.link(), 10)), "2");
  // Nobody's fax: no owner names read.
  auto nobody = read_receive_event_details(s.link(), 11);
  ASSERT_TRUE(nobody);
  EXPECT_EQ(nobody->owner.user_id, 0u);
}

TEST(Details, TimeAndConnectTexts) {
  const auto at = [](int y, int mo, int d, int h, int mi) { return *link::to_local_epoch({y, mo, d, h, mi, 0}); };
  // The hour after midnight is written as 0, not 12, while noon stays 12 and 23 becomes 11 with
  // "p". Day and hour have no leading zero, minutes do, and a time of 0 gives an empty text.
  EXPECT_EQ(detail_time_text(at(1996, 3, 1, 0, 5)), "1-Mar-1996 0:05a");
  EXPECT_EQ(detail_time_text(at(2026, 12, 25, 12, 0)), "25-Dec-2026 12:00p");
  EXPECT_EQ(detail_time_text(at(2026, 1, 9, 23, 59)), "9-Jan-2026 11:59p");
  EXPECT_EQ(detail_time_text(0), "");
  // 125 seconds is 2 * 60 + 5. Unlike a time of 0, a connect time of 0 still gives a text.
  EXPECT_EQ(detail_connect_text(125), "02:05");
  EXPECT_EQ(detail_connect_text(0), "00:00");
}

TEST(Details, ViewExtensionByType) {
  const auto file = [](u16 type, std::string title) {
    SendFile f;
    f.document_type = type;
    f.title = std::move(title);
    return f;
  };
  // For types 3 and 260 the type decides and the title's own ".dat" is ignored. Types 271 and 281
  // give no extension at all, whatever the title says. Type 2 takes the title's extension and
  // falls back to ".txt".
  EXPECT_EQ(view_extension(file(3, "report.dat")), ".tif");
  EXPECT_EQ(view_extension(file(260, "x")), ".dcx");
  EXPECT_EQ(view_extension(file(271, "print.prn")), std::nullopt);
  EXPECT_EQ(view_extension(file(281, "")), std::nullopt);
  EXPECT_EQ(view_extension(file(2, "notes")), ".txt");
  EXPECT_EQ(view_extension(file(2, "notes.md")), ".md");
  // The dot belongs to the directory "a.b", not to the file name "pic", so there is no extension
  // to take. The result is an empty string, which callers must keep apart from nullopt.
  EXPECT_EQ(view_extension(file(256, "C:\\a.b\\pic")), "");
}

}  // namespace
}  // namespace brivon::events
