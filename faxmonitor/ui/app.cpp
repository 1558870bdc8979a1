#include "app.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include <QApplication>

#include "brivon/base/text.h"
#include "brivon/faxmonitor/desktop_tools.h"
#include "brivon/faxmonitor/server_scheduler.h"
#include "brivon/logon/qt_message_service.h"
#include "brivon/logon/server_chooser.h"
#include "brivon/platform/pipe_path.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/scheduling/schedule_dialogs.h"
#include "monitor_window.h"
#include "single_instance.h"

namespace brivon::faxmonitor::ui {

namespace {

constexpr const char* kHelp =
    "Usage: prnwatch32 [options]\n"
    "Brivon Fax Monitor: holds printed and dropped files and sends them as faxes; serves the DDE\n"
    "interface that brivon-dde talks to.\n"
    "\n"
    "Options:\n"
    "  -h, --help  Displays this help.\n";

std::string os_user_name() {
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
  return {};
}

}  // namespace

int runFaxMonitor(int argc, char** argv) {
  // Answered before the GUI starts, so that it needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("prnwatch32"));
  QApplication::setQuitOnLastWindowClosed(false);
  if (QApplication::arguments().size() > 1) {
    std::fprintf(stderr, "prnwatch32: unknown argument %s\nTry 'prnwatch32 --help'.\n",
                 qPrintable(QApplication::arguments().at(1)));
    return 2;
  }

  instance::SingleInstance single(instance::SingleInstance::instanceName(QStringLiteral("prnwatch32")));
  if (!single.claim()) return 0;

  logon::QtMessageService messages;
  scheduling::install_schedule_dialogs();
  platform::FileSettingsStore store;
  const std::string computer = utf8_prefix(platform::local_host_name(), kMaxComputerName);
  MonitorSettings settings = read_monitor_settings(store, computer, os_user_name());

  auto transport = platform::make_socket_transport(platform::pipe_root(), platform::transport_options_from(store));
  MonitorWindow* window = nullptr;
  // The log on reads the settings as they are at the time.
  FaxMonitor* monitor_ptr = nullptr;
  ServerScheduler current(*transport, [&](bool ask) -> std::optional<Credentials> {
    if (ask && !window->runSettings()) return std::nullopt;
    const MonitorSettings& s = monitor_ptr->settings();
    return Credentials{s.server_name, s.user_name, window->password()};
  });
  XdgEmailMailer mailer;
  LpPrintQueue printer;
  FaxMonitor monitor({&current, &mailer, &printer, {}, {}}, settings);
  monitor_ptr = &monitor;

  SettingsDialogParts parts;
  parts.computer = computer;
  parts.choose_server = [](QWidget* owner, const std::string& current_name) -> std::optional<std::string> {
    const link::ServerChoice c = logon::makeServerChooser(owner)(current_name);
    if (c.result != link::kChooserChosen) return std::nullopt;
    return c.name;
  };
  parts.print_queues = list_print_queues;
  MonitorWindow w(monitor, store, parts);
  window = &w;
  messages.set_owner(&w);

  if (auto started = w.startServices(dde::default_socket_path(), {}); !started) {
    qCritical("prnwatch32: %s", started.error().text().c_str());
    return 1;
  }
  if (settings.server_name.empty() || settings.user_name.empty()) w.runSettings();
  QObject::connect(&single, &instance::SingleInstance::activationRequested, &w, [&w] {
    w.showNormal();
    w.raise();
    w.activateWindow();
  });
  w.showMinimized();
  QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
  return app.exec();
}

}  // namespace brivon::faxmonitor::ui
