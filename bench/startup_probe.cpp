// Start-up to the first shown frame, offscreen: the program's window (QZ_PROBE_MAIN_WINDOW, with
// what main() does before it) or a bare Qt window of the same size (showing the same texts under
// QZ_PROBE_BARE_WITH_TEXT), built and run alike. Exits right after the first paint; with
// --phases, prints when each step ended.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef QZ_PROBE_MAIN_WINDOW
#include "app/chinese_qt_texts.h"
#include "app/main_window.h"
#include "app/missing_module_box.h"
#endif

namespace {

#ifdef QZ_PROBE_BARE_WITH_TEXT
// Every text our window shows on its first frame, each in a plain label at about its place: what
// any window showing these texts pays (the font database, the Chinese fallback font, laying out
// and drawing each text) and no more.
struct PlacedText {
  const char* text;
  QRect place;
};
constexpr PlacedText kOurTexts[] = {
    {"说明:在QQ号码框中填写需要查看的QQ号码.点击[获取QQ空间音乐]按钮即可开始提取\r\n"
     "当前版本支持在线点播,下载,智能纠错.欢迎提出宝贵意见: 请到项目主页提交问题",
     {338, 7, 472, 32}},
    {"获取QQ空间音乐", {206, 4, 124, 30}},
    {"QQ号码:", {9, 0, 56, 40}},
    // The list's headers.
    {"ID", {9, 40, 30, 20}},
    {"歌名", {39, 40, 150, 20}},
    {"歌手", {189, 40, 80, 20}},
    {"地址", {269, 40, 350, 20}},
    {"心情备注", {619, 40, 150, 20}},
    // The player's time, then the status panes.
    {"0:00 / 0:00", {560, 345, 80, 20}},
    {"[提示]:请输入要提取的QQ号码... ", {0, 388, 260, 20}},
    {"右键点击歌曲列表框,可以选择在线试听,复制名称,下载歌曲等功能.", {260, 388, 410, 20}},
    {"  绿色软件  欢迎使用", {670, 388, 150, 20}},
};
#endif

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

// With --phases, when each step ended, in milliseconds from the start of main(), on stderr.
class Phases {
 public:
  explicit Phases(bool shown) : shown_(shown) { clock_.start(); }
  void Mark(const char* step) const {
    if (shown_) std::fprintf(stderr, "%s: %.1f ms\n", step, clock_.nsecsElapsed() / 1e6);
  }

 private:
  bool shown_;
  QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char* argv[]) {
  const Phases phases(argc > 1 && std::strcmp(argv[1], "--phases") == 0);
  QApplication application(argc, argv);
  phases.Mark("QApplication");
#ifdef QZ_PROBE_MAIN_WINDOW
  // What main() does before its window.
  QApplication::setApplicationName(QStringLiteral("qzmusic"));
  QApplication::setDesktopFileName(QStringLiteral("qzmusic"));
  UseChineseQtTexts(application);
  ReportMissingModulesInBoxes();
  phases.Mark("main()'s set-up");
  MainWindow window;
#else
  QWidget window;
  window.resize(821, 408);
#ifdef QZ_PROBE_BARE_WITH_TEXT
  window.setWindowTitle(QString::fromUtf8("QQ空间音乐"));
  QFont small_font = window.font();  // as our window sets it
  small_font.setPixelSize(12);
  window.setFont(small_font);
  for (const PlacedText& placed : kOurTexts)
    (new QLabel(QString::fromUtf8(placed.text), &window))->setGeometry(placed.place);
#endif
#endif
  phases.Mark("window made");
  FirstFrame first_frame;
  window.installEventFilter(&first_frame);
  window.show();
  phases.Mark("shown");
  QApplication::exec();
  phases.Mark("first frame");
  std::quick_exit(EXIT_SUCCESS);  // as the program ends
}
