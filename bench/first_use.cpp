// A fresh process's first song or first list against its later ones, offscreen, the program's
// window started as main() starts it: shown, and after its first paint the modules warmed in the
// background; the user acts half a second later. Prints the first and the median of the later
// ones; bench/first_use_ratio.py runs it as several fresh processes.
//
//   first_use play [later]     first_ms, warm_ms: from SetUrl until the player reports sound,
//                              addresses of the player tests' clip server on loopback
//   first_use extract [later]  first_ms, warm_ms: from Enter in the QQ box (10003, 10,000 songs)
//                              until the last row and its count show; http_proxy must lead to
//                              tools/qz_emulator.py

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/after_first_paint.h"
#include "app/chinese_qt_texts.h"
#include "app/main_window.h"
#include "app/warm_up.h"
#include "clip_server_thread.h"
#include "host/player/player_widget.h"
#include "play_timing.h"

namespace {

constexpr int kUserPauseMs = 500;  // from the warm-up's start to the user's first act
constexpr int kPlayPauseMs = 150;  // between later plays, as in play_bench
constexpr int kSongs = 10000;
constexpr int kExtractLimitMs = 30000;

// Shows the window and returns half a second after its first paint, the warm-up started then.
void StartLikeTheProgram(MainWindow& window) {
  QEventLoop loop;
  window.show();
  RunAfterFirstPaint(window, [&loop] {
    WarmModulesInBackground();
    QTimer::singleShot(kUserPauseMs, &loop, &QEventLoop::quit);
  });
  loop.exec();
}

void PrintFigures(double first_ms, std::vector<double> later_ms) {
  std::printf("first_ms: %.1f\nwarm_ms: %.1f\n", first_ms, Median(std::move(later_ms)));
}

int Play(int later) {
  ClipServerThread server;
  if (!server.Listening()) return 1;
  MainWindow window;
  auto* player = window.findChild<PlayerWidget*>();
  if (player == nullptr) return 1;
  StartLikeTheProgram(window);
  const Span first = PlayUntilSound(*player, server.Clip(0), 1);
  if (!first.done) return 1;
  std::vector<double> warm;
  for (int i = 1; i <= later; ++i) {
    Idle(kPlayPauseMs);
    const Span span = PlayUntilSound(*player, server.Clip(i), 1);
    if (!span.done) return 1;
    warm.push_back(span.ms);
  }
  PrintFigures(first.ms, warm);
  return 0;
}

void PressEnter(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

int Extract(int later) {
  MainWindow window;
  auto* view = window.findChild<QAbstractItemView*>(QString::fromUtf8("歌曲列表框"));
  auto* message = window.findChild<QLabel*>(QStringLiteral("MessagePane"));
  auto* box = window.findChild<QLineEdit*>(QString::fromUtf8("QQ号码编辑框"));
  if (view == nullptr || message == nullptr || box == nullptr) return 1;
  StartLikeTheProgram(window);
  box->setText(QStringLiteral("10003"));
  // Enter empties the list at once, so a later fetch is not seen done before it starts.
  const auto fetch = [&] {
    QElapsedTimer clock;
    clock.start();
    const qint64 start = clock.nsecsElapsed();
    PressEnter(box);
    return RunUntil(
        clock, start, 5,
        [&] {
          return view->model()->rowCount() == kSongs &&
                 message->text().contains(QString::number(kSongs));
        },
        kExtractLimitMs);
  };
  const Span first = fetch();
  if (!first.done) return 1;
  std::vector<double> warm;
  for (int i = 0; i < later; ++i) {
    Idle(kUserPauseMs);
    const Span span = fetch();
    if (!span.done) return 1;
    warm.push_back(span.ms);
  }
  PrintFigures(first.ms, warm);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qzmusic"));
  UseChineseQtTexts(application);
  const std::string mode = argc > 1 ? argv[1] : "";
  const int later = argc > 2 ? std::max(1, std::stoi(argv[2])) : 0;
  int status = 2;
  if (mode == "play") {
    // Loopback only: a proxy of the environment would carry the clips elsewhere.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
      qunsetenv(name);
    }
    status = Play(later > 0 ? later : 5);
  } else if (mode == "extract") {
    status = Extract(later > 0 ? later : 3);
  } else {
    std::fprintf(stderr, "usage: first_use play [later] | extract [later]\n");
  }
  if (status == 1) std::fprintf(stderr, "first_use %s failed\n", mode.c_str());
  return status;
}
