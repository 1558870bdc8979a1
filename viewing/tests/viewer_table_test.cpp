// The viewer table: a viewer gets its file as one argument, and its file goes when it ends, when
// it cannot start, when no slot is free and when the table goes while it still runs.
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "brivon/testing/temp_dir.h"
#include "brivon/viewing/viewer_table.h"

namespace brivon::viewing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A viewer program: a script that runs `body` (with $1 the file it was given).
std::string make_viewer(const brivon::testing::TempDir& dir, const std::string& name, const std::string& body) {
  // The shell's path is a string literal joined to its neighbours at compile time; the system
  // reads the interpreter from this first line.
  const std::string path = dir.write(name, "#!" BRIVON_TEST_SHELL "\n" + body + "\n");
  ::chmod(path.c_str(), 0700);
  return path;
}

// A missing file reads as an empty string, so a viewer that did not run shows up as a failed
// comparison.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

platform::TempFile temp_with(const std::string& text) {
  auto f = platform::TempFile::create("~view test;", ".tif");
  if (!f) std::abort();
  // The stream is a temporary: the text is written and the file closed by the end of this line,
  // before a viewer can open it.
  std::ofstream(f->path()) << text;
  return std::move(*f);
}

TEST(ViewerTable, ViewerGetsTheFileAndTheWatcherRemovesIt) {
  brivon::testing::TempDir dir;
  const std::string record = dir / "args";
  // Records the number of arguments, then each argument, every one followed by '|', and then the
  // file's content. A path split at its blank would raise the count and break into pieces.
  const std::string viewer =
      make_viewer(dir, "viewer", "printf '%s|' \"$#\" \"$@\" > '" + record + "'; cat \"$1\" >> '" + record + "'");
  platform::TempFile file = temp_with("page bits");
  const std::string path = file.path();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ViewerTable table;
  ASSERT_TRUE(table.start({viewer, path}, std::move(file)));
  ASSERT_TRUE(table.wait_all_ended(10s));
  EXPECT_EQ(read_text(record), "1|" + path + "|page bits");  // one argument, blanks and ';' kept
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(table.in_use(), 0u);
}

TEST(ViewerTable, FailedStartRemovesTheFileAndKeepsTheSlotFree) {
  platform::TempFile file = temp_with("x");
  const std::string path = file.path();
  ViewerTable table;
  // A slot is written only after a successful spawn, so a failed one leaves the table as it was,
  // and the file given to start is destroyed when start returns.
  auto started = table.start({"/nonexistent/brivon-viewer", path}, std::move(file));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, StartFailure::Start);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(table.in_use(), 0u);
}

TEST(ViewerTable, FullTableStartsNothingAndClosingEndsEveryViewer) {
  brivon::testing::TempDir dir;
  // exec puts sleep in the shell's place under the same pid, so the SIGTERM sent by close_viewers
  // reaches sleep itself.
  const std::string waiting = make_viewer(dir, "waiting", "exec sleep 60");
  const std::string marker = dir / "ran";
  const std::string marking = make_viewer(dir, "marking", "touch '" + marker + "'");
  ViewerTable table;
  std::vector<std::string> files;
  for (size_t i = 0; i < ViewerTable::kSlots; ++i) {
    platform::TempFile f = temp_with("x");
    files.push_back(f.path());
    ASSERT_TRUE(table.start({waiting, f.path()}, std::move(f)));
  }
  EXPECT_FALSE(table.has_free_slot());
  platform::TempFile extra = temp_with("x");
  const std::string extra_path = extra.path();
  // The search for a slot comes before the spawn, so the command is not run and the marker file
  // does not appear.
  auto started = table.start({marking, extra_path}, std::move(extra));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind, StartFailure::TableFull);
  EXPECT_FALSE(fs::exists(extra_path));
  EXPECT_FALSE(fs::exists(marker));

  table.close_viewers();
  // The viewers sleep for 60 seconds and this waits at most 10, so success means that the signal
  // ended them.
  ASSERT_TRUE(table.wait_all_ended(10s));
  for (const auto& f : files) EXPECT_FALSE(fs::exists(f)) << f;
}

TEST(ViewerTable, GoingTableRemovesFilesOfViewersThatIgnoreClose) {
  brivon::testing::TempDir dir;
  const std::string ready = dir / "ready";
  // An ignored signal stays ignored across exec, so sleep does not react to SIGTERM either. The
  // ready file is made after the trap is set and thus proves it.
  const std::string stubborn = make_viewer(dir, "stubborn", "trap '' TERM; touch '" + ready + "'; exec sleep 20");
  platform::TempFile file = temp_with("x");
  const std::string path = file.path();
  pid_t pid = 0;
  {
    // The inner scope ends the table while the viewer runs: its destructor sends SIGTERM, waits
    // two seconds in vain and then removes the file.
    ViewerTable table;
    auto started = table.start({stubborn, path}, std::move(file));
    ASSERT_TRUE(started);
    // Kept outside the scope because the viewer outlives the table and has to be killed at the
    // end.
    pid = *started;
    // Waits up to 1000 times 10 ms, or 10 seconds. Without it SIGTERM could arrive before the trap
    // and simply end the viewer, and the destructor's last step would go untested.
    for (int i = 0; i < 1000 && !fs::exists(ready); ++i) std::this_thread::sleep_for(10ms);  // its trap is set
  }
  EXPECT_FALSE(fs::exists(path));
  ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace brivon::viewing
