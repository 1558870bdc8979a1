// Insert adds and Delete removes in the lists of the phone directory windows.
#pragma once

#include <QEvent>
#include <QKeyEvent>

namespace brivon::client {

// Runs add or remove for a key press of Insert or Delete; true when the event was one of them.
template <class Add, class Remove>
bool insertOrDeleteKey(QEvent* event, Add add, Remove remove) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key == Qt::Key_Insert) add();
  else if (key == Qt::Key_Delete) remove();
  else return false;
  return true;
}

}  // namespace brivon::client
