// The program's pictures by number (user icons, row glyphs, logo, animation frames) and the
// tool-bar button pictures by command, drawn from the SVG artwork in the resources.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace brivon::client::ui {

// Bitmap n at its natural size; a null pixmap when there is none of that number.
QPixmap bitmap(int number);
bool hasBitmap(int number);
// The picture of a tool-bar button (its command number), for 20 x 20 pixels.
QIcon toolPicture(int command);
// The window icons: 2 main window, 3 send folder, 4 receive folder.
QIcon programIcon(int number);

}  // namespace brivon::client::ui
