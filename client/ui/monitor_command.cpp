#include "monitor_command.h"

#include "brivon/client/device_activity.h"
#include "main_window.h"

namespace brivon::client::ui {

void runMonitorActivity(MainWindow& window) {
  bool showActive = window.settings().show_active;
  admin::MonitorHost host;
  host.link = &window.serverLink();
  host.rights = window.session().rights();
  host.showActive = &showActive;
  host.confirmCancel = (window.settings().confirmation & kConfirmCancel) != 0;
  admin::runDeviceActivity(&window, host);
  // The box changes the setting; saving it is the settings' own business.
  window.setShowActive(showActive);
}

}  // namespace brivon::client::ui
