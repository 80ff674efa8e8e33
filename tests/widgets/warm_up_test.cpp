// libcurl and GStreamer are loaded in the background once the window has painted, and not before.

#include "app/warm_up.h"

#include <link.h>

#include <QDir>
#include <QFile>
#include <QWidget>
#include <QtTest>
#include <string>
#include <string_view>

#include "app/after_first_paint.h"

namespace {

constexpr const char* kModules[] = {"libqz_http.so", "libqz_media.so"};

bool Loaded(std::string_view module) {
  struct Search {
    std::string_view file;
    bool found = false;
  } search{module};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        const std::string_view path = info->dlpi_name;
        // Appended, not "/" + ...: g++ 12 misreads that copy (-Wrestrict).
        if (path.ends_with(std::string("/").append(search->file))) search->found = true;
        return 0;
      },
      &search);
  return search.found;
}

bool WarmUpThreadRuns() {
  for (const QString& thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
    QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
    if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == kWarmUpThreadName) {
      return true;
    }
  }
  return false;
}

// Whether the warm-up has begun: its thread, named as it is made, runs, or it has loaded a module.
bool WarmUpBegun() {
  return WarmUpThreadRuns() || Loaded(kModules[0]) || Loaded(kModules[1]);
}

// Notes at its first paint whether the warm-up had begun by then.
class Window : public QWidget {
 public:
  int paints = 0;
  bool begun_at_first_paint = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (paints++ == 0) begun_at_first_paint = WarmUpBegun();
  }
};

}  // namespace

class WarmUpTest : public QObject {
  Q_OBJECT

 private slots:
  void TheModulesLoadAfterTheFirstPaintAndNeverBefore() {
    QVERIFY2(!WarmUpBegun(), "a module is loaded before the test");
    Window window;
    RunAfterFirstPaint(window, WarmModulesInBackground);
    QCoreApplication::processEvents();
    QVERIFY(!WarmUpBegun());  // nothing painted yet
    window.show();
    QTRY_VERIFY(window.paints > 0);
    QVERIFY(!window.begun_at_first_paint);
    QTRY_VERIFY_WITH_TIMEOUT(Loaded(kModules[0]) && Loaded(kModules[1]), 30000);
  }
};

QTEST_MAIN(WarmUpTest)
#include "warm_up_test.moc"
