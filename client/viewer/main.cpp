// brivon-view: the fax viewer. brivon-view [--print] FILE
#include <cstdio>
#include <string_view>

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include "viewer_window.h"

#ifndef BRIVON_VERSION
// Stands in when the build defines no version.
#define BRIVON_VERSION "0"
#endif

// Exit code 1 means the file could not be opened; a window closed normally returns the event
// loop's code.
int main(int argc, char** argv) {
  // Answered without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--version") {
      std::printf("brivon-view %s\n", BRIVON_VERSION);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("brivon-view"));
  QApplication::setApplicationVersion(QStringLiteral(BRIVON_VERSION));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Shows, prints and exports fax image files (TIFF, DCX, PCX, MG3, BMP)."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption printOption(QStringLiteral("print"), QStringLiteral("Print the file and exit."));
  parser.addOption(printOption);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The fax image to open."), QStringLiteral("[FILE]"));
  // Ends the process itself for help, the short version option and unknown options, so nothing
  // below runs then.
  parser.process(app);

  brivon::client::viewer::ViewerWindow window;
  const QStringList files = parser.positionalArguments();
  // Only the first file name is used. Without one the viewer starts empty.
  if (!files.isEmpty()) {
    QString error;
    if (!window.openFile(files.first(), &error)) {
      QMessageBox::warning(nullptr, QStringLiteral("Brivon fax viewer"), files.first() + QStringLiteral(": ") + error);
      return 1;
    }
  }
  // The print dialog appears without the main window ever being shown. With no file open,
  // printWithDialog() returns at once, and the exit code is 0 even when the dialog is cancelled.
  if (parser.isSet(printOption)) {
    window.printWithDialog();
    return 0;
  }
  window.show();
  return app.exec();
}
