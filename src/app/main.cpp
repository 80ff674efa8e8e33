#include <QApplication>
#include <cstdlib>

#include "app/chinese_qt_texts.h"
#include "app/main_window.h"
#include "app/missing_module_box.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qzmusic"));
  QApplication::setDesktopFileName(QStringLiteral("qzmusic"));
  UseChineseQtTexts(application);
  ReportMissingModulesInBoxes();

  MainWindow window;
  window.show();
  QApplication::exec();

  // Workers may still be blocked in a fetch or waiting for the window: end at once, without
  // waiting for them or tearing down what they use.
  std::quick_exit(EXIT_SUCCESS);
}
