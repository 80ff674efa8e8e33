#include "app/program_start.h"

#include <QApplication>
#include <utility>

#include "app/after_first_paint.h"
#include "app/chinese_qt_texts.h"
#include "app/keep_awake.h"
#include "app/main_window.h"
#include "app/missing_module_box.h"
#include "app/mpris_bridge.h"
#include "app/warm_up.h"
#include "host/desktop/desktop_colours.h"

void PrepareApplication(QApplication& application) {
  QApplication::setApplicationName(QStringLiteral("qzmusic"));
  QApplication::setDesktopFileName(QStringLiteral("qzmusic"));
  UseChineseQtTexts(application);
  // Before the window: the portal's answer is usually in by its first paint.
  new DesktopColours(&application);
  ReportMissingModulesInBoxes();
}

void ShowWindow(MainWindow& window, OnSessionBus bus, std::function<void()> then) {
  window.show();
  // The bus's round trips stay out of the window's start-up, and so does loading libcurl and
  // GStreamer, which the first fetch and the first song would otherwise wait for.
  RunAfterFirstPaint(window, [&window, bus, then = std::move(then)] {
    if (bus == OnSessionBus::Published) {
      PublishMpris(window.Player());
      KeepAwakeWhilePlaying(window.Player());
    }
    WarmModulesInBackground();
    if (then) then();
  });
}
