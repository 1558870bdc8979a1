// prnwatch32's start-up as a function the program's main calls.
#pragma once

namespace brivon::faxmonitor::ui {

int runFaxMonitor(int argc, char** argv);

}  // namespace brivon::faxmonitor::ui
