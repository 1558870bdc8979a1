// The print monitor: its ports, and each job's way from the spool file to the user's fax monitor
// or, without one, straight to the fax server (an in-process emulator that trusts this process as
// its spooler and sends to its own number).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "brivon/capture/ghostscript.h"
#include "brivon/capture/monitor.h"
#include "brivon/capture/portcap.h"
#include "brivon/emulator/server.h"
#include "brivon/imaging/pixkit.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"
#include "faxes_received.h"

namespace brivon::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kOwnNumber = "5550100";
// The name that port_name_for gives the server \\faxsrv, which monitor_with_port chooses by
// default.
constexpr const char* kPort = "\\\\faxsrv\\Brivon";

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives the tests an emulator server, a temporary directory for registry and spool, and fields
// that play the spooler: chosen_ answers the choice of a server, spooler_ports_ lists the names
// taken, and cancelled_ records cancelled jobs. The callbacks read these fields when they are
// called, so a test may change them after the monitor exists. capture_ is different: host() copies
// the bare pointer, so serve_capture() must run before monitor().
class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv", "."}, "Adm1n-pw");
    o.fax_number = kOwnNumber;
    o.speed = 64;
    o.trusted_spooler_uids = {::getuid()};
    emulator_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(emulator_->start());
    ASSERT_TRUE(emulator_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw",
                                        .rights = link::kRightSchedule}));
    ::mkdir(spool_.c_str(), 0711);
  }

  MonitorHost host() {
    MonitorHost h;
    h.registry_path = dir_ / "registry.conf";
    h.spool_dir = spool_;
    h.capture = capture_.get();
    h.hand_over_timeout = 2s;
    h.computer_name = "thisbox";
    h.transport = transport_.get();
    h.choose_server = [this](void*) { return chosen_; };
    h.spooler_ports = [this] { return spooler_ports_; };
    h.cancel_job = [this](const std::string& printer, u32 id) { cancelled_.emplace_back(printer, id); };
    return h;
  }

  // Each call builds a new monitor over the same registry file, which is how a test sees what
  // outlasts a monitor.
  std::unique_ptr<Monitor> monitor() {
    auto m = Monitor::initialize(host());
    EXPECT_TRUE(m) << m.error().text();
    return m ? std::move(*m) : nullptr;
  }

  // A monitor with the port of faxsrv.
  std::unique_ptr<Monitor> monitor_with_port(std::string server = "\\\\faxsrv") {
    auto m = monitor();
    // The choice stays set, so a later add_port without a new one asks for the same server again.
    chosen_ = server;
    EXPECT_TRUE(m && m->add_port(nullptr, "Brivon Port"));
    return m;
  }

  // The uid is this process's own, so the chown calls of a hand-over succeed without root.
  DocumentInfo smith(std::string title, std::string fax_number = "") const {
    return {std::move(title), "smith", ::getuid(), std::move(fax_number)};
  }

  // Prints bytes as one job; the outcome and the spool path.
  std::pair<JobOutcome, std::string> print(Monitor& m, const DocumentInfo& doc, std::string_view bytes,
                                           std::string port = kPort) {
    auto job = m.start_job(port, "brivon-fax", 7, doc);
    EXPECT_TRUE(job);
    if (!job) return {JobOutcome::Failed, ""};
    auto wrote = (*job)->write(std::span(reinterpret_cast<const u8*>(bytes.data()), bytes.size()));
    EXPECT_TRUE(wrote && *wrote == bytes.size());
    // The job is gone once print returns, and the tests look for its file by this path.
    const std::string path = (*job)->spool_path();
    return {(*job)->end(), path};
  }

  void serve_capture() {
    CaptureServerOptions o;
    o.socket_path = dir_ / "capture";
    auto s = CaptureServer::start(o);
    ASSERT_TRUE(s);
    capture_ = std::move(*s);
  }
  std::unique_ptr<CaptureClient> fax_monitor() {
    auto c = CaptureClient::connect({.socket_path = dir_ / "capture", .spool_dir = spool_});
    EXPECT_TRUE(c);
    // Waits up to 200 times 5 ms, about a second, until the server counts this user as connected.
    // Before that, hand_over would return NoMonitor and the job would be scheduled directly.
    for (int i = 0; i < 200 && !capture_->connected(::getuid()); ++i) std::this_thread::sleep_for(5ms);
    return c ? std::move(*c) : nullptr;
  }

  bool fax_arrived() { return arrivals::wait_for_faxes(*emulator_, 1); }

  // Declared before the members that are built from it or work in it, and so destroyed after them.
  testing::TempDir dir_;
  const std::string spool_ = dir_ / "spool";
  std::unique_ptr<emulator::EmulatorServer> emulator_;
  // Uses the same folder as the emulator's pipes, so that the monitor reaches the emulator and no
  // real server.
  std::unique_ptr<platform::Transport> transport_ = platform::make_socket_transport(dir_ / "pipes");
  std::unique_ptr<CaptureServer> capture_;
  std::optional<std::string> chosen_;
  // An empty optional plays a spooler that cannot list its ports, unlike an empty vector, which
  // means that no name is taken.
  std::optional<std::vector<std::string>> spooler_ports_ = std::vector<std::string>{"LPT1:"};
  std::vector<std::pair<std::string, u32>> cancelled_;
  link::testing::ScriptedMessages messages_;
};

TEST(PortNames, ServerAndRecipientOfAJob) {
  EXPECT_EQ(port_name_for("\\\\FAXSRV"), "\\\\FAXSRV\\Brivon");
  EXPECT_EQ(server_of_port("\\\\FAXSRV\\Brivon"), "FAXSRV");
  EXPECT_EQ(server_of_port("\\\\"), "");
  // The rows take each way out of recipient_of: the option given, a prefix with a usable number,
  // with and without a document, and the title kept whole because the number is unusable or the
  // prefix is not at the start.
  struct Row {
    const char* title;
    const char* option;
    const char* number;
    const char* document;
  } rows[] = {
      {"Letter", "5551234", "5551234", "Letter"},
      {"fax:5551234 Quarterly letter", "", "5551234", "Quarterly letter"},
      {"FAX:+1(555)123-4567", "", "+1(555)123-4567", ""},
      {"fax:call me", "", "", "fax:call me"},
      {"fax:", "", "", "fax:"},
      {"Letter to fax:5551234", "", "", "Letter to fax:5551234"},
  };
  for (const Row& r : rows) {
    const JobRecipient got = recipient_of(r.title, r.option);
    EXPECT_EQ(got.fax_number, r.number) << r.title;
    EXPECT_EQ(got.document, r.document) << r.title;
  }
}

TEST_F(MonitorTest, PortsAreAddedOnceKeptAndDeleted) {
  auto m = monitor();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->add_port(nullptr, "Other Port").error().code, kErrorInvalidParameter);
  // chosen_ is still empty here, and the monitor name matches although its case differs.
  EXPECT_TRUE(m->add_port(nullptr, "BRIVON PORT")) << "nothing chosen is no failure";
  EXPECT_TRUE(m->ports().empty());

  chosen_ = "\\\\faxsrv";
  ASSERT_TRUE(m->add_port(nullptr, "Brivon Port"));
  EXPECT_EQ(m->ports(), std::vector<std::string>{kPort});
  EXPECT_EQ(m->find_port("\\\\FAXSRV\\BRIVON"), kPort);

  // The spooler now lists the port in another spelling while chosen_ is unchanged, so the same add
  // runs into a taken name. The message shows the name that was to be added, not the spooler's
  // spelling.
  spooler_ports_->push_back("\\\\FAXSRV\\brivon");
  ASSERT_TRUE(m->add_port(nullptr, "Brivon Port"));
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "Port \\\\faxsrv\\Brivon already exists.");
  EXPECT_EQ(m->ports().size(), 1u);
  spooler_ports_.reset();
  // This server has no port yet, so the failure can only come from the list that is not available.
  chosen_ = "\\\\other";
  EXPECT_FALSE(m->add_port(nullptr, "Brivon Port")) << "the spooler cannot tell which names are taken";

  // A second monitor reads the file that m wrote, while m keeps its own list in memory.
  EXPECT_EQ(monitor()->ports(), std::vector<std::string>{kPort}) << "kept in the registry";
  EXPECT_TRUE(m->delete_port("\\\\faxsrv\\brivon"));
  EXPECT_FALSE(m->delete_port(kPort));
  EXPECT_TRUE(monitor()->ports().empty()) << "a deleted port does not come back";
}

TEST_F(MonitorTest, EnumPortsPacksNamesBehindTheirOffsets) {
  auto m = monitor_with_port();
  chosen_ = "\\\\b";
  ASSERT_TRUE(m->add_port(nullptr, "Brivon Port"));
  // "\\faxsrv\Brivon" is 15 characters, "\\b\Brivon" 10: 4 + 32 and 4 + 22 bytes.
  u32 needed = 0;
  // An empty buffer is the size query: the call fails, yet needed has its value.
  auto none = m->enum_ports(1, {}, needed);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, kErrorInsufficientBuffer);
  EXPECT_EQ(needed, 62u);

  // The filler is not zero, so the zero bytes checked below must have been written by enum_ports.
  std::vector<u8> buf(62, 0xEE);
  auto got = m->enum_ports(1, buf, needed);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 2u);
  EXPECT_EQ(get_u32le(buf, 0), 30u);  // the first name ends the buffer
  EXPECT_EQ(get_u32le(buf, 4), 8u);   // the second right after the offsets
  // Units are little-endian: the backslash is in the low byte at 30 and the zero high byte follows
  // at 31.
  EXPECT_EQ(buf[30], '\\');
  EXPECT_EQ(buf[31], 0);
  EXPECT_EQ(get_u16le(buf, 30 + 2 * 15), 0);  // terminator
  // Two backslashes of two bytes each come before the b, which puts it at 12.
  EXPECT_EQ(buf[8 + 2 * 2], 'b');
  // With 100 bytes the names start at 68 and 46, and bytes 8 to 45 stay unused between the offsets
  // and the names.
  std::vector<u8> roomy(100, 0xEE);
  ASSERT_TRUE(m->enum_ports(1, roomy, needed));
  EXPECT_EQ(get_u32le(roomy, 0), 100u - 32) << "packed at the end of the caller's buffer";
  EXPECT_EQ(get_u32le(roomy, 4), 100u - 32 - 22);
  EXPECT_EQ(*m->enum_ports(2, buf, needed), 0u) << "other levels give no entries";
}

TEST_F(MonitorTest, WithTheUsersFaxMonitorConnectedAJobIsHandedOverAsTheUsersFile) {
  // Comes before the monitor is made, which otherwise would hold a null capture pointer and never
  // hand over.
  serve_capture();
  auto m = monitor_with_port();
  auto client = fax_monitor();
  ASSERT_TRUE(m && client);
  // The hand-over counts as done only when the client has taken the job, so the client has to
  // receive in another thread while print runs in this one.
  auto received = std::async(std::launch::async, [&] { return client->receive(); });
  const auto [outcome, host_path] = print(*m, smith("Quarterly letter"), "%!PS\nshowpage\n");
  EXPECT_EQ(outcome, JobOutcome::HandedOver);
  auto job = received.get();
  ASSERT_TRUE(job) << job.error().detail;
  EXPECT_EQ(job->document, "Quarterly letter");
  // The client gets the second name, in the user's folder, and not the path that print returned.
  EXPECT_EQ(fs::path(job->path).parent_path(), fs::path(user_spool_dir(spool_, ::getuid())));
  EXPECT_EQ(read_all(job->path), "%!PS\nshowpage\n");
  struct stat st{};
  ASSERT_EQ(::stat(job->path.c_str(), &st), 0);
  // The mode dates from mkostemp: a hard link shares the file's mode, owner and content.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_FALSE(fs::exists(host_path)) << "the host keeps no copy";
  // The spooler's job is cancelled after a hand-over too, with the printer and id that print
  // passed to start_job.
  EXPECT_EQ(cancelled_, (std::vector<std::pair<std::string, u32>>{{"brivon-fax", 7}}));
}

TEST_F(MonitorTest, WithoutAFaxMonitorTheJobIsScheduledAndSent) {
  // No capture server was started, so hand_over returns NoMonitor before it touches any folder.
  auto m = monitor_with_port();
  const auto [outcome, path] = print(*m, smith("Letter", kOwnNumber), "Dear Ann,\r\nthe letter.\r\n");
  EXPECT_EQ(outcome, JobOutcome::Scheduled);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fax_arrived());
  EXPECT_TRUE(messages_.calls().empty());
}

TEST_F(MonitorTest, AFaxMonitorThatDoesNotAnswerLeavesTheJobToDirectScheduling) {
  serve_capture();
  auto m = monitor_with_port();
  auto silent = fax_monitor();  // connected, never receives
  ASSERT_TRUE(m && silent);
  // The hand-over gets no answer within the 2 s set in host(), and the recipient then comes from
  // the title, as the option is empty.
  const auto [outcome, path] = print(*m, smith("fax:" + std::string(kOwnNumber) + " Letter"), "Hello\r\n");
  EXPECT_EQ(outcome, JobOutcome::Scheduled);
  // The name handed over ends like the host's path, so this checks that the refused hand-over left
  // nothing in the user's folder.
  EXPECT_FALSE(fs::exists(user_spool_dir(spool_, ::getuid()) + path.substr(path.rfind('/'))));
  EXPECT_TRUE(fax_arrived());
}

TEST_F(MonitorTest, APortOfThisComputerSchedulesOnTheLocalServer) {
  // The emulator was set up with the names faxsrv and "." only. The job gets through because
  // THISBOX matches the host's computer_name, thisbox, apart from case.
  auto m = monitor_with_port("\\\\THISBOX");
  const auto [outcome, path] = print(*m, smith("Letter", kOwnNumber), "Hello\r\n", "\\\\THISBOX\\Brivon");
  EXPECT_EQ(outcome, JobOutcome::Scheduled);
}

TEST_F(MonitorTest, JobsThatCannotBeScheduledAreDroppedWithTheirFile) {
  auto m = monitor_with_port();
  // In the first row neither title nor option gives a number. In the second the number is good and
  // the uid is this process's, so only the user name stands in the way. An empty message means
  // that the messages are not checked.
  struct Row {
    const char* name;
    DocumentInfo doc;
    std::string port;
    std::string message;
  } rows[] = {
      {"no recipient and no dialog", smith("Letter"), kPort, ""},
      {"a user the server does not know", {"Letter", "nobody", ::getuid(), kOwnNumber}, kPort,
       "The current user could not be authenticated with the fax server."},
  };
  for (const Row& r : rows) {
    messages_.clear();
    const auto [outcome, path] = print(*m, r.doc, "Hello\r\n", r.port);
    EXPECT_EQ(outcome, JobOutcome::Failed) << r.name;
    EXPECT_FALSE(fs::exists(path)) << r.name;
    if (!r.message.empty()) {
      ASSERT_FALSE(messages_.calls().empty()) << r.name;
      EXPECT_EQ(messages_.calls().back().text, r.message) << r.name;
    }
  }
  // Adding the port succeeds although no such server exists, since add_port does not contact it;
  // the job is what fails.
  chosen_ = "\\\\nosuchserver";
  ASSERT_TRUE(m->add_port(nullptr, "Brivon Port"));
  messages_.clear();
  EXPECT_EQ(print(*m, smith("Letter", kOwnNumber), "x\r\n", "\\\\nosuchserver\\Brivon").first, JobOutcome::Failed);
  ASSERT_EQ(messages_.calls().size(), 1u);
  EXPECT_EQ(messages_.calls()[0].text, "The fax server selected (or one of its components) could not be located.");

  // The file name alone has 80 characters, so the path is too long wherever the temporary
  // directory lies.
  const std::string long_path = spool_ + "/" + std::string(80, 'x');
  // The file exists and has content, which leaves the length as the reason for the refusal.
  std::ofstream(long_path) << "Hello\r\n";
  EXPECT_FALSE(m->schedule_directly(long_path, smith("Letter", kOwnNumber), kPort)) << "a path of 80 or more";
  // Without a matching port start_job fails before it creates a spool file.
  EXPECT_EQ(m->start_job("\\\\nowhere\\Brivon", "p", 1, smith("x")).error().code, kErrorInvalidHandle);
}

TEST_F(MonitorTest, PostScriptIsSentAsFaxPagesWhenTheHostRendersIt) {
  if (::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript is not installed";
  // This monitor only puts the port into the registry, where the rendering monitor below finds it
  // when it is initialized.
  auto m = monitor_with_port();
  std::vector<std::string> rendered;
  // The monitor as the exports set it up renders with Ghostscript; here a recorder stands in.
  auto h = host();
  h.render_postscript = [&](const std::string& ps, const std::string& tiff) {
    rendered.push_back(ps);
    return render_postscript_with_ghostscript(ps, tiff);
  };
  auto rendering = Monitor::initialize(h);
  ASSERT_TRUE(rendering);
  const auto [outcome, path] =
      print(**rendering, smith("Drawing", kOwnNumber), "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                                                        "72 700 moveto (Page one) show showpage\n");
  EXPECT_EQ(outcome, JobOutcome::Scheduled);
  // Rendering ran exactly once, and on the host's spool file itself.
  ASSERT_EQ(rendered, std::vector<std::string>{path});
  EXPECT_TRUE(fax_arrived());
}

TEST(Ghostscript, RendersFaxWidthPages) {
  if (::system("gs --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "Ghostscript is not installed";
  testing::TempDir dir;
  // The second showpage has nothing drawn before it, and the blank page still counts, hence two
  // pages.
  const std::string ps = dir.write("two.ps", "%!PS\n72 72 moveto 300 300 lineto stroke showpage\nshowpage\n");
  ASSERT_TRUE(render_postscript_with_ghostscript(ps, dir / "two.tif"));
  ImgFile* img = ImgOpenFile((dir / "two.tif").c_str(), 0, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(ImgGetPageCount(img), 2);
  ImgParams p{};
  ImgQueryParams(img, 0, &p);
  // The width comes from the -g argument and the vertical resolution from -r204x196.
  EXPECT_EQ(p.width, 1728);
  EXPECT_EQ(p.y_res, 196);
  ImgCloseFile(img);
  // A PostScript error makes gs exit with a code other than 0, which is what the function turns
  // into an error.
  EXPECT_FALSE(render_postscript_with_ghostscript(dir.write("bad.ps", "%!PS\nthis is no postscript\n"), dir / "bad.tif"));
}

// The C exports over one monitor, as the host calls them.
TEST_F(MonitorTest, ExportsFollowTheSpoolerConventions) {
  const std::string registry = dir_ / "registry.conf";
  PortcapHost h{};
  h.size = sizeof h;
  h.registry_path = registry.c_str();
  h.spool_dir = spool_.c_str();
  h.context = this;
  // A lambda that captures nothing converts to a plain C function pointer; the 1 it returns says
  // that a server was chosen.
  h.choose_server = [](void*, void*, char* name, uint32_t size) {
    std::snprintf(name, size, "\\\\faxsrv");
    return 1;
  };
  // An empty list is one 16-bit zero, so the answer is 2 bytes, and that size is returned even
  // when the buffer cannot take them.
  h.spooler_ports = [](void*, char* buf, uint32_t size) -> uint32_t {
    if (size >= 2) buf[0] = buf[1] = 0;
    return 2;
  };
  ASSERT_EQ(InitializeMonitor(&h), 1);
  const std::u16string monitor_name = u"Brivon Port";
  const auto* mn = reinterpret_cast<const PortcapChar*>(monitor_name.c_str());
  ASSERT_EQ(AddPortW(nullptr, nullptr, mn), 1);
  // returned starts at 9 so that the 0 expected below proves that the failed call wrote it.
  uint32_t needed = 0, returned = 9;
  EXPECT_EQ(EnumPortsW(nullptr, 1, nullptr, 0, &needed, &returned), 0);
  EXPECT_EQ(PortcapLastError(), kErrorInsufficientBuffer);
  // One port of 15 characters and its terminator: 4 + 32 = 36 bytes.
  EXPECT_EQ(needed, 4u + 2 * 16);
  EXPECT_EQ(returned, 0u);

  // Spelled in capitals, unlike the port added above, so opening and deleting must both ignore
  // case.
  const std::u16string port = u"\\\\FAXSRV\\BRIVON";
  void* handle = nullptr;
  ASSERT_EQ(OpenPort(reinterpret_cast<const PortcapChar*>(port.c_str()), &handle), 1);
  u8 byte = 0;
  uint32_t n = 0;
  EXPECT_EQ(ReadPort(handle, &byte, 1, &n), 0);
  EXPECT_EQ(PortcapLastError(), kErrorNotSupported);
  EXPECT_EQ(WritePort(handle, &byte, 1, &n), 0) << "no document started";
  EXPECT_EQ(ClosePort(handle), 1);
  const std::u16string missing = u"\\\\nowhere\\Brivon";
  EXPECT_EQ(OpenPort(reinterpret_cast<const PortcapChar*>(missing.c_str()), &handle), 0);
  EXPECT_EQ(DeletePortW(nullptr, nullptr, reinterpret_cast<const PortcapChar*>(port.c_str())), 1);
  EXPECT_EQ(DeletePortW(nullptr, nullptr, reinterpret_cast<const PortcapChar*>(port.c_str())), 0);
  // Runs while the strings that h points to, and the fixture behind h.context, still exist.
  ShutdownMonitor();
}

}  // namespace
}  // namespace brivon::capture
