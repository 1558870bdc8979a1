// The Manager menu's administration commands in the running client: each opens its window over
// the main window's link for an administrator, against an in-process emulator.
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "brivon/client/commands.h"
#include "brivon/emulator/server.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/modal.h"
#include "brivon/testing/temp_dir.h"
#include "main_window.h"

namespace brivon::client::ui {
namespace {

using brivon::testing::child;
using brivon::testing::ModalScript;

class AdminCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {"faxsrv"}, "adminpw");
    server_ = std::make_unique<emulator::EmulatorServer>(std::move(o), emulator::PasswordHashing::FastForTests);
    auto started = server_->start();
    ASSERT_TRUE(started) << started.error().text();
    transport_ = platform::make_socket_transport(dir_ / "pipes");
    ASSERT_TRUE(store_.create_key(platform::kClientSettingsKey));
    ASSERT_TRUE(store_.set(platform::kClientSettingsKey, "Preferred Server", std::string("faxsrv")));
  }
  void TearDown() override {
    window_.reset();
    if (server_) server_->stop();
  }

  MainWindow& administrator() {
    ShellServices s;
    s.settings = &store_;
    s.transport = transport_.get();
    s.environment.computer_name = [] { return std::string("workstation"); };
    s.environment.os_user_name = [] { return std::string("osuser"); };
    s.logonDialog = [](QWidget*, std::string_view) { return std::optional<link::LogonEntry>({"admin", "adminpw"}); };
    s.openUrl = [](const QUrl&) { return true; };
    window_ = std::make_unique<MainWindow>(std::move(s));
    EXPECT_TRUE(window_->start());
    return *window_;
  }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  platform::MemorySettingsStore store_;
  link::testing::ScriptedMessages messages_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(AdminCommands, EachManagerCommandOpensItsWindow) {
  MainWindow& w = administrator();
  struct Row {
    int command;
    const char* window;
    const char* closer;
  };
  for (const Row& r : {Row{kCmdUserProfiles, "userAccounts", "close"}, Row{kCmdDeviceSetup, "deviceSetup", "close"},
                       Row{kCmdGatewaySetup, "gatewaySetup", "close"},
                       Row{kCmdSystemConfiguration, "systemConfiguration", "cancel"}}) {
    QString opened;
    ModalScript steps({[&](QWidget& d) {
      opened = d.objectName();
      QTest::mouseClick(child<QPushButton>(d, r.closer), Qt::LeftButton);
    }});
    ASSERT_TRUE(w.action(r.command)->isEnabled()) << r.window;
    w.action(r.command)->trigger();
    EXPECT_EQ(steps.remaining(), 0u) << r.window;
    EXPECT_EQ(opened, QString::fromLatin1(r.window));
  }
  EXPECT_TRUE(messages_.calls().empty());
}

}  // namespace
}  // namespace brivon::client::ui
