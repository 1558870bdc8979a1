#include "app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

#include <cstdio>
#include <optional>

#include "brivon/client/texts.h"
#include "brivon/controls/gadget.h"
#include "brivon/link/string_table.h"
#include "brivon/logon/qt_message_service.h"
#include "brivon/messages/message_service.h"
#include "brivon/platform/pipe_server.h"
#include "brivon/platform/smb_transport.h"
#include "brivon/platform/settings.h"
#include "main_window.h"
#include "single_instance.h"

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

// Read before the GUI starts, so that --help and --version work without a display. A command line
// with Qt's own options (-platform NAME) is read once QApplication has taken those out.
std::optional<int> answerWithoutGui(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QCommandLineParser options;
  addProgramOptions(options);
  if (!options.parse(arguments)) return std::nullopt;
  if (options.isSet(QStringLiteral("version"))) {
    std::fputs("brivon32 " BRIVON_VERSION "\n", stdout);
    return 0;
  }
  if (options.isSet(QStringLiteral("help"))) {
    // Without an application object the parser does not know the program's name.
    std::fputs(qPrintable(options.helpText().replace(QStringLiteral("<executable_name>"), QStringLiteral("brivon32"))),
               stdout);
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int run(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("brivon32"));
  QApplication::setApplicationVersion(QStringLiteral(BRIVON_VERSION));
  if (const std::optional<int> answered = answerWithoutGui(argc, argv)) return *answered;

  QApplication app(argc, argv);
  QCommandLineParser options;
  addProgramOptions(options);
  options.process(app);

  SingleInstance instance;
  if (!instance.claim()) return 0;

  link::set_string_table(&client_strings());
  platform::FileSettingsStore settings;
  // A server the "Servers" table names is reached over SMB (a Kerberos ticket logs on).
  const platform::SocketTransportOptions local = platform::transport_options_from(settings);
  platform::SmbTransportOptions smb;
  smb.pipeline_depth = local.pipeline_depth;
  smb.reply_timeout = local.reply_timeout;
  std::unique_ptr<platform::Transport> transport = platform::make_server_table_transport(
      settings, platform::make_socket_transport(platform::pipe_root(), local), std::move(smb));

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
