// The program's window, offscreen, playing a list through for bench/gap_bench.py, which serves
// the songs, records the sound server's output and compares. The list is fetched as a user
// fetches one (a number typed, the button clicked), from a fetch that answers with the addresses
// given; 连续播放 is clicked on and row 0 double-clicked. Every line on stdout is
// "<CLOCK_MONOTONIC ns> <event> [detail]" (event_line.h):
//
//   rows N          the list shows its N rows
//   mpris 0|1       whether the player is on the session bus (--mpris)
//   play            just before the double-click on row 0
//   song URL        the player's SongChanged: the address it plays or shows now
//   following URL   its FollowingStarted: the prepared row began right after the one before
//   state S         its StateChanged (playing, paused, stopped)
//   pipeline S      the media module's own pipeline state ("mediaPlayback" child's "state")
//   buffering N     its BufferingChanged (-1: no longer waiting)
//   next            its NextRequested (the window has already chosen the row by then)
//   ended URL       its Ended: URL played to its end
//   error           a message box came up (an address could not be played): the run ends
//   over, limit     the last row ended; the time ran out
//
//   list_play [--mpris] LIMIT_S URL...   until the last address ended, a box came up or LIMIT_S

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/chinese_qt_texts.h"
#include "app/main_window.h"
#include "app/mpris_bridge.h"
#include "event_line.h"
#include "host/player/player_widget.h"
#include "pipeline_watch.h"
#include "play_timing.h"
#include "support/answers.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kListLimitMs = 15000;

void Narrate(PlayerWidget& player, const QUrl& last, bool& over) {
  QObject::connect(&player, &PlayerWidget::SongChanged, &player,
                   [&player] { PrintEvent("song", player.Url().toString()); });
  QObject::connect(&player, &PlayerWidget::FollowingStarted, &player,
                   [&player] { PrintEvent("following", player.Url().toString()); });
  QObject::connect(&player, &PlayerWidget::StateChanged, &player,
                   [](PlaybackState state) { PrintEvent("state", StateName(state)); });
  QObject::connect(&player, &PlayerWidget::BufferingChanged, &player,
                   [](int percent) { PrintEvent("buffering", QString::number(percent)); });
  QObject::connect(&player, &PlayerWidget::NextRequested, &player, [] { PrintEvent("next"); });
  QObject::connect(&player, &PlayerWidget::Ended, &player, [&player, last, &over] {
    PrintEvent("ended", player.Url().toString());
    if (player.Url() == last) over = true;
  });
}

// The window answers an address that cannot be played with a question in a modal box, which
// nobody here would answer.
void EndOnMessageBox() {
  auto* look = new QTimer(QApplication::instance());
  QObject::connect(look, &QTimer::timeout, [] {
    if (QApplication::activeModalWidget() != nullptr) {
      PrintEvent("error");
      std::_Exit(1);
    }
  });
  look->start(50);
}

void DoubleClick(QWidget* viewport, QPoint at) {
  for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
}

int PlayList(double limit_s, const std::vector<QUrl>& addresses, bool mpris) {
  std::vector<SampleSong> songs;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const std::string n = std::to_string(i);
    songs.push_back({"singer" + n, "tone" + n, addresses[i].toString().toStdString(), ""});
  }
  const std::string answer = MusicListAnswer(songs);
  MainWindow window(
      {.http_get = [answer](const Text&, const std::function<bool()>&) { return Text(answer); }});
  window.show();
  auto* view = window.findChild<QAbstractItemView*>(QStringLiteral("歌曲列表框"));
  auto* box = window.findChild<QLineEdit*>(QStringLiteral("QQ号码编辑框"));
  auto* fetch = window.findChild<QPushButton*>(QStringLiteral("按钮1"));
  auto* continuous = window.findChild<QToolButton*>(QStringLiteral("continuous"));
  if (view == nullptr || box == nullptr || fetch == nullptr || continuous == nullptr) return 1;
  PlayerWidget& player = window.Player();
  bool over = false;
  Narrate(player, addresses.back(), over);
  PipelineWatch pipelines(player);
  EndOnMessageBox();
  if (mpris) PrintEvent("mpris", PublishMpris(player) ? QStringLiteral("1") : QStringLiteral("0"));

  box->setText(QStringLiteral("10001"));
  fetch->click();
  QElapsedTimer clock;
  clock.start();
  const int count = static_cast<int>(addresses.size());
  if (!RunUntil(
           clock, 0, 5, [&] { return view->model()->rowCount() == count; }, kListLimitMs)
           .done) {
    std::fprintf(stderr, "list_play: the list did not show its %d rows\n", count);
    return 1;
  }
  PrintEvent("rows", QString::number(count));
  continuous->click();
  if (player.Mode() != PlayMode::Continuous) {
    std::fprintf(stderr, "list_play: 连续播放 did not switch on\n");
    return 1;
  }
  const QModelIndex first = view->model()->index(0, 1);
  PrintEvent("play");
  DoubleClick(view->viewport(), view->visualRect(first).center());
  const Span span = RunUntil(
      clock, clock.nsecsElapsed(), 5, [&] { return over; }, static_cast<int>(limit_s * 1000));
  PrintEvent(span.done ? "over" : "limit");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Loopback only: a proxy of the environment would carry the addresses elsewhere.
  UnsetProxyVariables();
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("qzmusic"));
  UseChineseQtTexts(application);
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool mpris = !args.empty() && args[0] == "--mpris";
  if (mpris) args.erase(args.begin());
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: list_play [--mpris] LIMIT_S URL...\n");
    return 2;
  }
  std::vector<QUrl> addresses;
  for (std::size_t i = 1; i < args.size(); ++i) {
    addresses.emplace_back(QString::fromStdString(args[i]));
  }
  return PlayList(std::stod(args[0]), addresses, mpris);
}
