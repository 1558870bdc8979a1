/*
 * Opens the administration window that belongs to a command id and gives it callbacks into the
 * main window for progress, waiting and logging off. Showing progress also begins a wait, which
 * ending it closes again, so the two calls must stay paired.
 */
#include "admin_commands.h"

#include "brivon/client/admin_windows.h"
#include "brivon/client/commands.h"
#include "main_window.h"
#include "status_fields.h"

namespace brivon::client::ui {

void runAdminCommand(MainWindow& window, int id) {
  // The callbacks copy this pointer; the queued logoff can run after this function has returned,
  // when a reference to the local would dangle.
  MainWindow* w = &window;
  admin::AdminHost host;
  host.link = &w->serverLink();
  host.showProgress = [w](const QString& text) {
    w->beginWait();
    w->messageField()->showProgress(text);
  };
  host.stepProgress = [w](int index, int count) { w->StepProgress(index, count); };
  host.endProgress = [w] {
    w->messageField()->endProgress();
    w->endWait();
  };
  // After a restart of the fax services the user is logged off, once the window has closed.
  host.logOff = [w] { QMetaObject::invokeMethod(w, [w] { w->runCommand(kCmdLogoff); }, Qt::QueuedConnection); };
  switch (id) {
    case kCmdUserProfiles: admin::runUserProfiles(w, host); break;
    case kCmdDeviceSetup: admin::runDeviceSetup(w, host); break;
    case kCmdGatewaySetup: admin::runGatewaySetup(w, host); break;
    case kCmdSystemConfiguration: admin::runSystemConfiguration(w, host); break;
    default: break;
  }
}

}  // namespace brivon::client::ui
