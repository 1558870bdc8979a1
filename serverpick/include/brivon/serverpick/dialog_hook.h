// For tests and tools that drive the dialog: a function called with the dialog once it is shown
// and modal (from inside its event loop). The dialog's children carry object names: "computer",
// "saveDefault", "listLabel", "computers", "ok", "cancel", "help"; its signal browseDone() fires
// whenever the list has taken an enumeration's result.
#pragma once

#include <functional>

#include "brivon/serverpick/srvpick.h"

class QDialog;

namespace brivon::serverpick {

// Installs hook for every later dialog (empty: none). Not thread-safe; set it before the call.
BRIVON_SRVPICK_API void set_dialog_hook(std::function<void(QDialog&)> hook);

}  // namespace brivon::serverpick
