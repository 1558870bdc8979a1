// The session core's server choice through the server selection dialog (srvpick32), called as the
// client calls it: an 18-character buffer, length 18, no help, the check box shown, and the current
// server name (none for this machine).
#pragma once

#include <QWidget>

#include "brivon/link/session.h"

namespace brivon::logon {

// A chooser whose dialogs are modal to owner (which must outlive it, or be null).
link::ServerChooser makeServerChooser(QWidget* owner);

}  // namespace brivon::logon
