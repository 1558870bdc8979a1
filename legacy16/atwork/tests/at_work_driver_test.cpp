// Plays At Work: loads BRIVONAW by name as At Work does, calls its entry points with byte buffers
// and their lengths, against an emulator that runs on its own clock.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "at_work_fixtures.h"
#include "brivon/atwork/win16.h"
#include "brivon/controls/fx_updown.h"
#include "brivon/emulator/server.h"
#include "brivon/imaging/pixkit16.h"
#include "brivon/records/atwork.h"
#include "brivon/records/link.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::atwork {
namespace {

using namespace std::chrono_literals;
using testing::atom_name;
using testing::read_file;

// The library is opened when the struct is built and closed when it goes, so pointers from get()
// are valid only as long as this object lives. A failed dlopen leaves lib null; SetUp checks for
// that after the server is up.
struct Brivonaw {
  void* lib = ::dlopen(BRIVONAW_PATH, RTLD_NOW | RTLD_LOCAL);
  ~Brivonaw() {
    if (lib) ::dlclose(lib);
  }
  // The entry points are found by their exported name alone. The cast checks nothing: F has to
  // match the export's real signature, and an unknown name gives null.
  template <typename F>
  F* get(const char* name) const {
    return reinterpret_cast<F*>(::dlsym(lib, name));
  }
};

class AtWorkDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "secret");
    o.speed = 200;
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    // The account has the name of the Unix user running the test. The same name goes behind the
    // "#" in the fax address below, so the fax comes back to this user.
    ASSERT_TRUE(server_->add_account({.user = user_, .full_name = "At Work user", .password = "pw",
                                      .rights = link::kRightSchedule | link::kRightCancel}));
    std::filesystem::create_directories(dir_ / "config/brivon");
    std::filesystem::create_directories(dir_ / "spool");
    // The mail queue command is in already: no question comes up.
    std::ofstream(dir_ / "config/brivon/msmail.ini")
        << "[Custom Commands]\nFaxMgr=3.0;Fax;&Queue...;1;mailpeek.dll;4;;Fax Queue;msfax.hlp;-1;\n";
    // The send record carries a bare file name, so the page has to lie in the folder that
    // NETINITCLIENT is given as the spool.
    ASSERT_TRUE(testing::write_mg3(dir_ / "spool/page.mg3"));
    ASSERT_NE(aw_.lib, nullptr) << ::dlerror();
  }

  const std::string user_ = ::getpwuid(::getuid())->pw_name;
  brivon::testing::TempDir dir_;
  // Declared behind dir_, whose path it needs, and ahead of aw_, so that both variables are set
  // before the library is loaded. Members go in reverse order: the library is closed first, then
  // the server, then the environment and the folder.
  brivon::testing::ScopedEnv root_{"BRIVON_PIPE_ROOT", (dir_ / "pipes").c_str()};
  brivon::testing::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_ / "config").c_str()};
  std::unique_ptr<emulator::EmulatorServer> server_;
  Brivonaw aw_;
};

using InitClient = uint16_t(const char*, const void*, uint32_t, const char*, const char*);
using InitModem = uint16_t(const char*, uint32_t*, uint16_t*, uint16_t*, void*);
using SendFax = uint16_t(const void*, uint32_t);
using GetQueue = uint16_t(const char*, uint16_t*);
using Report = uint16_t(uint16_t, uint16_t*, void**);
using NoArgs = uint16_t();

// One pass through the interface in the order a client needs: client, logical modem, send, queue
// file, send report, receive report, then the modem and the client given up again.
TEST_F(AtWorkDriver, SendsToItsOwnNumberAndReceivesTheFaxBack) {
  auto init_client = aw_.get<InitClient>("NETINITCLIENT");
  auto init_modem = aw_.get<InitModem>("NETINITLOGICALMODEM");
  auto send = aw_.get<SendFax>("NETSENDFAX");
  auto get_queue = aw_.get<GetQueue>("NETGETQUEUEFILE");
  auto report_send = aw_.get<Report>("NETREPORTSEND");
  auto report_receives = aw_.get<Report>("NETREPORTRECEIVES");
  ASSERT_TRUE(init_client && init_modem && send && get_queue && report_send && report_receives);

  // The u16 at offset 2 is the record's own length, here 6, and has to agree with the size handed
  // over beside it.
  const u8 client[6] = {0, 0, 6, 0, 0, 0};
  const std::string spool = dir_ / "spool";
  ASSERT_EQ(init_client(spool.c_str(), client, sizeof client, "555 0199", "Reception"), 0);
  uint32_t modem = 0;
  uint16_t phone = 0;
  ASSERT_EQ(init_modem("Brivon Fax Messaging Gateway on \\\\faxsrv", &modem, nullptr, &phone, nullptr), 0);
  EXPECT_EQ(atom_name(phone), "5550100");

  testing::SendRequest request;
  request.files = {{"page.mg3", 1}};
  // The company stands before the first "@". The number is the server's own, the one the phone
  // atom gave above, and the part behind "#" picks the user who gets the fax.
  request.addresses = {"Front desk@5550100#" + user_};
  const auto record = testing::send_record(request);
  ASSERT_EQ(send(record.data(), uint32_t(record.size())), 0);

  // Finished, as the queue file tells once asked again (a new client start forgets the last scan).
  std::vector<u8> queue;
  // At most 100 rounds with 100 ms between them, about ten seconds. Records start behind a 12-byte
  // header and keep their state at offset 22, hence 12 + 22; the size test passes over a queue
  // that holds no record yet.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(init_client(spool.c_str(), client, sizeof client, "555 0199", "Reception"), 0);
    uint16_t atom = 0;
    ASSERT_EQ(get_queue(nullptr, &atom), 0);
    queue = read_file(atom_name(atom));
    // The atom belongs to the caller once handed out, so each round deletes its own after reading
    // the file it names.
    GlobalDeleteAtom(atom);
    if (queue.size() > 12 + 22 && get_u16le(queue, 12 + 22) == kQueueFinished) break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_GT(queue.size(), 12u + 22);
  ASSERT_EQ(get_u16le(queue, 12 + 22), kQueueFinished);

  uint16_t count = 9;
  void* status = nullptr;
  ASSERT_EQ(report_send(2, &count, &status), 0);
  ASSERT_NE(status, nullptr);
  // A fixed part of 84 bytes and 32 for the single destination, 116 in all. The first id is at 8;
  // within the destination entry, 6 holds the sent flag and 8 the result.
  const std::span<const u8> s(static_cast<const u8*>(status), 84 + 32);
  EXPECT_EQ(get_u32le(s, 8), request.id1);
  EXPECT_EQ(get_u16le(s, 84 + 6), 1);  // sent
  EXPECT_EQ(get_u16le(s, 84 + 8), 0);

  void* report = nullptr;
  // A null report with return code 0 means that nothing has arrived yet, not a failure. Starting
  // the client again makes the next call scan the server anew.
  for (int i = 0; i < 100 && !report; ++i) {
    ASSERT_EQ(init_client(spool.c_str(), client, sizeof client, "555 0199", "Reception"), 0);
    ASSERT_EQ(report_receives(2, &count, &report), 0);
    if (!report) std::this_thread::sleep_for(100ms);
  }
  ASSERT_NE(report, nullptr);
  // The receive record is 36 bytes long and names the converted file through the global atom at
  // offset 32.
  const std::string mg3 = atom_name(get_u16le(std::span(static_cast<const u8*>(report), 36), 32));
  EXPECT_EQ(mg3, spool + "/xrcv0001.mg3");
  const auto bytes = read_file(mg3);
  const std::string start(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 200));
  EXPECT_NE(start.find("Received Fax from "), std::string::npos);  // the header helper's part
  EXPECT_NE(start.find("Brivon @ faxsrv"), std::string::npos);
  ImgFile* img = IMGOPENFILE(mg3.c_str(), IMG_MG3, 0);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(IMGGETPAGECOUNT(img), 1);
  IMGCLOSEFILE(img);

  // Delivered once: flagged on the server, a fresh scan has nothing.
  ASSERT_EQ(init_client(spool.c_str(), client, sizeof client, "555 0199", "Reception"), 0);
  ASSERT_EQ(report_receives(2, &count, &report), 0);
  EXPECT_EQ(report, nullptr);

  // LANBRIDGE16's own export, as the mail queue command asks it.
  auto get_fax_server = aw_.get<uint16_t(char*, uint32_t)>("GETFAXSERVER");
  ASSERT_NE(get_fax_server, nullptr);
  char server[24] = {};
  // This export answers 1 for success and 0 for refusal, the reverse of the NET calls, where 0 is
  // success.
  EXPECT_EQ(get_fax_server(server, sizeof server), 1);
  EXPECT_STREQ(server, "faxsrv");
  // "faxsrv" takes seven bytes with its terminator, so a buffer of six is one too small.
  EXPECT_EQ(get_fax_server(server, 6), 0);  // refused rather than cut
  EXPECT_EQ(aw_.get<uint16_t(uint32_t)>("NETDEINITLOGICALMODEM")(modem), 0);
  EXPECT_FALSE(std::filesystem::exists(spool + "/brivonaw.qfd"));
  EXPECT_EQ(aw_.get<NoArgs>("NETDEINITCLIENT")(), 0);
}

// No client or modem is started here: these entry points give their answers without either.
TEST_F(AtWorkDriver, FixedAnswers) {
  char lpt[16] = {};
  EXPECT_EQ(aw_.get<uint16_t(char*)>("NETGETLPT")(lpt), 0);
  EXPECT_STREQ(lpt, "Brivon");
  for (const char* name : {"NETCHECKSERVER", "NETSETCUSTOMMSGOPTIONS", "NETRELEASELPT", "NETREMOVEMODEM"})
    EXPECT_EQ(aw_.get<NoArgs>(name)(), 0) << name;
  for (const char* name : {"NETDISPLAYCUSTOMSTATUS", "NETENABLEREALTIMESTATUS", "NETADDSTORE", "NETREMOVESTORE",
                           "NETGETSTORELIST"})
    EXPECT_EQ(aw_.get<NoArgs>(name)(), 2) << name;
}

TEST_F(AtWorkDriver, AddModemNamesTheChosenServer) {
  auto add = aw_.get<uint16_t(void*, char*, uint32_t)>("NETADDMODEM");
  ASSERT_NE(add, nullptr);
  for (const char* typed : {"faxsrv", ""}) {
    // The call below blocks in a modal dialog, so the answer has to be queued first; the timer
    // fires inside the dialog's own event loop.
    QTimer::singleShot(50, [typed] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (!dialog) return;
      if (auto* computer = dialog->findChild<QLineEdit*>("computer")) computer->setText(typed);
      if (auto* ok = dialog->findChild<QPushButton*>("ok")) ok->click();
    });
    char name[80] = {};
    const uint16_t r = add(nullptr, name, sizeof name);
    if (*typed) {
      EXPECT_EQ(r, 0);
      EXPECT_STREQ(name, "Brivon Fax Messaging Gateway on \\\\faxsrv");
    } else {
      EXPECT_EQ(r, 3);  // nothing chosen
    }
  }
  QTimer::singleShot(50, [] {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
      dialog->findChild<QLineEdit*>("computer")->setText("faxsrv");
      dialog->findChild<QPushButton*>("ok")->click();
    }
  });
  char small[20] = {};
  // The full name is 40 characters and needs 41 bytes. The 80 bytes above hold it, these 20 do
  // not, and the code is the same 3 as for an empty choice.
  EXPECT_EQ(add(nullptr, small, sizeof small), 3);  // does not fit the caller's buffer
}

TEST_F(AtWorkDriver, ConfigureModemWritesTheIntervalOnOkOnly) {
  auto configure = aw_.get<uint16_t(void*, const char*)>("NETCONFIGUREMODEM");
  ASSERT_NE(configure, nullptr);
  const std::string ini = dir_ / "config/brivon/brivon.ini";
  // Cancel has to come first: after an OK the file would hold 7, and both the shown 5 and the
  // missing entry would no longer be true.
  for (bool ok : {false, true}) {
    QString title;
    int shown = 0;
    // Capturing by reference works because the dialog runs, and the timer fires, while configure()
    // is still on the stack.
    QTimer::singleShot(50, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      title = dialog->windowTitle();
      auto* field = dialog->findChild<controls::FxUpDown*>("interval");
      if (field) {
        shown = field->value();
        // Two steps up from the 5 shown make the 7 looked for in the file.
        field->stepUp();
        field->stepUp();
      }
      ok ? dialog->accept() : dialog->reject();
    });
    EXPECT_EQ(configure(nullptr, "Brivon Fax Messaging Gateway on \\\\faxsrv"), 0);
    EXPECT_EQ(title, "Brivon Fax Messaging Gateway on \\\\faxsrv");
    EXPECT_EQ(shown, 5);  // nothing stored yet
    std::ifstream in(ini);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // After a cancel the file may not exist at all; the text is then empty and the search fails,
    // which is what ok == false expects.
    EXPECT_EQ(text.find("Synchronize Interval=7") != std::string::npos, ok) << text;
  }
}

}  // namespace
}  // namespace brivon::atwork
