#pragma once
// Enter as a user presses it: the press and the release, through the application's own event
// delivery, so that the widget's handlers run as they would for a key.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

inline void PressEnter(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}
