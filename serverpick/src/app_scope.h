// What both builds of the library share around their dialogs: the Qt application to show them
// in, the test hook, the "Known Servers" setting.
#pragma once

#include <QApplication>

#include <functional>
#include <memory>
#include <string>

class QDialog;

namespace brivon::serverpick {

// The hook of dialog_hook.h.
std::function<void(QDialog&)>& dialog_hook();

std::string known_servers_setting();

// A Qt application to show the dialog in: the caller's, or one made for this call when the caller
// is not a Qt program and a display is there. Widgets live on the application's thread only.
class AppScope {
 public:
  explicit AppScope(const char* program);
  bool usable();

 private:
  int argc_ = 1;
  std::string name_;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> own_;
};

}  // namespace brivon::serverpick
