// Start-up to the first shown frame, offscreen: the program's window, started as main() starts
// it, or a bare Qt window of the same size (showing the same texts with `text`). Each ends right
// after its first paint; with --phases, prints on stderr when each step ended.
//
//   qzbench-startup [--phases]              the program's window (QZ_STARTUP_OURS)
//   qzbench-startup-bare [text] [--phases]  a plain QWidget of its size, or the same in its font
//                                           and title with its first texts
//
// The one measurement outside the harness: start-up is the executable's own, so each side is an
// executable of its own that holds what it starts and no more, built alike.

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/after_first_paint.h"
#ifdef QZ_STARTUP_OURS
#include "app/main_window.h"
#include "app/program_start.h"
#endif

namespace {

using Args = std::vector<std::string>;

#ifndef QZ_STARTUP_OURS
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

// With --phases, when each step ended, in milliseconds from the application's start, on stderr.
class Phases {
 public:
  explicit Phases(const Args& args)
      : shown_(std::find(args.begin(), args.end(), "--phases") != args.end()) {
    clock_.start();
  }
  void Mark(const char* step) const {
    if (shown_) std::fprintf(stderr, "%s: %.1f ms\n", step, clock_.nsecsElapsed() / 1e6);
  }

 private:
  bool shown_;
  QElapsedTimer clock_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const Args args(argv + 1, argv + argc);
  const Phases phases(args);
  QApplication application(argc, argv);
#ifdef QZ_STARTUP_OURS
  PrepareApplication(application);
  phases.Mark("main()'s set-up");
  MainWindow window;
  phases.Mark("window made");
  ShowWindow(window, OnSessionBus::LeftOut, [] { QApplication::quit(); });
#else
  QWidget window;
  window.resize(821, 408);
  if (std::find(args.begin(), args.end(), "text") != args.end()) {
    window.setWindowTitle(QString::fromUtf8("QQ空间音乐"));
    QFont small_font = window.font();  // as our window sets it
    small_font.setPixelSize(12);
    window.setFont(small_font);
    for (const PlacedText& placed : kOurTexts) {
      (new QLabel(QString::fromUtf8(placed.text), &window))->setGeometry(placed.place);
    }
  }
  phases.Mark("window made");
  window.show();
  RunAfterFirstPaint(window, [] { QApplication::quit(); });
#endif
  phases.Mark("shown");
  QApplication::exec();
  phases.Mark("first frame");
  std::quick_exit(EXIT_SUCCESS);  // as the program ends
}
