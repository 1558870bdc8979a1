// The program's start: one instance per desktop, the settings store, the transport, the main
// window, the logon, the message loop.
#pragma once

namespace brivon::client::ui {

// Exit code 0 after a normal exit, when an earlier instance was brought forward, or after --help
// or --version; 1 when the logon at start-up failed or an option is unknown.
int run(int argc, char** argv);

}  // namespace brivon::client::ui
