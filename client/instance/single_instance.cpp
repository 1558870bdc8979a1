#include "single_instance.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

namespace brivon::instance {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr int kAnswerMs = 1000;
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {
  connect(&server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_.nextPendingConnection()) {
      connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (peer->readAll().contains("raise")) emit activationRequested();
        peer->disconnectFromServer();
      });
      connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    }
  });
}

QString SingleInstance::instanceName(const QString& program) {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  folder = folder.isEmpty() ? QStringLiteral("/tmp/brivon-%1").arg(getuid()) : folder + QStringLiteral("/brivon");
  QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
  if (display.isEmpty()) display = qEnvironmentVariable("DISPLAY");
  if (display.isEmpty()) display = QStringLiteral("none");
  // A display name such as ":0" or "localhost:10.0" becomes a plain file name.
  for (QChar& c : display)
    if (!c.isLetterOrNumber() && c != u'-' && c != u'_') c = u'_';
  return folder + u'/' + program + u'-' + display + QStringLiteral(".instance");
}

bool SingleInstance::claim() {
  const QString folder = QFileInfo(name_).absolutePath();
  QDir().mkpath(folder);
  // Only a folder of this user's own is trusted to say whether another instance runs.
  if (QFileInfo(folder).ownerId() != getuid()) {
    qWarning("%s: %s is not this user's folder; running without the one-instance check", 
             qPrintable(QCoreApplication::applicationName()), qPrintable(folder));
    return true;
  }
  QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  {
    QLocalSocket probe;
    probe.connectToServer(name_);
    if (probe.waitForConnected(kAnswerMs)) {
      probe.write(kRaise);
      probe.waitForBytesWritten(kAnswerMs);
      probe.disconnectFromServer();
      return false;
    }
  }
  // Nobody answered: a socket file left by an instance that died is stale.
  QLocalServer::removeServer(name_);
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_.listen(name_))
    qWarning("%s: cannot listen on %s: %s", qPrintable(QCoreApplication::applicationName()), qPrintable(name_),
             qPrintable(server_.errorString()));
  return true;  // without the socket the program still runs, only without the one-instance check
}

}  // namespace brivon::instance
