/*
 * Puts off a callback until a window has had its first paint event. An event filter on the window
 * spots the event and queues the callback, after which the filter object deletes itself.
 */
#include "app/after_first_paint.h"

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>
#include <utility>

namespace {

class FirstPaintWatch : public QObject {
 public:
  FirstPaintWatch(QWidget& window, std::function<void()> work)
      : QObject(&window), work_(std::move(work)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      // Removed at once, so that a second paint before the queued call runs cannot queue the work
      // again.
      watched->removeEventFilter(this);
      // Queued: the paint seen here has not run yet.
      QMetaObject::invokeMethod(
          this,
          [this] {
            work_();
            deleteLater();
          },
          Qt::QueuedConnection);
    }
    return false;
  }

 private:
  std::function<void()> work_;
};

}  // namespace

void RunAfterFirstPaint(QWidget& window, std::function<void()> work) {
  new FirstPaintWatch(window, std::move(work));  // owned by the window
}
