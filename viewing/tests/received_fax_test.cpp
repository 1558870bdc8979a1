// View, Print, Save and Set Cover Page against the emulator, under two names of the same server:
// "." (this machine: the image is opened where it lies) and "faxsrv" (downloaded to a private
// temporary copy that goes when the viewer ends).
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brivon/emulator/server.h"
#include "brivon/imaging/pixkit.h"
#include "brivon/link/session.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"
#include "brivon/viewing/received_fax.h"
#include "brivon/viewing/testing/scripted_associations.h"
#include "sample_faxes.h"

namespace brivon::viewing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ScriptedAssociations;

// The ReceivedFax tests talk to an emulator that the fixture starts in a temporary directory, with
// one good fax and one whose status marks errors. The viewer is a shell script that records its
// arguments and a copy of its file. A test therefore starts a viewer, waits on viewers_ until it
// has ended, and then reads the record and looks at what became of the file. Flags are read back
// over a separate logon as admin, which uses the same password as the user smith.
constexpr const char* kPassword = "Vw-pass1";

// Takes the bytes over one for one, so images can be compared as strings too.
std::string read_text(const std::string& path) {
  const std::vector<u8> bytes = brivon::testing::read_file(path);
  return {bytes.begin(), bytes.end()};
}

TEST(ViewingExtension, OnlyFaxAndDocumentTypesKeepTheirs) {
  struct Row {
    const char* server_file;
    const char* hint;
    const char* extension;
  };
  // An extension in the hint wins over the server's name, and one that is not accepted turns to
  // .txt instead of falling back: "x.tif" with "run.CMD" gives .txt, not .tif. An empty hint
  // leaves the choice to the server's name. Accepted extensions come out in lower case, and both
  // '/' and '\' end a folder name.
  for (const Row& r : {Row{"C:\\BRIVON\\DATA\\QUEUE\\R0000001.TIF", "", ".tif"},
                       Row{"C:\\BRIVON\\DATA\\QUEUE\\U0000002.DAT", "Quarterly report.TIFF", ".tiff"},
                       Row{"C:\\BRIVON\\DATA\\QUEUE\\U0000003.DAT", "Letter", ".txt"},  // a title without one
                       Row{"x.tif", "run.CMD", ".txt"},
                       Row{"x.tif", "setup.bat", ".txt"},
                       Row{"x.tif", "tool.exe", ".txt"},
                       Row{"x.tif", "launch.desktop", ".txt"},
                       Row{"x.tif", "script.sh", ".txt"},
                       Row{"C:\\FAX.DIR\\PAGE", "", ".txt"},  // the dot of a folder is no extension
                       Row{"/srv/fax/page.Dcx", "", ".dcx"},
                       Row{"x", "notes.pdf", ".pdf"}})
    EXPECT_EQ(viewing_extension(r.server_file, r.hint), r.extension) << r.server_file << " " << r.hint;
}

class ReceivedFax : public ::testing::Test {
 protected:
  void SetUp() override {
    // Holds the private copies and nothing else, so ErrorsOfView can show that none was left by
    // finding it empty.
    fs::create_directory(dir_ / "tmp");
    tmpdir_.emplace("TMPDIR", (dir_ / "tmp").c_str());
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {".", "faxsrv"}, kPassword);
    o.manual_clock = 1709629200;
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    auto id = server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = kPassword, .rights = 0});
    ASSERT_TRUE(id);
    user_id_ = *id;
    EXPECT_TRUE(brivon::testing::write_sample_fax(dir_ / "fax.tif", {.pages = 3}));
    const std::string image = read_text(dir_ / "fax.tif");
    // Kept for the whole test: the server is given these bytes, and later downloads are compared
    // with them.
    image_.assign(image.begin(), image.end());
    auto fax = server_->add_received_fax({.image = image_, .owner = user_id_, .pages = 3});
    // The image itself is good; the status is what makes view_received_fax refuse this fax with
    // ReceivedWithErrors.
    auto bad = server_->add_received_fax({.image = image_, .owner = user_id_, .status = 14});
    ASSERT_TRUE(fax && bad);
    fax_ = *fax;
    bad_ = *bad;
    transport_ = platform::make_socket_transport(o.pipe_root);
    record_ = dir_ / "viewer-args";
    // printf repeats its format, so each argument gets its own line in viewer-args, and the file
    // named by the first argument is copied to viewer-args.bytes. With a switch such as -p in
    // front, the first argument is not the file, so the copy is of use only for a plain open of a
    // .tif.
    viewer_ = dir_.write("viewer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record_ + "'\ncat \"$1\" > '" + record_ +
                                       ".bytes'\n");
    ::chmod(viewer_.c_str(), 0700);
    // The switch tells a test which command was chosen: none for open, -p for print, and -t for
    // opening as text.
    store_.extension(".tif", "fax").command("fax", "open", viewer_ + " %1").command("fax", "print", viewer_ + " -p %1");
    store_.extension(".txt", "text").command("text", "open", viewer_ + " -t %1");
  }

  // Uses EXPECT because ASSERT cannot stand in a function that returns a value, so a failed step
  // is reported but the rest still runs. The Session ends here while the link goes on being used.
  // Each call sets data_path_ anew.
  std::unique_ptr<link::Link> logon(const std::string& server, const std::string& user = "smith") {
    auto link = std::make_unique<link::Link>(*transport_);
    EXPECT_TRUE(link->set_server_name(server));
    EXPECT_TRUE(link->connect());
    link::Session session(*link, settings_, {});
    EXPECT_TRUE(session.logon(user, kPassword));
    data_path_ = session.server_data_path();
    return link;
  }

  // Asks over a new link, so the result is what the server holds and not the event a caller
  // already has. If the read fails, 0xFFFF is returned, but the test has been marked as failed by
  // then.
  u16 flags_of(u16 event_id) {
    auto link = logon("faxsrv", "admin");
    auto e = events::read_receive_event(*link, event_id);
    EXPECT_TRUE(e);
    return e ? e->flags : 0xFFFF;
  }

  // Call it after wait_all_ended: until the script has ended, the record may be missing or
  // incomplete. An argument with a line break in it would count as two.
  std::vector<std::string> recorded_args() {
    std::vector<std::string> out;
    std::istringstream in(read_text(record_));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  // Members are destroyed from last to first. The viewer table therefore goes while the server
  // still runs, and this directory goes after all that have files in it, so it has to stay first.
  brivon::testing::TempDir dir_;
  std::optional<brivon::testing::ScopedEnv> tmpdir_;  // private copies go below dir_
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  platform::MemorySettingsStore settings_;
  ScriptedAssociations store_;
  ViewerTable viewers_;
  std::vector<u8> image_;
  std::string record_, viewer_, data_path_;
  u32 user_id_ = 0;
  u16 fax_ = 0, bad_ = 0;
};

TEST_F(ReceivedFax, ViewDownloadsAPrivateCopyThatGoesWithTheViewer) {
  auto link = logon("faxsrv");
  int busy_calls = 0;
  // The empty fourth value is the question whether to open as text; .tif has a viewer here, so it
  // is not needed.
  ViewContext c{*link, store_, viewers_, {}, [&](bool) { ++busy_calls; }};
  auto viewed = view_received_fax(c, fax_, Verb::Open);
  ASSERT_TRUE(viewed);
  ASSERT_TRUE(viewed->viewer) << int(viewed->viewer.error().kind);
  // This is the event handed back to the caller; the last check of the test asks the server
  // whether the mark is stored there as well.
  EXPECT_EQ(viewed->event.flags & kFlagViewed, kFlagViewed);
  // A slot becomes free only after its viewer has ended and its file is removed, so from here on
  // the record is complete and the copy must be gone.
  ASSERT_TRUE(viewers_.wait_all_ended(10s));
  const auto args = recorded_args();
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(fs::path(args[0]).filename().string().substr(0, 1), "~");
  EXPECT_EQ(fs::path(args[0]).extension(), ".tif");
  // The script copied the file while it ran, so the content can still be compared although the
  // file no longer exists.
  EXPECT_EQ(read_text(record_ + ".bytes"), std::string(image_.begin(), image_.end()));
  EXPECT_FALSE(fs::exists(args[0]));
  EXPECT_EQ(busy_calls, 2);
  EXPECT_EQ(flags_of(fax_) & kFlagViewed, kFlagViewed);
}

TEST_F(ReceivedFax, SameMachineOpensTheServersFileInPlace) {
  auto link = logon(".");
  ViewContext c{*link, store_, viewers_};
  auto viewed = view_received_fax(c, fax_, Verb::Print);
  ASSERT_TRUE(viewed && viewed->viewer);
  ASSERT_TRUE(viewers_.wait_all_ended(10s));
  const auto args = recorded_args();
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0], "-p");
  EXPECT_TRUE(args[1].starts_with(server_->file_area() + "/")) << args[1];
  EXPECT_TRUE(fs::exists(args[1]));  // nothing copied, nothing deleted
  EXPECT_EQ(flags_of(fax_) & kFlagPrinted, kFlagPrinted);

  // A local client that cannot open the path itself still downloads it under that name.
  ::chmod(args[1].c_str(), 0);
  auto copy = fetch_server_file(*link, args[1], ".tif");
  ::chmod(args[1].c_str(), 0600);
  // Root can open a file whatever its mode, so for root the chmod does not force a download.
  if (::geteuid() != 0) {
    ASSERT_TRUE(copy) << copy.error().detail;
    EXPECT_FALSE(copy->in_place());
  }
  // Host paths name nothing outside the file area, and only for clients of this machine.
  const std::string outside = dir_.write("secret.tif", "not the server's");
  // The first name begins with the file area and leaves it through "..", so comparing the
  // beginning of the path is not enough to refuse it. The second lies outside from the start.
  for (const std::string& name : {server_->file_area() + "/../secret.tif", outside})
    EXPECT_FALSE(link->get_server_file(name, dir_ / "got.tif")) << name;
  auto remote = logon("faxsrv");
  EXPECT_FALSE(remote->get_server_file(args[1], dir_ / "got.tif"));
  const auto seen = events::read_receive_event(*remote, fax_);
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->image_file.starts_with("C:\\BRIVON\\")) << seen->image_file;
}

TEST_F(ReceivedFax, ErrorsOfView) {
  auto link = logon("faxsrv");
  {  // Received with errors: refused and not marked.
    ViewContext c{*link, store_, viewers_};
    auto viewed = view_received_fax(c, bad_, Verb::Open);
    ASSERT_FALSE(viewed);
    EXPECT_EQ(viewed.error().kind, ViewFailure::ReceivedWithErrors);
    EXPECT_EQ(flags_of(bad_) & kFlagViewed, 0);
    EXPECT_EQ(view_received_fax(c, 999, Verb::Open).error().kind, ViewFailure::EventUnreadable);
  }
  {  // The viewer does not start: the event is marked all the same, no copy is left.
    ScriptedAssociations broken;
    broken.extension(".tif", "fax").command("fax", "open", dir_ / "missing-viewer %1");
    ViewContext c{*link, broken, viewers_};
    auto viewed = view_received_fax(c, fax_, Verb::Open);
    // The call as a whole succeeds, since the event was read and marked. The failed start is a
    // second result inside it, so callers have to check both.
    ASSERT_TRUE(viewed);
    ASSERT_FALSE(viewed->viewer);
    EXPECT_EQ(viewed->viewer.error().kind, ViewFailure::Start);
    EXPECT_EQ(flags_of(fax_) & kFlagViewed, kFlagViewed);
  }
  {  // No viewer for the type: declined, or opened as text on Yes.
    ScriptedAssociations text_only;
    text_only.extension(".txt", "text").command("text", "open", viewer_ + " -t %1");
    int asked = 0;
    // Answers no to the first question and yes to the second, and counts them, so the final value
    // 2 shows that each view asked once.
    ViewContext c{*link, text_only, viewers_, [&] { return ++asked == 2; }};
    // The hint makes this a .tif, for which text_only has no entry, and the answer is no, so the
    // view ends with NoViewer.
    auto no = view_server_file(c, "C:\\BRIVON\\DATA\\QUEUE\\U0000001.DAT", "x.tif", Verb::Open);
    ASSERT_FALSE(no);
    EXPECT_EQ(no.error().kind, ViewFailure::NoViewer);
    const std::string server_file = events::read_receive_event(*link, fax_)->image_file;
    ASSERT_TRUE(view_server_file(c, server_file, {}, Verb::Open));
    ASSERT_TRUE(viewers_.wait_all_ended(10s));
    EXPECT_EQ(recorded_args().at(0), "-t");
    // Opening as text changes only which command runs; the copy keeps the extension of its real
    // type.
    EXPECT_EQ(fs::path(recorded_args().at(1)).extension(), ".tif");
    EXPECT_EQ(asked, 2);
  }
  {  // A download that fails.
    ViewContext c{*link, store_, viewers_};
    auto gone = view_server_file(c, "C:\\BRIVON\\DATA\\QUEUE\\NONE.TIF", {}, Verb::Open);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, ViewFailure::Download);
  }
  // Not one private copy is left behind by any of these.
  EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
}

TEST_F(ReceivedFax, SaveInEachFormatReadsBack) {
  auto link = logon("faxsrv");
  struct Row {
    SaveFormat format;
    int type;
    int compression;
  };
  // Type and compression are read back from the written file. The two TIFF rows share a type, so
  // only the compression tells them apart.
  for (const Row& r : {Row{SaveFormat::Dcx, IMG_DCX, COMP_PCX}, Row{SaveFormat::Pcx, IMG_PCX, COMP_PCX},
                       Row{SaveFormat::TiffG3, IMG_TIFF_II, COMP_G3}, Row{SaveFormat::TiffG4, IMG_TIFF_II, COMP_G4}}) {
    const std::string out = dir_ / (std::string("saved-") + save_format_info(r.format).name);
    ASSERT_TRUE(save_received_fax(*link, fax_, out, r.format)) << save_format_info(r.format).name;
    ImgFile* f = ImgOpenFile(out.c_str(), IMG_NONE, 0);
    ASSERT_NE(f, nullptr) << out;
    EXPECT_EQ(ImgGetFileType(f), r.type);
    // PCX holds one page; the others every page.
    EXPECT_EQ(ImgGetPageCount(f), r.format == SaveFormat::Pcx ? 1 : 3);
    ASSERT_TRUE(ImgSelectPage(f, 0));
    // PCX-coded pages read back as either PCX code.
    EXPECT_EQ(ImgGetComp(f) == COMP_PCX_FILE ? COMP_PCX : ImgGetComp(f), r.compression);
    EXPECT_EQ(ImgGetWidth(f), 1728);
    ImgCloseFile(f);
  }
  // The three failures that follow, a download, an unreadable event and a conversion, are all
  // given this path, so the one check at the end shows that none of them leaves a file behind.
  const std::string missing = dir_ / "not-written.tif";
  auto gone = save_server_image(*link, "C:\\BRIVON\\DATA\\QUEUE\\NONE.TIF", missing, SaveFormat::TiffG4);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind, SaveFailure::Download);
  EXPECT_EQ(save_received_fax(*link, 999, missing, SaveFormat::TiffG4).error().kind, SaveFailure::EventUnreadable);
  auto bad = convert_image(dir_ / "nothing-here", missing, SaveFormat::TiffG4);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, SaveFailure::Convert);
  EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ReceivedFax, CoverPageGoesToTheAccountsLogo) {
  // An ordinary account's logo takes the user's name, with its case kept, and ignores the
  // configured "LOGO.TIF". User 1 is the system: there the configured name is used and the user
  // name plays no part.
  EXPECT_EQ(logo_server_name("C:\\BRIVON\\DATA\\", {7, "SMITH"}, "LOGO.TIF"), "C:\\BRIVON\\DATA\\LOGO\\SMITH.lgo");
  EXPECT_EQ(logo_server_name("C:\\BRIVON\\DATA\\", {1, "admin"}, "LOGO.TIF"), "C:\\BRIVON\\DATA\\LOGO\\LOGO.TIF");

  auto link = logon("faxsrv");
  const std::string image = dir_ / "fax.tif";
  // data_path_ is filled in by logon, so the logon has to come first. It ends in a backslash, as
  // the name expected below shows.
  auto set = set_cover_page(*link, data_path_, {user_id_, "smith"}, image);
  ASSERT_TRUE(set) << int(set.error().kind) << " " << set.error().link.detail;
  EXPECT_EQ(*set, data_path_ + "LOGO\\smith.lgo");
  // Fetches the logo back over the link, to show that the image arrived unchanged under its .lgo
  // name.
  auto back = fetch_server_file(*link, *set, ".tif");
  ASSERT_TRUE(back);
  EXPECT_EQ(read_text(back->path), std::string(image_.begin(), image_.end()));

  const std::string text = dir_.write("note.txt", "not an image");
  EXPECT_EQ(set_cover_page(*link, data_path_, {user_id_, "smith"}, text).error().kind, CoverFailure::NotAnImage);

  // The system's logo needs a configured name; the server's is "None". User 0 counts as the
  // system too, or its logo would be the folder itself.
  auto admin = logon("faxsrv", "admin");
  for (u32 id : {1u, 0u})
    EXPECT_EQ(set_cover_page(*admin, data_path_, {id, "admin"}, image).error().kind, CoverFailure::NoSystemLogo) << id;
  // If "None" were taken for a file name, the upload would have created this file.
  EXPECT_FALSE(fs::exists(server_->file_area() + "/DATA/LOGO/None"));
}

}  // namespace
}  // namespace brivon::viewing
