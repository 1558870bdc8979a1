// The hook facility over the spool table: chains, exclusive hooks, lifting, release and the walk.
#include "brivon/portcap16/hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivon::portcap16 {
namespace {

using spool16::SpoolFunction;

// Names of the replacements in the order they ran; TearDown empties it, so no test sees the calls
// of another.
std::vector<std::string> g_calls;
// A replacement receives only the job, so it finds its own handle here. A test must store the
// handle before it calls the function through the table.
HookHandle g_first = kNoHook;
HookHandle g_second = kNoHook;

// Two replacements of StartSpoolPage that note themselves and pass the call on, as PORTCAP16's do.
int pass_on(HookHandle own, const char* name, int job) {
  // Noted before the call goes further down, so the newest hook stands first in the list.
  g_calls.push_back(name);
  (void)proc_unhook(own);
  // With its own hook lifted, the table leads to the next older hook, or to the system when none
  // is left. Without the lift this call would come straight back here and never end.
  const int r = spool16::start_spool_page(job);
  (void)proc_hook(own);
  return r;
}
int first_hook(int job) { return pass_on(g_first, "first", job); }
int second_hook(int job) { return pass_on(g_second, "second", job); }
// Never passes the call on, so a result of 7 shows that this hook was the one in force.
int answer_seven(int) { return 7; }

// Hooks and system jobs outlive a test, so the fixture takes both down after each one.
class Hooks : public ::testing::Test {
 protected:
  void TearDown() override {
    // The walk starts again from the first master each time, because a master vanishes with its
    // last hook. A failed release makes the ASSERT leave TearDown; otherwise the same hook would
    // be found for ever.
    for (auto m = get_first_hmaster(); m; m = get_first_hmaster())
      ASSERT_TRUE(set_proc_release(get_first_hchild(*m)->handle));
    g_calls.clear();
    spool16::clear_system_jobs();
  }
  static int open_job() { return spool16::open_job("LPT1:", "doc", 0); }
};

TEST_F(Hooks, ChainRunsNewestFirstAndPassesDownToTheSystem) {
  const int job = open_job();
  g_first = set_proc_address(SpoolFunction::StartSpoolPage, spool16::entry_of(&first_hook), false);
  g_second = set_proc_address(SpoolFunction::StartSpoolPage, spool16::entry_of(&second_hook), false);
  ASSERT_NE(g_first, kNoHook);
  ASSERT_NE(g_second, kNoHook);

  // The second hook notes itself and lifts itself, the first does the same, and the system then
  // counts one page and returns 1.
  EXPECT_EQ(spool16::start_spool_page(job), 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(spool16::system_jobs().at(0).pages, 1);
  // Each hook is back in place after passing on.
  EXPECT_EQ(spool16::current_entry(SpoolFunction::StartSpoolPage), spool16::entry_of(&second_hook));

  const MasterRecord m = *get_first_hmaster();
  EXPECT_EQ(m.function, SpoolFunction::StartSpoolPage);
  // The master keeps the entry from before the first hook, not the first hook that the second was
  // set over.
  EXPECT_EQ(m.original, spool16::system_entry(SpoolFunction::StartSpoolPage));
  EXPECT_EQ(m.hooks, 2);
  EXPECT_FALSE(get_next_hmaster(m));
  const ChildRecord newest = *get_first_hchild(m);
  EXPECT_EQ(newest.handle, g_second);
  EXPECT_EQ(get_next_hchild(newest)->handle, g_first);
  EXPECT_FALSE(get_next_hchild(*get_next_hchild(newest)));
}

TEST_F(Hooks, LiftingAndReleasingChangeWhatTheFunctionRuns) {
  const int job = open_job();
  g_first = set_proc_address(SpoolFunction::StartSpoolPage, spool16::entry_of(&first_hook), false);
  const HookHandle seven = set_proc_address(SpoolFunction::StartSpoolPage, spool16::entry_of(&answer_seven), false);
  EXPECT_EQ(spool16::start_spool_page(job), 7);

  ASSERT_TRUE(proc_unhook(seven));
  // A lifted hook stays installed and is only counted as lifted, so proc_hook can put it back with
  // the same handle.
  EXPECT_EQ(get_first_hmaster()->lifted, 1);
  EXPECT_EQ(spool16::start_spool_page(job), 1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"first"});
  ASSERT_TRUE(proc_hook(seven));
  EXPECT_EQ(spool16::start_spool_page(job), 7);

  // Releasing the older hook keeps the newer one working; the last release gives the entry back.
  ASSERT_TRUE(set_proc_release(g_first));
  EXPECT_EQ(spool16::start_spool_page(job), 7);
  ASSERT_TRUE(set_proc_release(seven));
  EXPECT_EQ(spool16::current_entry(SpoolFunction::StartSpoolPage), spool16::system_entry(SpoolFunction::StartSpoolPage));
  EXPECT_FALSE(get_first_hmaster());

  // A released handle is dead: all three calls refuse it.
  for (auto call : {proc_unhook, proc_hook, set_proc_release}) EXPECT_FALSE(call(seven));
}

struct ExclusiveCase {
  const char* name;
  bool first_exclusive;
  bool second_exclusive;
  bool second_installs;
};

class ExclusiveHooks : public Hooks, public ::testing::WithParamInterface<ExclusiveCase> {};

TEST_P(ExclusiveHooks, AnExclusiveHookIsTheOnlyOne) {
  const ExclusiveCase& c = GetParam();
  const HookHandle first = set_proc_address(SpoolFunction::CloseJob, spool16::entry_of(&answer_seven), c.first_exclusive);
  ASSERT_NE(first, kNoHook);
  // Both hooks use the same replacement. PlainOnPlain shows that this alone is no ground for
  // refusal, so only the exclusive flags decide.
  const HookHandle second = set_proc_address(SpoolFunction::CloseJob, spool16::entry_of(&answer_seven), c.second_exclusive);
  EXPECT_EQ(second != kNoHook, c.second_installs);
  // A refused hook leaves the count at 1, with the first still installed.
  EXPECT_EQ(get_first_hmaster()->hooks, c.second_installs ? 2 : 1);
  // Another function is not affected.
  EXPECT_NE(set_proc_address(SpoolFunction::DeleteJob, spool16::entry_of(&answer_seven), true), kNoHook);
}

INSTANTIATE_TEST_SUITE_P(Rules, ExclusiveHooks,
                         ::testing::Values(ExclusiveCase{"PlainOnPlain", false, false, true},
                                           ExclusiveCase{"ExclusiveOnPlain", false, true, false},
                                           ExclusiveCase{"PlainOnExclusive", true, false, false},
                                           ExclusiveCase{"ExclusiveOnExclusive", true, true, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SpoolExports, OrdinalsAndNamesOfTheSystemFunctions) {
  for (SpoolFunction f : spool16::kSpoolFunctions) {
    const auto ordinal = get_ord_from_addr(spool16::system_entry(f));
    ASSERT_TRUE(ordinal) << spool16::function_name(f);
    EXPECT_EQ(get_name_from_ord(*ordinal), spool16::function_name(f));
  }
  // Only the system's own entries have an ordinal; the address of a replacement gives none.
  EXPECT_FALSE(get_ord_from_addr(spool16::entry_of(&answer_seven)));
  EXPECT_FALSE(get_name_from_ord(1));
}

}  // namespace
}  // namespace brivon::portcap16
