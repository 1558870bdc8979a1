// What the shell tests against a real server start from: a fresh emulator with the demonstration
// content on a private pipe root and a clock that moves only when a test moves it, and brivon32
// logged on to it offscreen. Message boxes go to the scripted recorder.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QUrl>

#include <gtest/gtest.h>

#include "brivon/emulator/server.h"
#include "brivon/messages/testing/scripted_messages.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "brivon/testing/temp_dir.h"
#include "main_window.h"

namespace brivon::client::testing {

class DemoShell : public ::testing::Test {
 protected:
  static constexpr const char* kServer = "demo";
  static constexpr const char* kPassword = "demopw";  // the administrator's, and so every demo account's
  static constexpr unsigned kStartClock = 1709629200;  // 2024-03-05 09:00:00, a Tuesday morning

  void SetUp() override {
    auto o = emulator::quiet_options(dir_ / "pipes", dir_ / "data", {kServer}, kPassword);
    o.manual_clock = kStartClock;
    server_ = std::make_unique<emulator::EmulatorServer>(o, emulator::PasswordHashing::FastForTests);
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(server_->seed_demo());
    transport_ = platform::make_socket_transport(o.pipe_root);
    ASSERT_TRUE(store_.create_key(platform::kClientSettingsKey));
    ASSERT_TRUE(store_.set(platform::kClientSettingsKey, "Preferred Server", std::string(kServer)));
  }

  // brivon32 logged on as user, shown at 900 x 640.
  std::unique_ptr<ui::MainWindow> start(std::string user = "admin") {
    ui::ShellServices s;
    s.settings = &store_;
    s.transport = transport_.get();
    s.chooser = [](std::string_view) { return link::ServerChoice{}; };
    s.environment.computer_name = [] { return std::string("workstation"); };
    s.environment.os_user_name = [user] { return user; };
    s.logonDialog = [user](QWidget*, std::string_view) -> std::optional<link::LogonEntry> {
      return link::LogonEntry{user, kPassword};
    };
    s.openUrl = [](const QUrl&) { return true; };
    auto w = std::make_unique<ui::MainWindow>(std::move(s));
    EXPECT_TRUE(w->start());
    w->resize(900, 640);
    w->show();
    QApplication::processEvents();
    return w;
  }

  brivon::testing::TempDir dir_;
  std::unique_ptr<emulator::EmulatorServer> server_;
  std::unique_ptr<platform::Transport> transport_;
  platform::MemorySettingsStore store_;
  link::testing::ScriptedMessages messages_;
};

}  // namespace brivon::client::testing
