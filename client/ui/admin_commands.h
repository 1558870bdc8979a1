// The Manager menu's administration commands, run over the main window's link.
#pragma once

namespace brivon::client::ui {

class MainWindow;

// User Profiles, Device Setup, Gateway Setup and System Configuration (other ids do nothing).
void runAdminCommand(MainWindow& window, int id);

}  // namespace brivon::client::ui
