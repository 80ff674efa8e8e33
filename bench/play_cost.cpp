// The program's window playing one song, for bench/play_cost.py, which measures what the process
// costs while it plays against gst-play-1.0 on the same address. The window is started as main()
// starts it (shown, the modules warmed after its first paint); a list answer naming URL is handed
// over by the fetch, and its row 0 is played as a user plays it: selected, and Enter pressed.
//
//   play_cost URL shown     plays with the window shown, until killed
//   play_cost URL hidden    the same, the window hidden once the song sounds
//
// Prints "<CLOCK_MONOTONIC ns> sounding" once the player reports sound; runs on X (Xvfb), not
// offscreen, where nothing of the window would ever be painted.

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <string>

#include "app/after_first_paint.h"
#include "app/chinese_qt_texts.h"
#include "app/main_window.h"
#include "app/warm_up.h"
#include "host/player/player_widget.h"
#include "key_press.h"
#include "play_timing.h"
#include "support/answers.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kFillLimitMs = 10000;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int Play(const std::string& address, bool hide) {
  const std::string answer =
      MusicListAnswer(std::vector<SampleSong>{{"singer", "tone", address, "note"}});
  MainWindow window(HostOptions{
      .http_get = [answer](const Text&, const std::function<bool()>&) { return answer; }});
  auto* view = window.findChild<QAbstractItemView*>(QString::fromUtf8("歌曲列表框"));
  auto* box = window.findChild<QLineEdit*>(QString::fromUtf8("QQ号码编辑框"));
  if (view == nullptr || box == nullptr) return 1;

  QEventLoop painted;
  window.show();
  RunAfterFirstPaint(window, [&] {
    WarmModulesInBackground();
    painted.quit();
  });
  painted.exec();

  QElapsedTimer clock;
  clock.start();
  box->setText(QStringLiteral("10001"));
  PressEnter(box);
  const auto filled = [&] { return view->model()->rowCount() == 1; };
  if (!RunUntil(clock, 0, 5, filled, kFillLimitMs).done) {
    std::fprintf(stderr, "play_cost: the list was not filled\n");
    return 1;
  }
  view->setFocus();
  view->setCurrentIndex(view->model()->index(0, 0));
  PressEnter(view);
  const auto sounds = [&] { return ReportsSound(window.Player()); };
  if (!RunUntil(clock, clock.nsecsElapsed(), 5, sounds).done) {
    std::fprintf(stderr, "play_cost: row 0 did not sound\n");
    return 1;
  }
  std::printf("%" PRId64 " sounding\n", MonotonicNs());
  std::fflush(stdout);
  // Without a window manager under Xvfb nothing would honour a minimise; to Qt a minimised
  // window is one that is not exposed, as a hidden one is.
  if (hide) window.hide();
  return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
  // Loopback only: a proxy of the environment would carry the song elsewhere.
  UnsetProxyVariables();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qzmusic"));
  UseChineseQtTexts(application);
  const std::string mode = argc > 2 ? argv[2] : "";
  if (argc != 3 || (mode != "shown" && mode != "hidden")) {
    std::fprintf(stderr, "usage: play_cost URL shown|hidden\n");
    return 2;
  }
  return Play(argv[1], mode == "hidden");
}
