// The exported entry points: thin shims that run the dialog and apply the OK rules of the core.
#include "brivon/serverpick/srvpick.h"

#include <QApplication>
#include <QThread>

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "brivon/platform/pipe_path.h"
#include "brivon/platform/settings.h"
#include "brivon/serverpick/dialog_hook.h"
#include "brivon/serverpick/pick_core.h"
#include "brivon/serverpick/pipe_browse.h"
#include "app_scope.h"
#include "pick_dialog.h"

namespace brivon::serverpick {

namespace {

// Shared body of both entry points. Only finish_ok writes to name and length, so a cancelled
// dialog or a failed setup leaves them as they were.
std::uint32_t run_dialog(void* owner, wchar_t* name, std::uint32_t* length, void (*help)(), int show_default,
                         const wchar_t* initial) {
  // Declared first so that it is destroyed last: an application made for this call has to outlive
  // the dialog.
  AppScope app("srvpick32");
  if (!app.usable()) return kSetupFailed;

  PickOptions options;
  options.help = help;
  options.show_default = show_default != 0;
  options.initial = initial != nullptr && *initial != L'\0' ? QString::fromWCharArray(initial)
                                                            : QString::fromStdString(platform::local_host_name());

  // The dialog's options hold a plain pointer to this store, so it is declared before the dialog
  // and outlives it.
  platform::FileSettingsStore servers;
  if (servers.status()) options.servers = &servers;

  auto source = std::make_shared<PipeRootBrowse>(platform::pipe_root(), known_servers_setting());
  ServerPickDialog dialog(static_cast<QWidget*>(owner), std::move(options), std::move(source));
  // Posted before the first enumeration starts, so the hook sees the dialog before any result.
  if (dialog_hook()) {
    auto h = dialog_hook();
    QMetaObject::invokeMethod(&dialog, [h, &dialog] { h(dialog); }, Qt::QueuedConnection);
  }
  if (!dialog.start()) return kSetupFailed;
  if (dialog.exec() != QDialog::Accepted) return kCancelled;
  return finish_ok(dialog.computerText().toStdWString(), dialog.saveDefaultTicked(), name, length);
}

}  // namespace

}  // namespace brivon::serverpick

using namespace brivon::serverpick;

// An exception must not cross the C interface, so running out of memory becomes kSetupFailed.
extern "C" uint32_t ServerEnumDialogW(void* owner, wchar_t* name, uint32_t* length, void (*help)(void),
                                      int show_default, const wchar_t* initial) {
  try {
    return run_dialog(owner, name, length, help, show_default, initial);
  } catch (const std::bad_alloc&) {
    return kSetupFailed;
  }
}

extern "C" uint32_t ServerEnumDialogA(void* owner, char* name, uint32_t* length, void (*help)(void),
                                      int show_default, const char* initial) {
  try {
    std::wstring wide_initial;
    if (initial != nullptr) wide_initial = widen(initial, kMaxInitialName);
    // A typed name fits exactly: two backslashes, at most 15 characters and the terminator make
    // 18.
    wchar_t wide[kWideBufferChars] = {};
    uint32_t wide_length = kWideBufferChars;
    const uint32_t result = run_dialog(owner, wide, &wide_length, help, show_default,
                                       initial != nullptr ? wide_initial.c_str() : nullptr);
    if (result == kPicked || result == kPickedSaveDefault) {
      // Passing result through keeps the check box state: narrow_into returns it unchanged when
      // the bytes fit, and kMoreData with the needed size when they do not.
      return narrow_into(wide, wide_length, name, length, result);
    }
    if (result == kMoreData && length != nullptr) *length = wide_length;
    return result;
  } catch (const std::bad_alloc&) {
    return kSetupFailed;
  }
}
