// The program's window playing one song, for bench/play_cost.py, which measures what the process
// costs while it plays against gst-play-1.0 on the same address. The window is started as main()
// starts it; a list answer naming URL is handed over by the fetch, and its row 0 is played as a
// user plays it: selected, and Enter pressed.
//
//   qzbench play-cost URL shown     plays with the window shown, until killed
//   qzbench play-cost URL hidden    the same, the window hidden once the song sounds
//
// Prints a report line "sounding" once the player reports sound; runs on X (Xvfb), not
// offscreen, where nothing of the window would ever be painted.

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>

#include "app/main_window.h"
#include "measurements.h"

namespace {

constexpr int kFillLimitMs = 10000;

int Play(const std::string& address, bool hide) {
  const std::string answer = ListAnswerOf({address});
  MainWindow window(HostOptions{
      .http_get = [answer](const Text&, const std::function<bool()>&) { return answer; }});
  const UserParts parts(window);
  if (!parts.Complete()) return 1;
  StartLikeTheProgram(window);
  if (!FetchList(parts, QStringLiteral("10001"), 1, kFillLimitMs)) {
    std::fprintf(stderr, "play-cost: the list was not filled\n");
    return 1;
  }
  parts.list->setFocus();
  parts.list->setCurrentIndex(parts.list->model()->index(0, 0));
  PressEnter(parts.list);
  QElapsedTimer clock;
  clock.start();
  const auto sounds = [&] { return ReportsSound(window.Player()); };
  if (!RunUntil(clock, 0, 5, sounds).done) {
    std::fprintf(stderr, "play-cost: row 0 did not sound\n");
    return 1;
  }
  PrintEvent("sounding");
  // Without a window manager under Xvfb nothing would honour a minimise; to Qt a minimised
  // window is one that is not exposed, as a hidden one is.
  if (hide) window.hide();
  return QApplication::exec();
}

}  // namespace

int PlayCost(const Args& args) {
  if (args.size() != 2 || (args[1] != "shown" && args[1] != "hidden")) return 2;
  return Play(args[0], args[1] == "hidden");
}
