// brivon against the emulator behind the stand-in SMB server: the pipes travel over SMB (signed,
// SMB2), the emulator pairs them by the SMB session.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include "brivon/base/text.h"
#include "brivon/emulator/testing/smb_standin.h"
#include "brivon/link/link.h"
#include "brivon/platform/smb_transport.h"
#include "brivon/records/link.h"
#include "demo_server.h"

namespace brivon::cli {
namespace {

using emulator::testing::SmbStandIn;
using emulator::testing::StandInOptions;
using testing::DemoServer;
using testing::kOwnNumber;
using testing::kTyped;
using testing::Outcome;

// Separate from the fax password, so that a test can tell which of the two logons failed.
constexpr const char* kSmbPassword = "Sm8-secret";

// One emulator serves the whole suite, with two SMB servers in front of it: one complete, one
// lacking a pipe. A null standin_ after the suite's setup means the SMB server could not be had,
// and SetUp then skips each test before it uses the pointers.
class OverSmb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!SmbStandIn::available()) return;
    demo_ = new DemoServer(true);
    auto started = demo_->start();
    ASSERT_TRUE(started) << started.error().text();
    // The emulator has to be running by now, because start() asks it for the forwarder's port and
    // token file.
    standin_ = new SmbStandIn;
    ASSERT_TRUE(start(*standin_, {}));
    // The same server with no faxbios pipe.
    half_ = new SmbStandIn;
    ASSERT_TRUE(start(*half_, {"faxbios.pip"}));
  }
  static void TearDownTestSuite() {
    // The SMB servers go before the emulator they connect to. After a skipped suite these pointers
    // are null and the deletes do nothing.
    delete half_;
    delete standin_;
    delete demo_;
    half_ = standin_ = nullptr;
    demo_ = nullptr;
  }
  void SetUp() override {
    if (standin_ == nullptr) GTEST_SKIP() << "impacket is not installed (scripts/install-deps.sh installs it)";
  }

  // Returns an AssertionResult rather than a bool, so that the ASSERT_TRUE around it prints the
  // reason for a failed start.
  static ::testing::AssertionResult start(SmbStandIn& s, std::vector<std::string> without) {
    StandInOptions o;
    o.emulator_port = demo_->server().forwarder_port();
    o.token_file = demo_->server().forwarder_token_file();
    o.password = kSmbPassword;
    o.deny_user = "bob";
    o.without_pipes = std::move(without);
    o.log_file = demo_->folder() + "/standin-" + std::to_string(without.size()) + ".log";
    auto ok = s.start(o);
    if (!ok) return ::testing::AssertionFailure() << ok.error().text();
    return ::testing::AssertionSuccess();
  }

  // One run over SMB as user, the fax password and then the SMB password on standard input.
  static Outcome run(const std::string& user, std::vector<std::string> argv, const std::string& url = "",
                     const std::string& smb_user = "alice", const std::string& smb_password = kSmbPassword) {
    argv.insert(argv.end(), {"--server", url.empty() ? standin_->url() : url, "--smb-user", smb_user});
    return demo_->run(user, std::move(argv), kTyped + smb_password + "\n");
  }

  static inline DemoServer* demo_ = nullptr;
  static inline SmbStandIn* standin_ = nullptr;
  static inline SmbStandIn* half_ = nullptr;
};

TEST_F(OverSmb, WhoamiStatusSendAndWaitWorkEndToEnd) {
  Outcome o = run("jsmith", {"whoami"});
  ASSERT_EQ(o.exit, 0) << o.err << standin_->log_text();
  EXPECT_NE(o.out.find("user name: jsmith"), std::string::npos) << o.out;

  o = run("jsmith", {"status"});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("Job  Dest"), std::string::npos) << o.out;

  o = run("jsmith", {"send", "-d", kOwnNumber, std::string(BRIVON_CLI_SAMPLES) + "/letter.txt"});
  ASSERT_EQ(o.exit, 0) << o.err;
  // send prints the job number first; stoi reads the leading digits and ignores what follows. It
  // throws when there is no number, so the exit is asserted before this.
  const std::string job = std::to_string(std::stoi(o.out));
  o = run("jsmith", {"wait", job});
  EXPECT_EQ(o.exit, 0) << o.err;
  // The fax goes to the server's own number, and the whole output is compared, so wait may print
  // only this one line for the job.
  EXPECT_EQ(o.out, "job " + job + " destination 0 (5550100): Done (Completed successfully)\n");
}

TEST_F(OverSmb, RefusalsSayWhyWithTheirExitCodes) {
  struct Row {
    const char* name;
    std::string url;
    std::string smb_user;
    std::string smb_password;
    int exit;
    std::string err_has;
  };
  // A refused SMB logon gives 77, with the same text for a wrong password and an unknown user.
  // Exit 69 covers a server or pipe that cannot be used: bob's logon is accepted but the pipe
  // stays closed to him, so he gets 69 and not 77. Port 99999 is above the highest TCP port,
  // 65535, and is refused as a bad argument with 2.
  const Row rows[] = {
      {"wrong_smb_password", "", "alice", "not-it", 77, "the SMB server refused the logon"},
      {"unknown_smb_user", "", "carol", kSmbPassword, 77, "the SMB server refused the logon"},
      {"server_down", "smb://127.0.0.1:" + std::to_string(emulator::testing::free_loopback_port()), "alice", kSmbPassword, 69,
       "the SMB server cannot be reached"},
      {"pipe_not_there", half_->url(), "alice", kSmbPassword, 69, "the server has no pipe \\\\127.0.0.1\\pipe\\faxbios.pip"},
      {"pipe_closed_to_the_account", "", "bob", std::string(kSmbPassword) + "-denied", 69,
       "this account may not open the server's pipe \\\\127.0.0.1\\pipe\\brivon"},
      {"bad_address", "smb://127.0.0.1:99999", "alice", kSmbPassword, 2, "the port is a number"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome o = run("jsmith", {"whoami"}, row.url, row.smb_user, row.smb_password);
    EXPECT_EQ(o.exit, row.exit) << o.err << (o.exit != row.exit ? standin_->log_text() : "");
    EXPECT_NE(o.err.find(row.err_has), std::string::npos) << o.err;
    // Error texts must not repeat the SMB password, whichever step failed. For bob this also
    // catches his longer password, which contains it.
    EXPECT_EQ(o.err.find(kSmbPassword), std::string::npos);
    EXPECT_EQ(o.out, "");
  }
}

// A second SMB session cannot act for the account logged on through the first one, even naming
// its user id in every record: the pipes pair by session.
TEST_F(OverSmb, ASecondSessionCannotActForTheFirstOnesAccount) {
  // Builds a transport that logs on with the given account instead of Kerberos. The callback holds
  // its own copy of the password because it can be called after this function has returned.
  auto transport_for = [](const char* user, std::string password) {
    platform::SmbTransportOptions o;
    o.use_kerberos = false;
    o.credentials = [user, password] {
      platform::SmbCredentials c;
      c.user = user;
      c.password = password;
      return std::optional<platform::SmbCredentials>(std::move(c));
    };
    return platform::make_smb_transport({"127.0.0.1", standin_->port()}, std::move(o));
  };
  auto first_transport = transport_for("alice", kSmbPassword);
  // The link works through a reference to the transport, which is declared first and therefore
  // destroyed last.
  link::Link first(*first_transport);
  ASSERT_TRUE(first.set_server_name("127.0.0.1"));
  ASSERT_TRUE(first.connect());
  // The same buffer carries the request and the reply: user and password are written at their
  // places in the zeroed record, and after a result of 0 the user id is read back from it.
  std::array<u8, link::sys_size(link::SYS_LOGON)> logon{};
  put_text(logon, link::LogonRec::user.at, link::LogonRec::user.width, "jsmith");
  put_text(logon, link::LogonRec::password.at, link::LogonRec::password.width, testing::kPassword);
  ASSERT_EQ(first.sys_request(logon, link::SYS_LOGON), 0u);
  const u32 jsmith = link::get(logon, link::LogonRec::user_id);
  first.set_user_id(jsmith);

  // Another transport is another SMB session (of the same SMB account, even).
  auto second_transport = transport_for("alice", kSmbPassword);
  link::Link second(*second_transport);
  ASSERT_TRUE(second.set_server_name("127.0.0.1"));
  ASSERT_TRUE(second.connect());
  // The second link claims the id without having sent a logon of its own.
  second.set_user_id(jsmith);

  const std::string file = demo_->folder() + "/note.txt";
  std::ofstream(file) << "from the first session";
  std::string name;
  // The first session uploads the same file successfully, so the refusal that follows cannot come
  // from the file or from the way the links are set up.
  EXPECT_TRUE(first.put_server_file(file, name));
  name.clear();
  const link::LinkStatus refused = second.put_server_file(file, name);
  ASSERT_FALSE(refused);
  // ServerStatus means that the server answered and refused; a broken connection would not pass as
  // the expected result. The detail names the request that was turned down, the opening of the
  // file.
  EXPECT_EQ(refused.error().kind, link::LinkFailure::ServerStatus);
  EXPECT_EQ(refused.error().detail, "FB_FILE_OPEN");
}

// Samba's smbd in front of the emulator: it hands the two pipes to scripts/samba_np_forwarder.py,
// which pairs them by the SMB session smbd describes. Runs where smbd is installed and the tests
// run as root (smbd's accounts are system users).
class BehindSamba : public ::testing::Test {
 protected:
  // Follows the same pattern as the suite above: a return without smbd leaves samba_ null, which
  // SetUp turns into a skip, and the emulator starts first because Samba needs its forwarder port
  // and token file.
  static void SetUpTestSuite() {
    if (!emulator::testing::SambaInFront::available()) return;
    demo_ = new DemoServer(true);
    auto started = demo_->start();
    ASSERT_TRUE(started) << started.error().text();
    samba_ = new emulator::testing::SambaInFront;
    auto ok = samba_->start(demo_->folder() + "/samba", demo_->server().forwarder_port(),
                            demo_->server().forwarder_token_file(), kSmbPassword);
    ASSERT_TRUE(ok) << ok.error().text();
  }
  static void TearDownTestSuite() {
    // Samba is removed first, while the emulator it forwards to still exists.
    delete samba_;
    delete demo_;
    samba_ = nullptr;
    demo_ = nullptr;
  }
  void SetUp() override {
    if (samba_ == nullptr) GTEST_SKIP() << "needs Samba's smbd (package samba) and root";
  }
  // The two accounts are independent: the SMB logon is root, while the fax logon stays jsmith, the
  // name whoami has to show.
  static Outcome run(std::vector<std::string> argv, const std::string& smb_password = kSmbPassword) {
    argv.insert(argv.end(), {"--server", samba_->url(), "--smb-user", "root"});
    return demo_->run("jsmith", std::move(argv), kTyped + smb_password + "\n");
  }

  static inline DemoServer* demo_ = nullptr;
  static inline emulator::testing::SambaInFront* samba_ = nullptr;
};

TEST_F(BehindSamba, WhoamiAndStatusThroughSmbd) {
  Outcome o = run({"whoami"});
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("user name: jsmith"), std::string::npos) << o.out;
  o = run({"status"});
  EXPECT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.out.find("Job  Dest"), std::string::npos) << o.out;
  o = run({"whoami"}, "not-it");
  EXPECT_EQ(o.exit, 77) << o.err;
  EXPECT_NE(o.err.find("the SMB server refused the logon"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace brivon::cli
