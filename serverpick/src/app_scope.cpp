/*
 * Supplies what a dialog call needs around it: a Qt application, the installed hook and the known
 * server names. Callers construct an AppScope and must see usable() return true before creating
 * widgets. The hook is a single static that set_dialog_hook replaces.
 */
#include "app_scope.h"

#include <QThread>

#include "brivon/platform/settings.h"
#include "brivon/serverpick/dialog_hook.h"
#include "brivon/serverpick/pipe_browse.h"

namespace brivon::serverpick {

std::function<void(QDialog&)>& dialog_hook() {
  static std::function<void(QDialog&)> h;
  return h;
}

void set_dialog_hook(std::function<void(QDialog&)> h) { dialog_hook() = std::move(h); }

std::string known_servers_setting() {
  platform::FileSettingsStore store;
  if (!store.status()) return {};
  return store.get_text(platform::kClientSettingsKey, kKnownServersValue).value_or(std::string());
}

AppScope::AppScope(const char* program) : name_(program) { argv_[0] = name_.data(); }

bool AppScope::usable() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    return qobject_cast<QApplication*>(app) != nullptr && QThread::currentThread() == app->thread();
  }
  // Without a display QApplication would end the whole process, so this is checked first.
  const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
                       qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
  if (!display) return false;
  // QApplication keeps referring to argc and argv, so both are members that outlive own_.
  own_ = std::make_unique<QApplication>(argc_, argv_);
  return true;
}

}  // namespace brivon::serverpick
