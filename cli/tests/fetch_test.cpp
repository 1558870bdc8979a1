// brivon fetch and brivon view of a received 3-page fine fax: each format read back (the image
// library for the fax formats, poppler for PDF, the PNG headers), and view through a desktop
// association that points at a recording viewer.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include "brivon/emulator/server.h"
#include "brivon/imaging/pixkit.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/temp_dir.h"
#include "cli_test_support.h"
#include "sample_faxes.h"

namespace brivon::cli {
namespace {

namespace fs = std::filesystem;

// The account is created with this password and run types it, so the two cannot drift apart.
constexpr const char* kPassword = "Sm1th-secret";

std::string read_text(const std::string& path) {
  // The string is built from the byte range, so zero bytes survive; it is used for TIFF and PNG
  // data as well as text.
  const std::vector<u8> bytes = brivon::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

class Fetch : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "Adm1n-secret");
    o.manual_clock = 1709629200;
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    auto id = server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = kPassword});
    ASSERT_TRUE(id);
    ASSERT_TRUE(brivon::testing::write_sample_fax(dir_ / "in.tif", {.pages = 3}));
    const std::string image = read_text(dir_ / "in.tif");
    // The fax belongs to the account that run logs on with. The page count is passed separately
    // from the image and must agree with the three pages written above.
    auto fax = server_->add_received_fax({.image = {image.begin(), image.end()}, .owner = *id, .pages = 3});
    ASSERT_TRUE(fax);
    event_ = std::to_string(*fax);
    // TMPDIR already names this directory, so it must exist before a command runs. The tests look
    // here for copies left behind.
    fs::create_directory(dir_ / "tmp");
  }

  testing::Outcome run(std::vector<std::string> argv, std::map<std::string, std::string> env = {}) {
    argv.insert(argv.end(), {"--user", "smith", "--password-stdin"});
    testing::Surroundings s;
    s.env = std::move(env);
    // Set after the caller's variables, so a test cannot point the command at another server by
    // its env.
    s.env["BRIVON_SERVER"] = "faxsrv";
    s.terminal = &terminal_;
    s.settings = &settings_;
    s.pipe_root = dir_ / "pipes";
    return testing::run_brivon(std::move(argv), std::string(kPassword) + "\n", s);
  }

  // Declared first because tmpdir_ is built from its path, and so destroyed last, after the server
  // that keeps its pipes and data in it.
  brivon::testing::TempDir dir_;
  // The command runs in this process, so the variable is set in the process's own environment for
  // the life of the fixture.
  brivon::testing::ScopedEnv tmpdir_{"TMPDIR", (dir_ / "tmp").c_str()};
  std::unique_ptr<emulator::EmulatorServer> server_;
  testing::FakeTerminal terminal_;
  platform::MemorySettingsStore settings_;
  std::string event_;
};

TEST_F(Fetch, FaxFormatsReadBack) {
  struct Row {
    const char* format;
    int type;
    int pages;
    int compression;
  };
  // A null format leaves --format out, and the result must then be a G4 TIFF. A pcx file takes
  // only one of the three pages.
  for (const Row& r : {Row{"tiff-g3", IMG_TIFF_II, 3, COMP_G3}, Row{"dcx", IMG_DCX, 3, COMP_PCX},
                       Row{"pcx", IMG_PCX, 1, COMP_PCX}, Row{nullptr, IMG_TIFF_II, 3, COMP_G4}}) {
    const std::string out = dir_ / (std::string("out-") + (r.format ? r.format : "default"));
    std::vector<std::string> argv{"fetch", event_, "-o", out};
    if (r.format) argv.insert(argv.end(), {"--format", r.format});
    const testing::Outcome o = run(argv);
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(o.out, out + "\n");
    // Both sides are truth values: the notice must appear for pcx and must be absent for the
    // formats that keep all three pages.
    EXPECT_EQ(o.err.find("holds one page") != std::string::npos, r.pages == 1) << o.err;
    ImgFile* f = ImgOpenFile(out.c_str(), IMG_NONE, 0);
    ASSERT_NE(f, nullptr) << out;
    EXPECT_EQ(ImgGetFileType(f), r.type);
    EXPECT_EQ(ImgGetPageCount(f), r.pages);
    ASSERT_TRUE(ImgSelectPage(f, 0));
    // The library may report either of two PCX values; they are folded into one so that a row
    // needs a single expected value.
    EXPECT_EQ(ImgGetComp(f) == COMP_PCX_FILE ? COMP_PCX : ImgGetComp(f), r.compression);
    EXPECT_EQ(ImgGetLength(f), brivon::testing::sample_lines(196));
    ImgCloseFile(f);
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));  // the downloaded copies went
}

TEST_F(Fetch, PdfHasEveryPageAtItsSize) {
  const std::string out = dir_ / "fax.pdf";
  const testing::Outcome o = run({"fetch", event_, "--format", "pdf", "-o", out});
  ASSERT_EQ(o.exit, 0) << o.err;
  std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(out));
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->pages(), 3);
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    const poppler::rectf box = page->page_rect();
    // PDF sizes are in points, 72 to the inch: 1728 dots at 204 per inch give about 609.9 and 2156
    // lines at 196 per inch give 792. One point of rounding is allowed.
    EXPECT_NEAR(box.width(), 1728.0 / 204 * 72, 1.0);  // 8.47 in
    EXPECT_NEAR(box.height(), 2156.0 / 196 * 72, 1.0);  // 11 in
  }
}

TEST_F(Fetch, PngOneFilePerPage) {
  const std::string base = dir_ / "page";
  const testing::Outcome o = run({"fetch", event_, "--format", "png", "-o", base + ".png"});
  ASSERT_EQ(o.exit, 0) << o.err;
  // The page number, counted from 1, goes before the extension: page.png becomes page-1.png.
  EXPECT_EQ(o.out, base + "-1.png\n" + base + "-2.png\n" + base + "-3.png\n");
  for (int p = 1; p <= 3; ++p) {
    const std::string png = read_text(base + "-" + std::to_string(p) + ".png");
    // A PNG starts with an 8-byte signature, then the length and type of the IHDR chunk, 4 bytes
    // each. Width is at 16 and height at 20, so the reads below need the first 24 bytes.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // Each char goes through u8 first, since a signed char of 0x80 or more would spread its sign
    // over the higher bytes. 1728 is 00 00 06 C0, and its last byte is such a case.
    auto be32 = [&](size_t at) { return u32(u8(png[at])) << 24 | u32(u8(png[at + 1])) << 16 | u32(u8(png[at + 2])) << 8 | u8(png[at + 3]); };
    EXPECT_EQ(be32(16), 1728u);
    EXPECT_EQ(be32(20), 2156u);
  }
}

TEST_F(Fetch, Errors) {
  const testing::Outcome bad_format = run({"fetch", event_, "--format", "gif"});
  EXPECT_EQ(bad_format.exit, 2);
  EXPECT_NE(bad_format.err.find("not a format"), std::string::npos) << bad_format.err;
  EXPECT_EQ(run({"fetch", "0"}).exit, 2);
  // The event exists, so the option is the only thing to object to.
  EXPECT_EQ(run({"view", event_, "-o", "x"}).exit, 2);  // -o is fetch's only
  const testing::Outcome missing = run({"fetch", "999", "-o", dir_ / "none.tif"});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find("event 999"), std::string::npos) << missing.err;
  // A failed fetch must not leave an empty or partial file under the name asked for.
  EXPECT_FALSE(fs::exists(dir_ / "none.tif"));
}

TEST_F(Fetch, ViewStartsTheDesktopsViewerAndMarksTheFaxViewed) {
  const std::string record = dir_ / "viewer-args";
  // The viewer writes each of its arguments on a line of its own to the record file.
  const std::string viewer = dir_.write("viewer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n");
  ::chmod(viewer.c_str(), 0700);
  fs::create_directories(dir_ / "share/mime");
  fs::create_directories(dir_ / "share/applications");
  // The association has two links: this line gives *.tif the type image/tiff, and the desktop
  // entry below ties that type to the viewer, with %f standing for the file.
  dir_.write("share/mime/globs2", "50:image/tiff:*.tif\n");
  dir_.write("share/applications/test-viewer.desktop",
             "[Desktop Entry]\nType=Application\nName=Test\nExec=" + viewer + " --fax %f\nMimeType=image/tiff;\n");
  // All four search paths are redirected, so the associations of the machine running the test play
  // no part.
  const std::map<std::string, std::string> env{{"XDG_DATA_HOME", dir_ / "share"},
                                               {"XDG_DATA_DIRS", dir_ / "none"},
                                               {"XDG_CONFIG_HOME", dir_ / "config"},
                                               {"XDG_CONFIG_DIRS", dir_ / "none"}};
  const testing::Outcome o = run({"view", event_}, env);
  ASSERT_EQ(o.exit, 0) << o.err;
  // The record is read as soon as view returns, and the temporary copy must be gone too, so view
  // has to wait until the viewer has ended.
  const std::string args = read_text(record);
  EXPECT_TRUE(args.starts_with("--fax\n" + (dir_ / "tmp/~"))) << args;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
  // A separate run asks the server, so the viewed mark is seen to be stored there.
  const testing::Outcome listed = run({"status", "--receive", "--json"});
  ASSERT_EQ(listed.exit, 0) << listed.err;
  EXPECT_NE(listed.out.find("\"viewed\":true"), std::string::npos) << listed.out;

  // Without any association the command says so and leaves nothing behind.
  fs::remove(dir_ / "share/mime/globs2");
  // The desktop entry is still in place, but without the glob a .tif file has no type that leads
  // to it.
  const testing::Outcome none = run({"view", event_}, env);
  EXPECT_EQ(none.exit, 1);
  EXPECT_NE(none.err.find("no program"), std::string::npos) << none.err;
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

}  // namespace
}  // namespace brivon::cli
