// Start-up to the first shown frame, offscreen: the program's window (QZ_PROBE_MAIN_WINDOW) or a
// bare Qt window of the same size (with one Chinese label under QZ_PROBE_BARE_WITH_TEXT), built
// and run alike. Exits right after the first paint.

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#ifdef QZ_PROBE_MAIN_WINDOW
#include "app/main_window.h"
#endif

namespace {

// Quits once the window's first paint is done and flushed.
class FirstFrame : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, qApp, &QApplication::quit);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
#ifdef QZ_PROBE_MAIN_WINDOW
  MainWindow window;
#else
  QWidget window;
  window.resize(821, 408);
#ifdef QZ_PROBE_BARE_WITH_TEXT
  // The least a window with Chinese text pays: the font database and a fallback font.
  QLabel label(QString::fromUtf8("QQ号码:"), &window);
#endif
#endif
  FirstFrame first_frame;
  window.installEventFilter(&first_frame);
  window.show();
  QApplication::exec();
  std::quick_exit(EXIT_SUCCESS);  // as the program ends
}
