// PORTCAP16 through the spool table as a printing program uses it: jobs for the fax port become
// spool files announced to the registered window; every other job reaches the system unchanged.
#include "brivon/portcap16/portcap16.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brivon/portcap16/hooks.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::portcap16 {
namespace {

// What the window was sent; block is null for a cancelled job.
struct Posted {
  u16 message;
  std::unique_ptr<JobBlock> block;
};

// Stands in for the registered window and owns the blocks it accepts. When it refuses, nothing is
// recorded and the block is destroyed with the parameter.
class RecordingWindow : public CaptureWindow {
 public:
  bool post(u16 message, std::unique_ptr<JobBlock> block) override {
    if (refuse) return false;
    posted.push_back({message, std::move(block)});
    return true;
  }
  std::vector<Posted> posted;
  bool refuse = false;
};

// A program printing one document through the table: the job handle, or the failed step's result.
int print(const char* port, const char* title, const std::vector<std::string>& chunks, bool abort = false) {
  const int job = spool16::open_job(port, title, 0);
  // A refused open ends here, so no later step runs on a handle that does not exist.
  if (job <= 0) return job;
  // The checks are EXPECT because ASSERT needs a function returning void; a failed step is
  // reported and the job still runs on to its end.
  EXPECT_EQ(spool16::start_spool_page(job), 1);
  for (const std::string& c : chunks) EXPECT_EQ(spool16::write_spool(job, c.data(), int(c.size())), int(c.size()));
  EXPECT_EQ(spool16::end_spool_page(job), 1);
  EXPECT_EQ(abort ? spool16::delete_job(job, 0) : spool16::close_job(job), 1);
  return job;
}

// The directory gives its entries in no fixed order, so the tests rely only on how many there are.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  return names;
}

// Registers a recording window around each test, with TMPDIR pointing to a fresh folder. tmp_ must
// stay declared before tmpdir_, which takes its path. TearDown unregisters before the members are
// destroyed, so the hooks never hold a window that is gone.
class Portcap16 : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gdi_hook_register(&window_), 1); }
  void TearDown() override {
    EXPECT_EQ(gdi_hook_unregister(), 1);
    // Unregistering must release the hooks it installed, down to the last master.
    EXPECT_FALSE(get_first_hmaster());
    spool16::clear_system_jobs();
  }
  testing::TempDir tmp_;
  testing::ScopedEnv tmpdir_{"TMPDIR", tmp_.path().c_str()};
  RecordingWindow window_;
};

TEST_F(Portcap16, AJobForTheFaxPortBecomesAPrivateSpoolFileAndIsAnnounced) {
  // The port is in capitals here, "Brivon" or "brivon" in other tests: its name matches in any of
  // these spellings.
  ASSERT_GT(print("BRIVON", "Quarterly report", {"%!PS\n", "showpage\n"}), 0);

  ASSERT_EQ(window_.posted.size(), 1u);
  EXPECT_EQ(window_.posted[0].message, kMsgJobCaptured);
  const JobBlock& block = *window_.posted[0].block;
  const std::string path = job_path(block);
  EXPECT_EQ(std::filesystem::path(path).parent_path(), tmp_.path());
  EXPECT_TRUE(std::filesystem::path(path).filename().string().starts_with("fax"));
  EXPECT_EQ(job_title(block), "Quarterly report");
  // The block must be zero from kReserved to its end; the index is printed to show which byte was
  // not.
  for (size_t i = JobBlockRec::kReserved; i < kJobBlockSize; ++i) EXPECT_EQ(block[i], 0) << i;
  // The chunks of 5 and 9 bytes are joined as they came, 14 bytes with nothing added between them
  // or for the page.
  EXPECT_EQ(testing::read_file(path), (std::vector<u8>{'%', '!', 'P', 'S', '\n', 's', 'h', 'o', 'w', 'p', 'a', 'g', 'e', '\n'}));
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must let only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(spool16::system_jobs().empty());
}

TEST_F(Portcap16, OtherPortsReachTheSystemUntouchedEvenBesideACapturedJob) {
  // This job stays open while a whole job for LPT1: runs, so the hooks have to tell the two apart
  // by handle on each call.
  const int fax = spool16::open_job("Brivon", "fax", 0);
  ASSERT_GT(fax, 0);
  ASSERT_GT(print("LPT1:", "Letter", {"abc", "de"}), 0);
  // Written without starting a page first: the captured job accepts data all the same.
  ASSERT_EQ(spool16::write_spool(fax, "xyz", 3), 3);
  ASSERT_EQ(spool16::close_job(fax), 1);

  const std::vector<spool16::SpooledJob> system = spool16::system_jobs();
  ASSERT_EQ(system.size(), 1u);
  EXPECT_EQ(system[0].port, "LPT1:");
  EXPECT_EQ(system[0].title, "Letter");
  EXPECT_EQ(system[0].data, (std::vector<u8>{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(system[0].pages, 1);
  EXPECT_EQ(system[0].end, spool16::SpooledJob::End::Closed);
  ASSERT_EQ(window_.posted.size(), 1u);
  EXPECT_EQ(testing::read_file(job_path(*window_.posted[0].block)), (std::vector<u8>{'x', 'y', 'z'}));
  // The system's own error for a job it does not know comes back as it is.
  EXPECT_EQ(spool16::write_spool(9999, "a", 1), spool16::kSpoolError);
}

TEST_F(Portcap16, TwoDocumentsGiveTwoFilesAndASecondOpenJobIsRefused) {
  const int first = spool16::open_job("brivon", "one", 0);
  ASSERT_GT(first, 0);
  // One captured job can be open at a time. The second open fails instead of reaching the system,
  // and closing the first frees the port again.
  EXPECT_EQ(spool16::open_job("Brivon", "two", 0), spool16::kSpoolError);
  ASSERT_EQ(spool16::close_job(first), 1);
  ASSERT_GT(print("Brivon", "two", {"2"}), 0);

  ASSERT_EQ(window_.posted.size(), 2u);
  EXPECT_NE(job_path(*window_.posted[0].block), job_path(*window_.posted[1].block));
  EXPECT_EQ(job_title(*window_.posted[1].block), "two");
  // A file the window has accepted stays on disk; the next job neither removes nor reuses it.
  EXPECT_EQ(files_in(tmp_.path()).size(), 2u);
}

TEST_F(Portcap16, AJobTheProgramDeletesLeavesNoFileAndIsAnnouncedAsCancelled) {
  ASSERT_GT(print("Brivon", "draft", {"partial"}, /*abort=*/true), 0);
  ASSERT_EQ(window_.posted.size(), 1u);
  EXPECT_EQ(window_.posted[0].message, kMsgJobCancelled);
  // The file is already gone, so the message carries no block and a receiver must not expect one.
  EXPECT_EQ(window_.posted[0].block, nullptr);
  EXPECT_TRUE(files_in(tmp_.path()).empty());
}

TEST_F(Portcap16, FilesNobodyWillTakeAreNotLeftBehind) {
  window_.refuse = true;
  // print() still expects 1 from close_job: the program is not told that the window refused, and
  // only the file goes.
  ASSERT_GT(print("Brivon", "lost", {"x"}), 0);
  EXPECT_TRUE(files_in(tmp_.path()).empty());

  // Unregistering with a job open abandons it; the port then prints through the system.
  window_.refuse = false;
  const int open = spool16::open_job("Brivon", "open", 0);
  ASSERT_GT(open, 0);
  ASSERT_EQ(gdi_hook_unregister(), 1);
  // The open job's file is removed by the unregistering itself, without any close or delete from
  // the program.
  EXPECT_TRUE(files_in(tmp_.path()).empty());
  ASSERT_GT(print("Brivon", "plain", {"p"}), 0);
  EXPECT_EQ(spool16::system_jobs().size(), 1u);
  // Nothing was recorded for any of the three jobs: the first was refused, the second abandoned
  // without a message, and the third went to the system.
  EXPECT_TRUE(window_.posted.empty());
  // TearDown expects a successful unregister, so the test ends registered, as SetUp left it.
  ASSERT_EQ(gdi_hook_register(&window_), 1);
}

TEST_F(Portcap16, LongTitlesAreCutAndAnUnusableTemporaryFolderFailsTheOpen) {
  const std::string title(300, 't');
  ASSERT_GT(print("Brivon", title.c_str(), {}), 0);
  // Of the 300 characters the first 255 remain. The job had no data at all and is announced
  // nevertheless.
  EXPECT_EQ(job_title(*window_.posted.at(0).block), title.substr(0, 255));

  // One folder name is 250 characters long, the other names a folder that was never made. Both
  // must fail at the open, before the program writes anything.
  for (const std::string& folder : {std::string(250, 'd'), tmp_ / "missing"}) {
    testing::ScopedEnv env("TMPDIR", folder.c_str());
    EXPECT_EQ(spool16::open_job("Brivon", "x", 0), spool16::kSpoolError) << folder;
  }
  // A failed open leaves no job behind: the next one works.
  ASSERT_GT(print("Brivon", "next", {"n"}), 0);
  // Only the long title and "next" were announced; the failed opens sent no message.
  EXPECT_EQ(window_.posted.size(), 2u);
}

// Only its address matters: no job is deleted while it is installed.
int answer_zero(int, int) { return 0; }

TEST(Portcap16Register, FailsWholeWhenAnotherExclusiveHookHoldsAFunction) {
  RecordingWindow window;
  const HookHandle other = set_proc_address(spool16::SpoolFunction::DeleteJob, spool16::entry_of(&answer_zero), true);
  ASSERT_NE(other, kNoHook);
  EXPECT_EQ(gdi_hook_register(&window), 0);
  EXPECT_FALSE(registered());
  // A failed registration must take back whatever it had already hooked, so the one master left is
  // that of the hook set above.
  const MasterRecord only = *get_first_hmaster();
  EXPECT_EQ(only.function, spool16::SpoolFunction::DeleteJob);
  EXPECT_FALSE(get_next_hmaster(only));
  ASSERT_TRUE(set_proc_release(other));

  // A null window is refused before any hook remains installed.
  EXPECT_EQ(gdi_hook_register(nullptr), 0);
  EXPECT_FALSE(get_first_hmaster());

  EXPECT_EQ(gdi_hook_register(&window), 1);
  EXPECT_TRUE(registered());
  // Registering again moves the notifications to the new window; the hooks stay as they are.
  RecordingWindow second;
  EXPECT_EQ(gdi_hook_register(&second), 1);
  // Still one hook on the function: the second registration did not stack another on top.
  EXPECT_EQ(get_first_hmaster()->hooks, 1);
  testing::TempDir tmp;
  testing::ScopedEnv env("TMPDIR", tmp.path().c_str());
  const int job = spool16::open_job("Brivon", "to the second", 0);
  ASSERT_EQ(spool16::close_job(job), 1);
  EXPECT_TRUE(window.posted.empty());
  EXPECT_EQ(second.posted.size(), 1u);
  // Must come before second goes out of scope, since the notifications go to it.
  EXPECT_EQ(gdi_hook_unregister(), 1);
  EXPECT_FALSE(get_first_hmaster());
}

}  // namespace
}  // namespace brivon::portcap16
