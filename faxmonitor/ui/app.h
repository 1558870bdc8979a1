// prnwatch32's start-up as a function the program's main calls.
#pragma once

namespace brivon::faxmonitor::ui {

// The 16-bit build (prnwatch16) keeps its settings in brivon.ini, reaches the server through the
// transport plug-in brivon.ini names, and takes captured jobs from PORTCAP16 in this process.
enum class Build { Bits32, Bits16 };
int runFaxMonitor(int argc, char** argv, Build build = Build::Bits32);

}  // namespace brivon::faxmonitor::ui
