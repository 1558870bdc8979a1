// brivon16's main window against the in-process emulator through PIPEBRIDGE over the emulated SPX
// network, which drops and reorders packets: what the 16-bit start-up reads from brivon.ini is
// what the window's link uses.
#include <QApplication>

#include <gtest/gtest.h>

#include <fstream>

#include "brivon/client/texts.h"
#include "brivon/emulator/server.h"
#include "brivon/pipebridge/pipe_bridge.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/plugin_transport.h"
#include "brivon/spx/hub.h"
#include "brivon/spx/pipe_bridge_peer.h"
#include "brivon/testing/temp_dir.h"
#include "main_window.h"

namespace brivon::client::ui {
namespace {

// Shared by the emulator's options and the logon callback; the two must agree or start() cannot
// log on as admin.
constexpr const char* kPassword = "demopw";

// Data goes from the window through the loaded plug-in to the hub, on to the bridge peer, and from
// there over the socket pipes to the emulator.
TEST(Shell16, LogsOnAndListsBothFoldersThroughPipeBridge) {
  testing::TempDir dir;
  auto o = emulator::quiet_options(dir.path() + "/pipes", dir.path() + "/data", {"demo"}, kPassword);
  o.manual_clock = 1709629200;  // 2024-03-05 09:00:00
  emulator::EmulatorServer server(o, emulator::PasswordHashing::FastForTests);
  ASSERT_TRUE(server.start());
  // Fills the folders; without it the row checks at the end would have nothing to find.
  ASSERT_TRUE(server.seed_demo());

  // The fixed seed keeps the choice of lost and reordered packets repeatable.
  auto hub = spx::IpxHub::start({.drop_percent = 10, .reorder_percent = 30, .seed = 5});
  ASSERT_TRUE(hub);
  auto pipes = platform::make_socket_transport(o.pipe_root);
  // The peer is given a bare pointer, so pipes is declared first and outlives it.
  auto peer = spx::SpxBridgePeer::start({.hub_port = (*hub)->port(), .server_name = "DEMO", .pipes = pipes.get()});
  ASSERT_TRUE(peer);
  const std::string port = std::to_string((*hub)->port());
  // Set before surroundings_16bit loads the plug-in. The port is known only once the hub is
  // running.
  const testing::ScopedEnv driver(pipebridge::kHubEnvironment, port.c_str());
  const testing::ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  const std::string ini =
      dir.write("brivon.ini", "[Brivon Settings]\r\nPreferred Server=demo\r\n[Network]\r\nTransport=PIPEBRIDGE\r\n");

  platform::Surroundings16 s = platform::surroundings_16bit(ini);
  ASSERT_TRUE(s.plugin) << "PIPEBRIDGE was not loaded";
  {
    // The window borrows its settings and transport from s, and is gone at the end of this block
    // before the counts are read.
    ShellServices services;
    services.settings = s.settings.get();
    services.transport = s.plugin.get();
    services.titleText = kStrTitle16;
    // Offers no server, so the name has to come from the ini text.
    services.chooser = [](std::string_view) { return link::ServerChoice{}; };
    services.environment.computer_name = [] { return std::string("workstation"); };
    services.environment.os_user_name = [] { return std::string("admin"); };
    services.logonDialog = [](QWidget*, std::string_view) -> std::optional<link::LogonEntry> {
      return link::LogonEntry{"admin", kPassword};
    };
    services.openUrl = [](const QUrl&) { return true; };
    MainWindow w(std::move(services));
    ASSERT_TRUE(w.start());
    QApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Brivon for Windows"));
    EXPECT_GT(w.folders().rows(Folder::Send).size(), 0u);
    EXPECT_GT(w.folders().rows(Folder::Receive).size(), 0u);
  }
  // Counted at the peer, which shows that the window's pipes went through the bridge and not
  // straight to the sockets.
  EXPECT_EQ((*peer)->counts().pipes_opened, 2u);
  // Shows that the network really did disturb the traffic; either kind is enough.
  EXPECT_GT((*hub)->counts().dropped + (*hub)->counts().reordered, 0u);
}

}  // namespace
}  // namespace brivon::client::ui
