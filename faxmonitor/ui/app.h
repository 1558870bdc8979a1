// prnwatch32's start-up as a function the program's main calls.
#pragma once

#include <memory>

#include "brivon/faxmonitor/capture_source.h"
#include "brivon/platform/channel.h"
#include "brivon/platform/settings.h"

namespace brivon::faxmonitor::ui {

// The 16-bit build (prnwatch16) keeps its settings in brivon.ini, reaches the server through the
// transport plug-in brivon.ini names, and takes captured jobs from PORTCAP16 in this process.
enum class Build { Bits32, Bits16 };
int runFaxMonitor(int argc, char** argv, Build build = Build::Bits32);

// What a build starts with: its settings, its transport to the server and its capture source.
struct MonitorSurroundings {
  std::unique_ptr<platform::SettingsStore> store;
  std::unique_ptr<platform::Transport> transport;
  std::unique_ptr<CaptureSource> capture;
};
MonitorSurroundings monitorSurroundings(Build build);

}  // namespace brivon::faxmonitor::ui
