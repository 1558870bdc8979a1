// The program's start: one instance per desktop, the settings store, the transport, the main
// window, the logon, the message loop.
#pragma once

namespace brivon::client::ui {

// Exit code 0 after a normal exit, when an earlier instance was brought forward, or after --help
// or --version; 1 when the logon at start-up failed or an option is unknown.
// The 16-bit build (brivon16) keeps its settings in brivon.ini, reaches the server through the
// transport plug-in brivon.ini names, and has its own title and version text.
enum class Build { Bits32, Bits16 };
int run(int argc, char** argv, Build build = Build::Bits32);

}  // namespace brivon::client::ui
