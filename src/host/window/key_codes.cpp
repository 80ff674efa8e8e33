/*
 * Goes by the key alone and ignores modifiers, so Shift+F10 gives kF10KeyCode just as F10 does.
 */
#include "host/window/key_codes.h"

#include <QKeyEvent>

#include "host/runtime_services.h"

int HandlerKeyCode(const QKeyEvent& key) {
  switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:  // the keypad's
      return kEnterKeyCode;
    case Qt::Key_Menu:
      return kMenuKeyCode;
    case Qt::Key_F10:
      return kF10KeyCode;
    default:
      return 0;
  }
}
