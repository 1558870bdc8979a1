// One instance of a program per desktop (the client, the fax monitor). The first instance listens
// on a local socket named for the program, the user's runtime folder and the display; a later start
// connects, asks the first to bring its window forward and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace brivon::instance {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // $XDG_RUNTIME_DIR/brivon (or /tmp/brivon-<uid>) + "/<program>-<display>.instance".
  static QString instanceName(const QString& program = QStringLiteral("brivon32"));

  // name: the socket's full path (instanceName() by default).
  explicit SingleInstance(QString name = instanceName(), QObject* parent = nullptr);

  // True when this process is now the one instance (it listens); false when another instance
  // answered and was asked to come forward.
  bool claim();
  const QString& name() const { return name_; }

 signals:
  // A later start asked this instance to come forward.
  void activationRequested();

 private:
  QString name_;
  QLocalServer server_;
};

}  // namespace brivon::instance
