/*
 * Runs the fax monitor as the 16-bit build.
 */
#include "app.h"

int main(int argc, char** argv) {
  return brivon::faxmonitor::ui::runFaxMonitor(argc, argv, brivon::faxmonitor::ui::Build::Bits16);
}
