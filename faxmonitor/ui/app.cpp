/*
 * Starts the fax monitor: it answers help, claims the single instance, gathers the settings store,
 * transport and capture source for the build, and wires the scheduler, monitor and window
 * together. The scheduler needs credentials from the window, while the window needs the monitor
 * and the monitor needs the scheduler; two pointers filled in late close that circle. The objects
 * are locals of runFaxMonitor, so they live until the event loop returns and go in reverse order,
 * the window before the monitor and store it refers to.
 */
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
#include "brivon/platform/plugin_transport.h"
#include "brivon/scheduling/schedule_dialogs.h"
#include "monitor_window.h"
#include "single_instance.h"

namespace brivon::faxmonitor::ui {

namespace {

// Takes two strings: the program name and an extra sentence, which is empty for the 32-bit build.
constexpr const char* kHelp =
    "Usage: %s [options]\n"
    "Brivon Fax Monitor: holds printed and dropped files and sends them as faxes; serves the DDE\n"
    "interface that brivon-dde talks to.%s\n"
    "\n"
    "Options:\n"
    "  -h, --help  Displays this help.\n";
constexpr const char* kHelp16 = "\nSettings and the transport plug-in come from brivon.ini.";

// Gives an empty name when the user database has no entry for the user id.
std::string os_user_name() {
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_name;
  return {};
}

}  // namespace

// Both branches must set the store before the transport fallback, which reads its options from it.
// The 32-bit branch leaves the transport empty and so always takes that fallback; the 16-bit one
// takes it when no plug-in was loaded.
MonitorSurroundings monitorSurroundings(Build build) {
  MonitorSurroundings m;
  if (build == Build::Bits16) {
    platform::Surroundings16 s = platform::surroundings_16bit();
    m.transport = std::move(s.plugin);
    m.store = std::make_unique<platform::IniSettingsStore>(s.settings->file(), std::string(kIniFaxMonitorSection));
    m.capture = make_portcap16_capture_source();
  } else {
    m.store = std::make_unique<platform::FileSettingsStore>();
    m.capture = make_socket_capture_source({});
  }
  // Without a plug-in the pipes are opened directly, with the trust and timeout settings.
  if (!m.transport)
    m.transport = platform::make_socket_transport(platform::pipe_root(), platform::transport_options_from(*m.store));
  return m;
}

// Returns 0 after help, after a normal end or when the instance claim fails, 2 for an unknown
// argument and 1 when the DDE service cannot start.
int runFaxMonitor(int argc, char** argv, Build build) {
  const bool bits16 = build == Build::Bits16;
  const char* program = bits16 ? "prnwatch16" : "prnwatch32";
  // Answered before the GUI starts, so that it needs no display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(kHelp, program, bits16 ? kHelp16 : "");
      return 0;
    }
  }
  // Qt takes the options it knows out of the arguments, so what remains beyond the program name is
  // unknown to both.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(program));
  // Quitting is connected by hand just before the event loop starts. The settings dialog at
  // start-up can therefore close while the main window is still hidden without ending the program.
  QApplication::setQuitOnLastWindowClosed(false);
  if (QApplication::arguments().size() > 1) {
    std::fprintf(stderr, "%s: unknown argument %s\nTry '%s --help'.\n", program,
                 qPrintable(QApplication::arguments().at(1)), program);
    return 2;
  }

  instance::SingleInstance single(instance::SingleInstance::instanceName(QString::fromLatin1(program)));
  if (!single.claim()) return 0;

  logon::QtMessageService messages;
  scheduling::install_schedule_dialogs();
  MonitorSurroundings surroundings = monitorSurroundings(build);
  platform::SettingsStore& store = *surroundings.store;
  platform::Transport* transport = surroundings.transport.get();
  const std::string computer = utf8_prefix(platform::local_host_name(), kMaxComputerName);
  MonitorSettings settings = read_monitor_settings(store, computer, os_user_name());

  // Both pointers are null until their objects exist further down, so the scheduler must not ask
  // for credentials before then.
  MonitorWindow* window = nullptr;
  // The log on reads the settings as they are at the time.
  FaxMonitor* monitor_ptr = nullptr;
  // When asked to prompt, it runs the settings dialog first and reads the monitor's settings
  // afterwards, so new entries are used at once. Cancelling the dialog gives no credentials.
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

  // The capture source moves into the window, which stops it when destroyed; surroundings keeps
  // only the store and transport.
  if (auto started = w.startServices(dde::default_socket_path(), std::move(surroundings.capture)); !started) {
    qCritical("%s: %s", program, started.error().text().c_str());
    return 1;
  }
  // Cancelling here does not end the program; it goes on with the settings it has.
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
