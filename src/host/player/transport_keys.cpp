#include "host/player/transport_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QShortcut>
#include <utility>

QKeySequence KeysOf(TransportKey key) {
  switch (key) {
    case TransportKey::PlayPause:
      return QKeySequence(Qt::Key_Space);
    case TransportKey::Previous:
      return QKeySequence(Qt::ControlModifier | Qt::Key_Left);
    case TransportKey::Next:
      return QKeySequence(Qt::ControlModifier | Qt::Key_Right);
    case TransportKey::SeekBack:
      return QKeySequence(Qt::ShiftModifier | Qt::Key_Left);
    case TransportKey::SeekForward:
      return QKeySequence(Qt::ShiftModifier | Qt::Key_Right);
  }
  return {};
}

QString TipWithKey(const QString& tip, TransportKey key) {
  return QStringLiteral("%1 (%2)").arg(tip, KeysOf(key).toString(QKeySequence::NativeText));
}

void OnTransportKey(QWidget* owner, TransportKey key, std::function<void()> action) {
  // A window shortcut: Qt first offers the key to the focus widget, and a text box keeps what it
  // would type or move by.
  auto* shortcut = new QShortcut(KeysOf(key), owner);
  shortcut->setContext(Qt::WindowShortcut);
  // Held down, only the seek goes on; play/pause would flicker and the rows fly by.
  shortcut->setAutoRepeat(key == TransportKey::SeekBack || key == TransportKey::SeekForward);
  QObject::connect(shortcut, &QShortcut::activated, owner, std::move(action));
  if (key != TransportKey::PlayPause) return;
  // Space on a focused button presses it, as everywhere on the desktop. A shortcut is offered the
  // key before the focus widget, and a button does not claim Space first as a text box does, so
  // the shortcut steps aside while a button has the focus.
  const auto step_aside = [shortcut](QWidget* focus) {
    shortcut->setEnabled(qobject_cast<QAbstractButton*>(focus) == nullptr);
  };
  step_aside(QApplication::focusWidget());
  QObject::connect(qApp, &QApplication::focusChanged, shortcut,
                   [step_aside](QWidget*, QWidget* now) { step_aside(now); });
}
