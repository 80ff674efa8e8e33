#include <QApplication>
#include <cstdlib>

#include "app/main_window.h"
#include "app/program_start.h"

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  PrepareApplication(application);

  MainWindow window;
  ShowWindow(window);
  QApplication::exec();

  // Workers may still be blocked in a fetch or waiting for the window: end at once, without
  // waiting for them or tearing down what they use.
  std::quick_exit(EXIT_SUCCESS);
}
