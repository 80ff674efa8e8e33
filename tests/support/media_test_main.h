#pragma once
// QTEST_MAIN for tests that play through the media module, with an end that counts what the
// engine left behind: once the test object is gone, every stream must end and GStreamer is shut
// down, so that its leaks tracer (GST_TRACERS=leaks, set by CTest) lists any object or message
// of ours still alive. A stream left running fails the binary as well.

#include <QApplication>
#include <QTest>
#include <cstdio>

#include "host/modules/modules.h"
#include "host/player/media_engine.h"

// False when a stream was left behind.
inline bool EndMedia() {
  auto* end = reinterpret_cast<EndMediaEntry>(ModuleSymbol(kMediaModuleFile, kEndMediaSymbol));
  return end == nullptr || end();
}

#define QZ_MEDIA_TEST_MAIN(TestObject)                                   \
  int main(int argc, char** argv) {                                      \
    QApplication app(argc, argv);                                        \
    app.setAttribute(Qt::AA_Use96Dpi, true);                             \
    int failed = 0;                                                      \
    {                                                                    \
      TestObject test;                                                   \
      QTEST_SET_MAIN_SOURCE_PATH                                         \
      failed = QTest::qExec(&test, argc, argv);                          \
    }                                                                    \
    if (!EndMedia()) {                                                   \
      std::fputs("A stream of the media engine never ended.\n", stderr); \
      return 1;                                                          \
    }                                                                    \
    return failed;                                                       \
  }
