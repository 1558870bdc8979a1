// One client per desktop. The first instance listens on a local socket named for the user's
// runtime folder and the display; a later start connects, asks the first to bring its window
// forward and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace brivon::client::ui {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // name: the socket's full path (instanceName() by default).
  explicit SingleInstance(QString name = instanceName(), QObject* parent = nullptr);

  // $XDG_RUNTIME_DIR/brivon (or /tmp/brivon-<uid>) + "/brivon32-<display>.instance".
  static QString instanceName();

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

}  // namespace brivon::client::ui
