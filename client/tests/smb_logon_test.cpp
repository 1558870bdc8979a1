// brivon32 logging on to a server of the "Servers" table through the stand-in SMB server in front
// of the emulator, its SMB logon asked by a scripted dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "brivon/emulator/server.h"
#include "brivon/emulator/testing/smb_standin.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/platform/smb_address.h"
#include "brivon/testing/temp_dir.h"
#include "main_window.h"
#include "smb_logon_prompt.h"

namespace brivon::client {
namespace {

using emulator::testing::SmbStandIn;
using platform::SmbCredentials;

// The emulator accounts and the SMB server get different passwords, so a logon that mixed up the
// two steps would fail.
constexpr const char* kPassword = "demopw";
constexpr const char* kSmbPassword = "Sm8-secret";

class SmbLogon : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!SmbStandIn::available()) GTEST_SKIP() << "impacket is not installed (scripts/install-deps.sh installs it)";
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"demo"}, kPassword);
    o.forwarder_port = 0;
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->seed_demo());
    emulator::testing::StandInOptions s;
    s.emulator_port = server_->forwarder_port();
    s.token_file = server_->forwarder_token_file();
    s.password = kSmbPassword;
    s.log_file = dir_ / "standin.log";
    auto started = standin_.start(s);
    ASSERT_TRUE(started) << started.error().text();
    ASSERT_TRUE(store_.create_key(platform::kClientSettingsKey));
    ASSERT_TRUE(store_.create_key(platform::kServersKey));
    // Two names for the same remote server: two SMB transports, one question.
    for (const char* name : {"remote", "again"}) ASSERT_TRUE(store_.set(platform::kServersKey, name, standin_.url()));
    platform::SmbTransportOptions smb;
    // With Kerberos off, a ticket held by whoever runs the tests cannot stand in for the scripted
    // answer, which would upset the asked_ counts.
    smb.use_kerberos = false;
    smb.credentials = prompt_.source();
    transport_ =
        platform::make_server_table_transport(store_, platform::make_socket_transport(o.pipe_root), std::move(smb));
  }

  // brivon32 started on server as admin; whether it logged on.
  bool logOn(const char* server) {
    // Stored before the window is built, so that each call can pick another server through the
    // same store.
    EXPECT_TRUE(store_.set(platform::kClientSettingsKey, "Preferred Server", std::string(server)));
    ui::ShellServices s;
    s.settings = &store_;
    s.transport = transport_.get();
    s.chooser = [](std::string_view) { return link::ServerChoice{}; };
    s.environment.computer_name = [] { return std::string("workstation"); };
    s.environment.os_user_name = [] { return std::string("admin"); };
    // This is the logon to the fax server itself, separate from the SMB logon that prompt_
    // answers.
    s.logonDialog = [](QWidget*, std::string_view) -> std::optional<link::LogonEntry> {
      return link::LogonEntry{"admin", kPassword};
    };
    s.openUrl = [](const QUrl&) { return true; };
    // Earlier windows stay open in windows_, so a second logOn runs beside the first instead of
    // replacing it.
    windows_.push_back(std::make_unique<ui::MainWindow>(std::move(s)));
    const bool on = windows_.back()->start();
    QApplication::processEvents();
    return on;
  }

  // Members are destroyed in reverse order, and the declarations rely on it: the windows go first
  // because they hold raw pointers to store_ and transport_, then the transport, then the prompt
  // whose source it was given.
  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  SmbStandIn standin_;
  platform::MemorySettingsStore store_;
  link::testing::ScriptedMessages messages_;
  int asked_ = 0;
  // Left empty, this plays a cancelled dialog; a test that wants an answer fills it before calling
  // logOn.
  std::optional<SmbCredentials> typed_;
  ui::SmbLogonPrompt prompt_{[this] {
    ++asked_;
    return typed_;
  }};
  std::unique_ptr<platform::Transport> transport_;
  std::vector<std::unique_ptr<ui::MainWindow>> windows_;
};

TEST_F(SmbLogon, TheCredentialsAreAskedOnceForTheRun) {
  typed_ = platform::split_smb_user("alice");
  typed_->password = kSmbPassword;
  ASSERT_TRUE(logOn("remote")) << standin_.log_text();
  // The session belongs to "admin" although the SMB user was "alice": the two identities do not
  // mix.
  EXPECT_EQ(windows_.back()->session().user_name(), "admin");
  ASSERT_TRUE(logOn("again")) << standin_.log_text();
  EXPECT_EQ(asked_, 1);
}

TEST_F(SmbLogon, AWrongPasswordIsRefusedWithoutAskingAgain) {
  typed_ = platform::split_smb_user("alice");
  typed_->password = "wrong";
  EXPECT_FALSE(logOn("remote"));
  // The second name leads to the same server, so the refused answer still counts and asked_ stays
  // at 1.
  EXPECT_FALSE(logOn("again"));
  EXPECT_EQ(asked_, 1);
  EXPECT_FALSE(messages_.calls().empty());
}

TEST_F(SmbLogon, ACancelledDialogLeavesOnlyAKerberosTicket) {
  // typed_ is still empty here, so the prompt yields no credentials, and Kerberos is switched off
  // in SetUp.
  EXPECT_FALSE(logOn("remote"));
  EXPECT_EQ(asked_, 1);
}

// The dialog: OK only with a user name; "DOMAIN\USER" splits unless the domain field is filled.
TEST(SmbCredentialsDialog, TakesUserDomainAndPassword) {
  struct Case {
    const char* user;
    const char* domain;
    const char* wantUser;
    const char* wantDomain;
  };
  // "CORP\alice" with an empty domain field gives alice and CORP. With LAB in the field the prefix
  // is still cut from the user name, but LAB wins over CORP. Blanks around the name are trimmed.
  for (const Case& c : {Case{"alice", "", "alice", ""}, Case{"CORP\\alice", "", "alice", "CORP"},
                        Case{" alice ", "LAB", "alice", "LAB"}, Case{"CORP\\alice", "LAB", "alice", "LAB"}}) {
    ui::SmbCredentialsDialog d;
    d.findChild<QLineEdit*>(QStringLiteral("smbUser"))->setText(QString::fromLatin1(c.user));
    d.findChild<QLineEdit*>(QStringLiteral("smbDomain"))->setText(QString::fromLatin1(c.domain));
    // The backslash and the blank must come back unchanged: the password is neither split nor
    // trimmed.
    d.findChild<QLineEdit*>(QStringLiteral("smbPassword"))->setText(QStringLiteral("p\\w d"));
    const SmbCredentials got = d.credentials();
    EXPECT_EQ(got.user, c.wantUser) << c.user;
    EXPECT_EQ(got.domain, c.wantDomain) << c.user;
    EXPECT_EQ(got.password, "p\\w d");
  }
  ui::SmbCredentialsDialog empty;
  auto* user = empty.findChild<QLineEdit*>(QStringLiteral("smbUser"));
  auto* password = empty.findChild<QLineEdit*>(QStringLiteral("smbPassword"));
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  QPushButton* ok = nullptr;
  // Matching part of the label without regard to case also finds a button whose text carries a
  // mnemonic, such as "&OK".
  for (QPushButton* b : empty.findChildren<QPushButton*>())
    if (b->text().contains(QStringLiteral("OK"), Qt::CaseInsensitive)) ok = b;
  ASSERT_NE(ok, nullptr);
  EXPECT_FALSE(ok->isEnabled());
  user->setText(QStringLiteral("alice"));
  EXPECT_TRUE(ok->isEnabled());
  // A name of blanks alone counts as none, so the button must be disabled again.
  user->setText(QStringLiteral("  "));
  EXPECT_FALSE(ok->isEnabled());
}

}  // namespace
}  // namespace brivon::client
