// The desktop's keys as the handlers know them.

#include "host/window/key_codes.h"

#include <QKeyEvent>
#include <QtTest>

#include "host/runtime_services.h"

class KeyCodesTest : public QObject {
  Q_OBJECT

 private slots:
  void EachKeyHasTheHandlersCodeOrNone() {
    struct Case {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
      int code;
    };
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, kEnterKeyCode},
        {Qt::Key_Enter, Qt::KeypadModifier, kEnterKeyCode},
        {Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, kEnterKeyCode},
        {Qt::Key_Menu, Qt::NoModifier, kMenuKeyCode},
        {Qt::Key_F10, Qt::ShiftModifier, kF10KeyCode},
        // Qt numbers these as the handlers number Menu and F10: they must not pass for them.
        {Qt::Key_BracketRight, Qt::NoModifier, 0},
        {Qt::Key_Y, Qt::ShiftModifier, 0},
        {Qt::Key_A, Qt::NoModifier, 0},
    };
    for (const Case& c : cases) {
      const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
      QCOMPARE(HandlerKeyCode(event), c.code);
    }
  }
};

QTEST_GUILESS_MAIN(KeyCodesTest)
#include "key_codes_test.moc"
