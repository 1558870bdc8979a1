// The dialogs with the session core, against an emulated server on a private pipe root.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "brivon/emulator/server.h"
#include "brivon/link/testing/scripted_messages.h"
#include "brivon/logon/logon_dialogs.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/records/link.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"

namespace brivon::logon {
namespace {

using link::testing::ScriptedMessages;
using brivon::testing::child;
using brivon::testing::ModalScript;

void fill(QWidget& w, const char* field, const QString& text) {
  auto* edit = child<QLineEdit>(w, field);
  ASSERT_NE(edit, nullptr) << field;
  edit->clear();
  QTest::keyClicks(edit, text);
}

void press(QWidget& w, const char* button) { QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton); }

class SessionFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "admin-pw");
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    ASSERT_TRUE(server_->add_account({.user = "smith", .full_name = "Ann Smith", .password = "pw",
                                      .rights = link::kRightSchedule | link::kRightChangePassword}));
    ASSERT_TRUE(server_->add_account({.user = "lock", .full_name = "Locked Out", .password = "pw", .disabled = true}));

    transport_ = platform::make_socket_transport(dir_ / "pipes");
    link_ = std::make_unique<link::Link>(*transport_);
    ASSERT_TRUE(link_->set_server_name("faxsrv"));
    link::SessionEnvironment env;
    env.os_user_name = [] { return std::string("osuser"); };
    session_ = std::make_unique<link::Session>(*link_, settings_, ui_, nullptr, env);
  }
  void TearDown() override {
    session_.reset();
    link_.reset();
    if (server_) server_->stop();
  }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  std::unique_ptr<link::Link> link_;
  platform::MemorySettingsStore settings_;
  QtLogonUi ui_;
  std::unique_ptr<link::Session> session_;
  ScriptedMessages messages_;
};

TEST_F(SessionFlow, RefusedThenLoggedOnWithTheStoredName) {
  QString firstName, secondName;
  ModalScript script({[&](QWidget& w) {
                        firstName = child<QLineEdit>(w, "name")->text();
                        fill(w, "name", "SMITH");
                        fill(w, "password", "wrong");
                        press(w, "ok");
                      },
                      [&](QWidget& w) {
                        secondName = child<QLineEdit>(w, "name")->text();
                        fill(w, "password", "pw");
                        press(w, "ok");
                      }});
  ASSERT_TRUE(session_->logon_procedure());
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_EQ(firstName, "osuser");
  EXPECT_EQ(secondName, "SMITH");  // stored as "Login" although refused
  EXPECT_EQ(messages_.text_ids(), std::vector<int>{563});
  EXPECT_EQ(session_->user_name(), "smith");
}

TEST_F(SessionFlow, DisabledAccountThenCancel) {
  ModalScript script({[](QWidget& w) {
                        fill(w, "name", "lock");
                        fill(w, "password", "pw");
                        press(w, "ok");
                      },
                      [](QWidget& w) { press(w, "cancel"); }});
  EXPECT_FALSE(session_->logon_procedure());
  EXPECT_EQ(script.remaining(), 0u);
  EXPECT_EQ(messages_.text_ids(), std::vector<int>{658});
}

TEST_F(SessionFlow, ChangePasswordStaysOnWrongOldAndMismatch) {
  ASSERT_TRUE(link_->connect());
  ASSERT_EQ(session_->logon("smith", "pw"), link::LogonOutcome::LoggedOn);
  bool stayed = false;
  ModalScript script({[&](QWidget& w) {
    EXPECT_EQ(w.windowTitle(), "Change Password");
    for (const char* f : {"oldPassword", "newPassword", "retypePassword"})
      EXPECT_EQ(child<QLineEdit>(w, f)->echoMode(), QLineEdit::Password) << f;
    fill(w, "oldPassword", "nope");
    fill(w, "newPassword", "fresh");
    fill(w, "retypePassword", "fresh");
    press(w, "ok");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages_.text_ids(), std::vector<int>{583});

    fill(w, "oldPassword", "pw");
    fill(w, "retypePassword", "frosh");
    press(w, "ok");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(messages_.text_ids(), (std::vector<int>{583, 565}));
    stayed = true;

    fill(w, "retypePassword", "FRESH");  // compared ignoring case
    press(w, "ok");
  }});
  EXPECT_EQ(runChangePassword(nullptr, *session_), link::PasswordChangeOutcome::Changed);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(session_->logon("smith", "pw"), link::LogonOutcome::Refused);
  EXPECT_EQ(session_->logon("smith", "fresh"), link::LogonOutcome::LoggedOn);
}

TEST_F(SessionFlow, ChangePasswordCancelWritesNothing) {
  ASSERT_TRUE(link_->connect());
  ASSERT_EQ(session_->logon("smith", "pw"), link::LogonOutcome::LoggedOn);
  ModalScript script({[](QWidget& w) {
    fill(w, "oldPassword", "pw");
    fill(w, "newPassword", "other");
    fill(w, "retypePassword", "other");
    press(w, "cancel");
  }});
  EXPECT_EQ(runChangePassword(nullptr, *session_), std::nullopt);
  EXPECT_EQ(session_->logon("smith", "pw"), link::LogonOutcome::LoggedOn);
}

}  // namespace
}  // namespace brivon::logon
