// New faxes on the desktop: a notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus) with an "Open" action. Behind FaxNotifier so
// that tests put their own in; without a session bus or a service nothing is shown and nothing
// fails.
#pragma once

#include <functional>
#include <map>

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace brivon::client::ui {

class FaxNotifier {
 public:
  virtual ~FaxNotifier() = default;
  // Shows the notice; open runs when the person picks its action. False when it could not be
  // sent (no bus, no service); the caller has its own notice anyway.
  virtual bool notify(const QString& summary, const QString& body, std::function<void()> open) = 0;
};

class DesktopNotifier : public QObject, public FaxNotifier {
  Q_OBJECT
 public:
  // The session bus unless another connection is given (tests: a private bus).
  explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
  bool notify(const QString& summary, const QString& body, std::function<void()> open) override;
  // Notifications the service has not closed yet.
  size_t pending() const { return actions_.size(); }

 private slots:
  void actionInvoked(uint id, const QString& action);
  void notificationClosed(uint id, uint reason);

 private:
  QDBusConnection bus_;
  std::map<uint, std::function<void()>> actions_;
};

}  // namespace brivon::client::ui
