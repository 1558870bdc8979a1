/*
 * Sends notices over D-Bus and keeps their callbacks until the person acts or the notice closes.
 * notify() sends the call and returns; the reply brings the id under which the callback is stored,
 * and the two signals from the service look it up by that id.
 */
#include "desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace brivon::client::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kExpireDefault = -1;

}  // namespace

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  // Without a bus there is nothing to subscribe to; notify() tests the same condition and returns
  // false.
  if (!bus_.isConnected()) return;
  bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
               SLOT(actionInvoked(uint, QString)));
  bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
               SLOT(notificationClosed(uint, uint)));
}

bool DesktopNotifier::notify(const QString& summary, const QString& body, std::function<void()> open) {
  if (!bus_.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // app_name, replaces_id, app_icon, summary, body, actions (key, label pairs), hints, timeout.
  call << QStringLiteral("Brivon") << uint(0) << QStringLiteral("brivon32") << summary << body
       << QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("open"), QStringLiteral("Open")}
       << QVariantMap{{QStringLiteral("category"), QStringLiteral("transfer.complete")}} << kExpireDefault;
  // Asynchronous, so that a slow or missing service never holds up the window.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, open = std::move(open)](QDBusPendingCallWatcher* w) {
            QDBusPendingReply<uint> reply = *w;
            // An error reply, such as the one for a missing service, stores nothing, so there is
            // no callback to run.
            if (reply.isValid()) actions_[reply.value()] = open;
            w->deleteLater();
          });
  return true;
}

void DesktopNotifier::actionInvoked(uint id, const QString& action) {
  const auto it = actions_.find(id);
  if (it == actions_.end() || (action != QStringLiteral("open") && action != QStringLiteral("default"))) return;
  // Copied out first, because erase destroys the stored function. Erasing before the call means
  // that a second signal for this id finds nothing, even while open is still running.
  const std::function<void()> open = it->second;
  actions_.erase(it);
  if (open) open();
}

// Does nothing for an id that an action has already erased.
void DesktopNotifier::notificationClosed(uint id, uint) { actions_.erase(id); }

}  // namespace brivon::client::ui
