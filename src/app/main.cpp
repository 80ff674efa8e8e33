#include <QApplication>
#include <cstdlib>

#include "app/after_first_paint.h"
#include "app/chinese_qt_texts.h"
#include "app/keep_awake.h"
#include "app/main_window.h"
#include "app/missing_module_box.h"
#include "app/mpris_bridge.h"
#include "app/warm_up.h"
#include "host/desktop/desktop_colours.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qzmusic"));
  QApplication::setDesktopFileName(QStringLiteral("qzmusic"));
  UseChineseQtTexts(application);
  // Before the window: the portal's answer is usually in by its first paint.
  new DesktopColours(&application);
  ReportMissingModulesInBoxes();

  MainWindow window;
  window.show();
  // The bus's round trips stay out of the window's start-up, and so does loading libcurl and
  // GStreamer, which the first fetch and the first song would otherwise wait for.
  RunAfterFirstPaint(window, [&window] {
    PublishMpris(window.Player());
    KeepAwakeWhilePlaying(window.Player());
    WarmModulesInBackground();
  });
  QApplication::exec();

  // Workers may still be blocked in a fetch or waiting for the window: end at once, without
  // waiting for them or tearing down what they use.
  std::quick_exit(EXIT_SUCCESS);
}
