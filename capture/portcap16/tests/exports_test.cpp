// PORTCAP16's entries in capitals, as a C program calls them: a window that is a post function,
// the job block it owns afterwards, the hook entries and the export lookups.
#include "brivon/portcap16/portcap16_exports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "brivon/portcap16/spool_table.h"
#include "brivon/testing/temp_dir.h"

namespace {

// With refuse set, the post function answers 0 and records nothing, which leaves the block with
// the capture.
struct Inbox {
  std::vector<uint16_t> messages;
  std::vector<std::string> paths;
  bool refuse = false;
};

int post_to_inbox(void* window, uint16_t message, uint8_t* block) {
  auto* inbox = static_cast<Inbox*>(window);
  if (inbox->refuse) return 0;
  inbox->messages.push_back(message);
  if (block != nullptr) {
    // The path is copied before the block is freed. The bound of 256 is the width of the path
    // field at the block's start.
    inbox->paths.emplace_back(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), 256));
    PORTCAPFREEJOBBLOCK(block);
  }
  return 1;
}

// 2 differs from the spooler's 1 and its error -1, so a result shows which function ran.
int answer_two(int) { return 2; }

TEST(Portcap16Exports, AWindowOfPostFunctionsGetsAndFreesTheJobBlocks) {
  brivon::testing::TempDir dir;
  // Set before the first open, since the capture reads the variable each time it creates a spool
  // file.
  brivon::testing::ScopedEnv tmp("TMPDIR", dir.path().c_str());
  Inbox inbox;
  ASSERT_EQ(GDIHOOKREGISTER(post_to_inbox, &inbox), 1);
  int job = brivon::spool16::open_job("Brivon", "memo", 0);
  ASSERT_GT(job, 0);
  ASSERT_EQ(brivon::spool16::write_spool(job, "abc", 3), 3);
  ASSERT_EQ(brivon::spool16::close_job(job), 1);
  job = brivon::spool16::open_job("Brivon", "gone", 0);
  ASSERT_EQ(brivon::spool16::delete_job(job, 0), 1);
  EXPECT_EQ(inbox.messages, (std::vector<uint16_t>{PORTCAP_MSG_JOB_CAPTURED, PORTCAP_MSG_JOB_CANCELLED}));
  // Two messages but one path: the cancelled job comes without a block.
  ASSERT_EQ(inbox.paths.size(), 1u);
  EXPECT_EQ(brivon::testing::read_file(inbox.paths[0]).size(), 3u);

  // A window that does not take the block leaves no file behind.
  inbox.refuse = true;
  job = brivon::spool16::open_job("Brivon", "refused", 0);
  ASSERT_EQ(brivon::spool16::close_job(job), 1);
  size_t files = 0;
  // Each comparison adds 0 or 1, so the sum counts whatever lies in the folder besides the first
  // job's file, which its receiver kept.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.path() != inbox.paths[0];
  EXPECT_EQ(files, 0u);

  // Six exclusive hooks are in place while registered.
  PortcapHookMaster m{};
  int masters = 0;
  for (int16_t more = GETFIRSTHMASTER(&m); more != 0; more = GETNEXTHMASTER(&m)) {
    PortcapHookChild c{};
    ASSERT_EQ(GETFIRSTHCHILD(&m, &c), 1);
    EXPECT_EQ(c.exclusive, 1);
    // An exclusive hook is alone on its function, so no second child follows.
    EXPECT_EQ(GETNEXTHCHILD(&c), 0);
    ++masters;
  }
  EXPECT_EQ(masters, 6);
  // Even a shared hook is refused where an exclusive one stands.
  EXPECT_EQ(SETPROCADDRESS(PORTCAP_CLOSEJOB, reinterpret_cast<PortcapEntry>(&answer_two), 0), 0u);
  EXPECT_EQ(GDIHOOKUNREGISTER(), 1);
  // Releasing the last hook of a function drops its record, so the walk finds nothing.
  EXPECT_EQ(GETFIRSTHMASTER(&m), 0);
  EXPECT_EQ(GDIHOOKREGISTER(nullptr, &inbox), 0);
}

TEST(Portcap16Exports, HookEntriesAndExportLookups) {
  const uint32_t hook = SETPROCADDRESS(PORTCAP_STARTSPOOLPAGE, reinterpret_cast<PortcapEntry>(&answer_two), 1);
  ASSERT_NE(hook, 0u);
  // One past the last function, 5 + 1 = 6, is out of range.
  EXPECT_EQ(SETPROCADDRESS(PORTCAP_DELETEJOB + 1, reinterpret_cast<PortcapEntry>(&answer_two), 0), 0u);
  const int job = brivon::spool16::open_job("LPT2:", "x", 0);
  // Only this entry is hooked; the job itself was opened by the system's spooler.
  EXPECT_EQ(brivon::spool16::start_spool_page(job), 2);
  EXPECT_EQ(PROCUNHOOK(hook), 1);
  // With the hook lifted, the call reaches the spooler, which knows the job and answers 1.
  EXPECT_EQ(brivon::spool16::start_spool_page(job), 1);
  EXPECT_EQ(PROCHOOK(hook), 1);
  EXPECT_EQ(SETPROCRELEASE(hook), 1);
  EXPECT_EQ(SETPROCRELEASE(hook), 0);
  // The record of jobs is shared by the whole process, so it is emptied for later tests.
  brivon::spool16::clear_system_jobs();

  const auto open = brivon::spool16::system_entry(brivon::spool16::SpoolFunction::OpenJob);
  // Lower case on purpose: the module name is matched without regard to case.
  const uint16_t ordinal = GETORDFROMADDR("gdi", open);
  ASSERT_NE(ordinal, 0);
  EXPECT_STREQ(GETNAMEFROMORD("GDI", ordinal), "OPENJOB");
  EXPECT_EQ(GETORDFROMADDR("USER", open), 0);
  EXPECT_EQ(GETNAMEFROMORD("GDI", 0), nullptr);
}

}  // namespace
