// brivon send of PDF documents and of standard input, against an emulator whose lines run on a
// manual clock: the fax sent to the server's own number comes back in its receive folder, and
// that file holds the pages the client made.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "brivon/emulator/server.h"
#include "brivon/imaging/pixkit.h"
#include "brivon/link/local_time.h"
#include "brivon/records/link.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/temp_dir.h"
#include "cli_test_support.h"
#include "sample_pdf.h"

namespace brivon::cli {
namespace {

namespace fs = std::filesystem;
using namespace imaging::testing;

constexpr const char* kAdminPassword = "Adm1n-secret";
constexpr const char* kPassword = "Sm1th-secret";
constexpr const char* kOwnNumber = "5550100";

struct ReceivedPage {
  int width = 0;
  int y_res = 0;
};

std::vector<ReceivedPage> read_pages(const fs::path& path) {
  std::vector<ReceivedPage> pages;
  ImgFile* img = ImgOpenFile(path.c_str(), 0, 0);
  if (img == nullptr) return pages;
  for (int i = 0; i < ImgGetPageCount(img); ++i) {
    ImgParams p{};
    ImgQueryParams(img, i, &p);
    pages.push_back({p.width, p.y_res});
  }
  ImgCloseFile(img);
  return pages;
}

class PdfSend : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char pattern[] = "/tmp/brivon-cli-pdf.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    auto o = emulator::quiet_options(dir_ + "/pipes", dir_ + "/data", {"faxsrv"}, kAdminPassword);
    o.fax_number = kOwnNumber;
    o.manual_clock = *link::to_local_epoch({2026, 3, 2, 9, 0, 0});
    server_ = new emulator::EmulatorServer(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = kPassword,
                                      .rights = link::kRightSchedule}));
    // Letter, A4, letter.
    doc_ = dir_ + "/doc.pdf";
    ASSERT_TRUE(write_file(doc_, make_pdf({text_page(kLetterWidth, kLetterHeight, 1), text_page(kA4Width, kA4Height, 2),
                                           text_page(kLetterWidth, kLetterHeight, 3)})));
    locked_ = dir_ + "/locked.pdf";
    ASSERT_TRUE(write_file(locked_, make_locked_pdf({text_page(kLetterWidth, kLetterHeight, 1)})));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    fs::remove_all(dir_);
  }

  // One run as smith, the password typed at the terminal (standard input is the command's), or
  // with --password-stdin the first line of standard input.
  testing::Outcome run(std::vector<std::string> argv, std::string input = "", bool password_stdin = false) {
    terminal_.tty = !password_stdin;
    terminal_.typed = {kPassword};
    argv.insert(argv.end(), {"--user", "smith"});
    if (password_stdin) {
      argv.push_back("--password-stdin");
      input = std::string(kPassword) + "\n" + input;
    }
    testing::Surroundings s;
    s.env = {{"BRIVON_SERVER", "faxsrv"}};
    s.terminal = &terminal_;
    s.settings = &settings_;
    s.pipe_root = dir_ + "/pipes";
    wait_.attach(s);
    return testing::run_brivon(std::move(argv), input, s);
  }

  // The server's queue folder: uploads and received faxes.
  static std::set<fs::path> queue_files() {
    std::set<fs::path> files;
    for (const auto& e : fs::directory_iterator(server_->file_area() + "/DATA/QUEUE")) files.insert(e.path());
    return files;
  }

  // Sends, waits for Done and gives the pages of the fax that came in.
  std::vector<ReceivedPage> send_and_receive(std::vector<std::string> argv, const std::string& input = "",
                                             bool password_stdin = false) {
    const std::set<fs::path> before = queue_files();
    argv.insert(argv.begin(), {"send", "-d", kOwnNumber});
    testing::Outcome o = run(argv, input, password_stdin);
    EXPECT_EQ(o.exit, 0) << o.err;
    if (o.exit != 0) return {};
    const std::string job = o.out.substr(0, o.out.find('\n'));
    o = run({"wait", job});
    EXPECT_EQ(o.exit, 0) << o.err;
    EXPECT_NE(o.out.find("Done (Completed successfully)"), std::string::npos) << o.out;
    for (const fs::path& p : queue_files())
      if (!before.count(p) && p.filename().string().front() == 'R') return read_pages(p);
    ADD_FAILURE() << "nothing arrived in the receive folder";
    return {};
  }

  static inline std::string dir_, doc_, locked_;
  static inline emulator::EmulatorServer* server_ = nullptr;
  testing::FakeTerminal terminal_;
  platform::MemorySettingsStore settings_;
  testing::ManualWait wait_{[](std::chrono::milliseconds ms) { server_->advance_clock(ms); }};
};

// Letter and A4 pages alike arrive 1728 pixels wide at the resolution asked for.
TEST_F(PdfSend, PagesArriveAtTheChosenResolution) {
  for (const bool high : {true, false}) {
    SCOPED_TRACE(high ? "high" : "low");
    std::vector<std::string> argv = {doc_};
    if (high) argv.push_back("--high-res");
    const auto pages = send_and_receive(argv);
    ASSERT_EQ(pages.size(), 3u);
    for (const ReceivedPage& p : pages) {
      EXPECT_EQ(p.width, 1728);
      EXPECT_EQ(p.y_res, high ? 196 : 98);
    }
  }
}

// A PDF and a text file, each told from its bytes, behind a typed password or behind the password
// line; the spooled copies and the PDF's pages are removed once the command ends.
TEST_F(PdfSend, StandardInputIsSentByItsBytes) {
  brivon::testing::TempDir tmp;
  const brivon::testing::ScopedEnv private_tmp("TMPDIR", tmp.path().c_str());
  std::ifstream in(doc_, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(send_and_receive({"-", "--high-res"}, bytes).size(), 3u);
  EXPECT_EQ(send_and_receive({"-"}, "Dear Ann,\r\nthe letter came from a pipe.\r\n").size(), 1u);
  EXPECT_EQ(send_and_receive({"-"}, bytes, true).size(), 3u);
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  const testing::Outcome o = run({"send", "-d", kOwnNumber, "-", "-"}, "x");
  EXPECT_EQ(o.exit, 2);
  EXPECT_EQ(o.err, "brivon: -: standard input can be sent once\n");
}

TEST_F(PdfSend, EncryptedDocumentIsRefusedBeforeAnyUpload) {
  const std::set<fs::path> before = queue_files();
  const std::string jobs = run({"status"}).out;
  const testing::Outcome o = run({"send", "-d", kOwnNumber, locked_});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("pdf: the document is encrypted: " + locked_), std::string::npos) << o.err;
  EXPECT_EQ(queue_files(), before);
  EXPECT_EQ(run({"status"}).out, jobs);  // the job was discarded
}

TEST_F(PdfSend, StandardInputThatIsNoDocumentIsNamedAsSuch) {
  const std::set<fs::path> before = queue_files();
  testing::Outcome o = run({"send", "-d", kOwnNumber, "-"}, std::string("MZ\x90\x00", 4), true);
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.err, "brivon: -: The selected document could not be identified by the system.\n");
  o = run({"send", "-d", kOwnNumber, "-"}, make_locked_pdf({text_page(kLetterWidth, kLetterHeight, 1)}), true);
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find(": pdf: the document is encrypted: standard input\n"), std::string::npos) << o.err;
  EXPECT_EQ(queue_files(), before);
}

}  // namespace
}  // namespace brivon::cli
