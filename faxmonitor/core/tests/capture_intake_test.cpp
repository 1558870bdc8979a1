// Capture records as the fax monitor takes them: only spool files inside this user's folder,
// reached without links.
#include "brivon/faxmonitor/capture_intake.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "brivon/testing/temp_dir.h"

namespace brivon::faxmonitor {
namespace {

// Builds two sibling folders with one file each, plus two links inside the first that lead into
// the second: one to the file, one to the folder.
class Intake : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(folder.c_str(), 0700);
    ::mkdir(other.c_str(), 0700);
    write(folder + "/fax1");
    write(other + "/fax2");
    ::symlink((other + "/fax2").c_str(), (folder + "/link").c_str());
    ::symlink(other.c_str(), (folder + "/dir").c_str());
  }
  static void write(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(::write(fd, "%!PS\n", 5), 5);
    ::close(fd);
  }
  brivon::testing::TempDir dir;
  std::string folder = dir / "mine";
  std::string other = dir / "other";
};

TEST_F(Intake, OnlyFilesReachedInsideTheFolderWithoutLinks) {
  EXPECT_TRUE(check_spool_file(folder, folder + "/fax1", ::getuid()));
  // The refused paths are a file outside, a link as the last part, a link in the middle, a climb
  // through "..", a missing file, the folder itself, and a sibling whose name merely starts with
  // the folder's.
  for (const std::string& bad : {other + "/fax2", folder + "/link", folder + "/dir/fax2", folder + "/../other/fax2",
                                 folder + "/missing", folder, folder + "x/fax1"})
    EXPECT_FALSE(check_spool_file(folder, bad, ::getuid())) << bad;
  EXPECT_FALSE(check_spool_file(folder, folder + "/fax1", ::getuid() + 1)) << "another user's file";
}

TEST_F(Intake, ARecordIsDecodedThenItsFileChecked) {
  auto good = capture::encode_capture_record({folder + "/fax1", "Quarterly letter"});
  ASSERT_TRUE(good);
  auto job = take_capture_record(*good, folder, ::getuid());
  ASSERT_TRUE(job) << job.error().text();
  EXPECT_EQ(job->document, "Quarterly letter");

  // This record decodes properly, so its refusal comes from the check of the file it names.
  auto outside = capture::encode_capture_record({folder + "/link", "x"});
  ASSERT_TRUE(outside);
  EXPECT_FALSE(take_capture_record(*outside, folder, ::getuid()));
  // Here the file is acceptable, but the record is cut to its first 515 bytes and must be refused.
  EXPECT_FALSE(take_capture_record(std::span<const u8>(*good).first(515), folder, ::getuid()));
}

}  // namespace
}  // namespace brivon::faxmonitor
