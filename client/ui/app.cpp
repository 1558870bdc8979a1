#include "app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

#include "brivon/client/texts.h"
#include "brivon/controls/gadget.h"
#include "brivon/link/string_table.h"
#include "brivon/logon/qt_message_service.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/plugin_transport.h"
#include "brivon/platform/smb_transport.h"
#include "brivon/platform/settings.h"
#include "main_window.h"
#include "single_instance.h"
#include "smb_logon_prompt.h"

#ifndef BRIVON_VERSION
#define BRIVON_VERSION "0"
#endif

namespace brivon::client::ui {
namespace {

// --help and --version print and end the program, before any window or logon.
void addProgramOptions(QCommandLineParser& options) {
  options.addHelpOption();
  options.addVersionOption();
}

// Qt's own options, which QApplication takes out of the command line; those of the first list
// take a value.
constexpr const char* kQtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                               "qwindowgeometry", "qwindowtitle", "qwindowicon", "session",
                                               "style", "stylesheet", "display", "geometry", "name", "title",
                                               "visual", "qmljsdebugger", "fontengine"};
constexpr const char* kQtFlags[] = {"reverse", "widgetcount", "sync", "nograb", "dograb", "ncols", "cmap"};

QString optionName(const QString& argument) {
  QString name = argument;
  while (name.startsWith(QLatin1Char('-'))) name.remove(0, 1);
  return name.section(QLatin1Char('='), 0, 0);
}

// The command line without Qt's own options, so that ours can be checked before there is a display.
QStringList withoutQtOptions(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    const QString argument = QString::fromLocal8Bit(argv[i]);
    if (i > 0 && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("--")) {
      const QString name = optionName(argument);
      const bool takesValue = std::any_of(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue),
                                          [&](const char* o) { return name == QLatin1String(o); });
      const bool isFlag = std::any_of(std::begin(kQtFlags), std::end(kQtFlags),
                                      [&](const char* o) { return name == QLatin1String(o); });
      if (takesValue) {
        if (!argument.contains(QLatin1Char('='))) ++i;
        continue;
      }
      if (isFlag) continue;
    }
    arguments << argument;
  }
  return arguments;
}

// Read before the GUI starts, so that --help, --version and a mistyped option are answered without
// a display.
std::optional<int> answerWithoutGui(int argc, char** argv, const char* program) {
  QCommandLineParser options;
  addProgramOptions(options);
  if (!options.parse(withoutQtOptions(argc, argv))) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                 qPrintable(options.errorText()), program);
    return 2;
  }
  if (options.isSet(QStringLiteral("version"))) {
    std::printf("%s %s\n", program, BRIVON_VERSION);
    return 0;
  }
  if (options.isSet(QStringLiteral("help"))) {
    // Without an application object the parser does not know the program's name.
    std::fputs(qPrintable(options.helpText().replace(QStringLiteral("<executable_name>"), QString::fromLatin1(program))),
               stdout);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int run(int argc, char** argv, Build build) {
  const bool bits16 = build == Build::Bits16;
  const char* program = bits16 ? "brivon16" : "brivon32";
  QApplication::setApplicationName(QString::fromLatin1(program));
  QApplication::setApplicationVersion(QStringLiteral(BRIVON_VERSION));
  if (const std::optional<int> answered = answerWithoutGui(argc, argv, program)) return *answered;

  QApplication app(argc, argv);
  QCommandLineParser options;
  addProgramOptions(options);
  options.process(app);

  instance::SingleInstance instance(instance::SingleInstance::instanceName(QString::fromLatin1(program)));
  if (!instance.claim()) return 0;

  link::set_string_table(&client_strings());
  std::unique_ptr<platform::SettingsStore> store;
  Status settingsStatus;
  SmbLogonPrompt smbLogon;  // outlives the transport that asks it
  std::unique_ptr<platform::Transport> transport;
  if (bits16) {
    platform::Surroundings16 s = platform::surroundings_16bit();
    settingsStatus = s.settings_status;
    transport = std::move(s.plugin);
    store = std::move(s.settings);
  } else {
    auto file = std::make_unique<platform::FileSettingsStore>();
    settingsStatus = file->status();
    store = std::move(file);
  }
  platform::SettingsStore& settings = *store;
  // Without a plug-in the pipes are opened directly, with the trust and timeout settings; a server
  // the "Servers" table names is reached over SMB (a Kerberos ticket, else the logon asked once).
  if (!transport) {
    const platform::SocketTransportOptions local = platform::transport_options_from(settings);
    platform::SmbTransportOptions smb;
    smb.pipeline_depth = local.pipeline_depth;
    smb.reply_timeout = local.reply_timeout;
    smb.credentials = smbLogon.source();
    transport = platform::make_server_table_transport(
        settings, platform::make_socket_transport(platform::pipe_root(), local), std::move(smb));
  }

  ShellServices services;
  services.settings = &settings;
  services.transport = transport.get();
  if (bits16) services.titleText = kStrTitle16;
  MainWindow window(std::move(services));
  logon::QtMessageService messages(&window);
  QObject::connect(&instance, &instance::SingleInstance::activationRequested, &window, &MainWindow::bringForward);

  if (!settingsStatus) {
    // A damaged settings file is kept as it is; this run uses the defaults and writes nothing.
    link::MessageLiteral(settingsStatus.error().text() + "\n\nBrivon starts with its default settings.",
                         client_strings().text(link::kStrWarning), link::Buttons::Ok, link::Icon::Warning);
  }

  const bool loggedOn = window.start();
  const int rc = QApplication::exec();
  CtlFxUnregister();
  return loggedOn ? rc : 1;
}

}  // namespace brivon::client::ui
