// The entry points of srvpick16 over the smaller dialog; the browse is the 32-bit dialog's list.
#include "brivon/serverpick/srvpick16.h"

#include <QMessageBox>

#include <cstring>
#include <new>

#include "brivon/platform/pipe_path.h"
#include "brivon/serverpick/pick16_core.h"
#include "brivon/serverpick/pick_core.h"
#include "app_scope.h"
#include "pick16_dialog.h"
#include "pick_dialog.h"

namespace brivon::serverpick {
namespace {

constexpr std::uint32_t kNotSupported = 50;

// Posts the hook as a queued call, so it runs once exec() turns the event loop. The lambda holds
// its own copy, so installing another hook meanwhile does not affect this dialog.
template <typename Dialog>
void run_hook(Dialog& dialog) {
  if (!dialog_hook()) return;
  auto h = dialog_hook();
  QMetaObject::invokeMethod(&dialog, [h, &dialog] { h(dialog); }, Qt::QueuedConnection);
}

std::uint32_t select_computer(QWidget* owner, std::string& chosen) {
  PickOptions options;
  options.initial = QString::fromStdString(platform::local_host_name());
  auto source = std::make_shared<PipeRootBrowse>(platform::pipe_root(), known_servers_setting());
  ServerPickDialog dialog(owner, std::move(options), std::move(source));
  run_hook(dialog);
  // A failed start() means there is nothing to browse; the user is told here, and the caller only
  // gets the code 50.
  if (!dialog.start()) {
    QMessageBox::critical(owner, QObject::tr("Network Error"),
                          QObject::tr("This operation is not supported by the installed network driver."));
    return kNotSupported;
  }
  // Accepting with an empty field counts as cancelling, so chosen is set only together with
  // kPicked.
  if (dialog.exec() != QDialog::Accepted || dialog.computerText().isEmpty()) return kCancelled;
  chosen = dialog.computerText().toUpper().toStdString();
  return kPicked;
}

}  // namespace
}  // namespace brivon::serverpick

using namespace brivon::serverpick;

extern "C" uint32_t SELECTCOMPUTER(void* owner, char* name, uint32_t capacity) {
  try {
    AppScope app("srvpick16");
    if (!app.usable() || name == nullptr || capacity == 0) return kSetupFailed;
    std::string chosen;
    const uint32_t r = select_computer(static_cast<QWidget*>(owner), chosen);
    if (r != kPicked) return r;
    // The capacity check above keeps this subtraction from wrapping. With capacity 8, a ten-byte
    // name is stored as 7 bytes and the terminator.
    const size_t n = std::min<size_t>(chosen.size(), capacity - 1);
    std::memcpy(name, chosen.data(), n);
    name[n] = '\0';
    return kPicked;
  } catch (const std::bad_alloc&) {
    return kSetupFailed;
  }
}

// The help callback is left unnamed because the smaller dialog has no Help button.
extern "C" uint32_t SERVERENUMDIALOGA(void* owner, char* name, uint32_t* length, void (*)(void), int show_default,
                                      const char* initial) {
  try {
    AppScope app("srvpick16");
    if (!app.usable() || name == nullptr || length == nullptr || *length == 0) return kSetupFailed;
    // A null or empty initial name falls back to this machine's name; "fax1" becomes "\\FAX1" in
    // the field.
    const std::string start =
        prefill16(initial != nullptr && *initial ? std::string(initial) : brivon::platform::local_host_name());
    Pick16Dialog dialog(static_cast<QWidget*>(owner), QString::fromStdString(start), show_default != 0,
                        [](QWidget* parent) -> std::optional<QString> {
                          char chosen[64] = {};
                          // The nested call finds the application already running and makes none
                          // of its own. Any result but kPicked, cancelling included, gives the
                          // dialog no name.
                          if (SELECTCOMPUTER(parent, chosen, sizeof chosen) != kPicked) return std::nullopt;
                          return QString::fromUtf8(chosen);
                        });
    run_hook(dialog);
    if (dialog.exec() != QDialog::Accepted) return kCancelled;
    return finish_ok16(dialog.computerText().toStdString(), dialog.saveDefaultTicked(), name, length);
  } catch (const std::bad_alloc&) {
    return kSetupFailed;
  }
}
