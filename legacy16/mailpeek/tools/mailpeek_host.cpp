// Plays the mail client for the queue command: a main window whose Fax menu offers "Queue...",
// which loads MAILPEEK and calls its COMMAND, as the mail client does with a custom command. The
// At Work provider runs in the same process, with the logical modem on the given server.
//
//   mailpeek-host [--server NAME]
#include <dlfcn.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <cstring>
#include <string>

#include "brivon/atwork/lanbridge16.h"
#include "brivon/mailpeek/mailpeek.h"

int main(int argc, char** argv) {
  std::string server = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--server") == 0 && i + 1 < argc) {
      server = argv[++i];
    } else {
      const bool help = std::strcmp(argv[i], "--help") == 0;
      std::fprintf(help ? stdout : stderr, "Usage: mailpeek-host [--server NAME]\n");
      return help ? 0 : 2;
    }
  }
  QApplication app(argc, argv);
  const std::string spool = QDir::tempPath().toStdString();
  const unsigned char client[4] = {0, 0, 4, 0};
  FXNETINITCLIENT(spool.c_str(), client, sizeof client, "", "");
  const std::string modem = "Brivon Fax Messaging Gateway on \\\\" + server;
  if (FXNETINITLOGICALMODEM(modem.c_str(), nullptr, nullptr, nullptr, nullptr) != 0)
    std::fprintf(stderr, "mailpeek-host: no session with %s; the queue command will say so\n", server.c_str());

  QMainWindow mail;
  mail.setWindowTitle("Mail");
  mail.setCentralWidget(new QLabel("Inbox"));
  QMenu* fax = mail.menuBar()->addMenu("&Fax");
  QObject::connect(fax->addAction("&Queue..."), &QAction::triggered, [&mail] {
    // Loaded once and kept, as the mail client keeps a custom command's library.
    static void* lib = ::dlopen(MAILPEEK_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    if (auto command = reinterpret_cast<uint32_t (*)(const MailCommandBlock*)>(::dlsym(lib, "COMMAND"))) {
      const MailCommandBlock block{&mail};
      command(&block);
    }
  });
  mail.resize(480, 320);
  mail.show();
  return app.exec();
}
