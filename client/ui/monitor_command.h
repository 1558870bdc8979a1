// The Manager menu's "&Monitor Activity...", over the main window's link and settings.
#pragma once

namespace brivon::client::ui {

class MainWindow;

void runMonitorActivity(MainWindow& window);

}  // namespace brivon::client::ui
