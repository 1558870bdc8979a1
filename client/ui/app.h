// The program's start: one instance per desktop, the settings store, the transport, the main
// window, the logon, the message loop.
#pragma once

namespace brivon::client::ui {

// Exit code 0 after a normal exit or when an earlier instance was brought forward; 1 when the
// logon at start-up failed.
int run(int argc, char** argv);

}  // namespace brivon::client::ui
