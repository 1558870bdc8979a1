// brivon-spx-bridge: the emulated IPX network with the server's side of the pipe bridge, for
// trying the 16-bit builds by hand against a running emulator. Prints the hub's port for
// BRIVON_IPX_HUB and serves until interrupted.
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "brivon/base/command_line.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/spx/hub.h"
#include "brivon/spx/pipe_bridge_peer.h"

namespace {

constexpr const char* kUsage =
    "Usage: brivon-spx-bridge [--server NAME] [--drop PERCENT] [--reorder PERCENT]\n"
    "Serves the pipes of the fax server NAME (default \".\", under the pipe root) over an emulated\n"
    "SPX network on the loopback address and prints BRIVON_IPX_HUB=PORT for the 16-bit builds.\n"
    "--drop and --reorder lose and reorder that share of the packets (0 to 100).\n";

volatile sig_atomic_t g_stop = 0;

bool percent(const std::string& text, unsigned& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out <= 100;
}

}  // namespace

int main(int argc, char** argv) {
  const brivon::CommandLineOption table[] = {
      {"server", 's', true}, {"drop", 0, true}, {"reorder", 0, true}, {"help", 'h', false}};
  const std::vector<std::string> args(argv + 1, argv + argc);
  auto line = brivon::parse_command_line(table, args);
  if (!line || !line->operands.empty()) {
    std::cerr << "brivon-spx-bridge: " << (line ? "no operands are taken" : line.error().text()) << '\n' << kUsage;
    return 2;
  }
  std::string server = ".";
  brivon::spx::NetworkFaults faults;
  for (const auto& o : line->options) {
    if (o.option == 3) {
      std::cout << kUsage;
      return 0;
    }
    if (o.option == 0) server = o.value;
    const bool ok = o.option == 0 || percent(o.value, o.option == 1 ? faults.drop_percent : faults.reorder_percent);
    if (!ok) {
      std::cerr << "brivon-spx-bridge: " << o.typed << ": takes a percentage, 0 to 100\n";
      return 2;
    }
  }
  if (!brivon::platform::check_server_name(server)) {
    std::cerr << "brivon-spx-bridge: " << server << ": not a valid server name\n";
    return 2;
  }
  const std::string advertised = server == "." ? brivon::platform::local_host_name() : server;

  auto hub = brivon::spx::IpxHub::start(faults);
  if (!hub) {
    std::cerr << "brivon-spx-bridge: " << hub.error().text() << '\n';
    return 1;
  }
  auto pipes = brivon::platform::make_socket_transport();
  auto peer = brivon::spx::SpxBridgePeer::start(
      {.hub_port = (*hub)->port(), .server_name = advertised, .pipes = pipes.get()});
  if (!peer) {
    std::cerr << "brivon-spx-bridge: " << peer.error().text() << '\n';
    return 1;
  }
  std::cout << "BRIVON_IPX_HUB=" << (*hub)->port() << std::endl;
  signal(SIGINT, [](int) { g_stop = 1; });
  signal(SIGTERM, [](int) { g_stop = 1; });
  while (!g_stop) pause();
  return 0;
}
