#include "app.h"

#include <QApplication>

#include "brivon/client/texts.h"
#include "brivon/controls/gadget.h"
#include "brivon/link/string_table.h"
#include "brivon/logon/qt_message_service.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/settings.h"
#include "main_window.h"
#include "single_instance.h"

namespace brivon::client::ui {

int run(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("brivon32"));

  SingleInstance instance;
  if (!instance.claim()) return 0;

  link::set_string_table(&client_strings());
  platform::FileSettingsStore settings;
  std::unique_ptr<platform::Transport> transport =
      platform::make_socket_transport(platform::pipe_root(), platform::transport_options_from(settings));

  ShellServices services;
  services.settings = &settings;
  services.transport = transport.get();
  MainWindow window(std::move(services));
  logon::QtMessageService messages(&window);
  QObject::connect(&instance, &SingleInstance::activationRequested, &window, &MainWindow::bringForward);

  if (!settings.status()) {
    // A damaged settings file is kept as it is; this run uses the defaults and writes nothing.
    link::MessageLiteral(settings.status().error().text() + "\n\nBrivon starts with its default settings.",
                         client_strings().text(link::kStrWarning), link::Buttons::Ok, link::Icon::Warning);
  }

  const bool loggedOn = window.start();
  const int rc = QApplication::exec();
  CtlFxUnregister();
  return loggedOn ? rc : 1;
}

}  // namespace brivon::client::ui
