// The program's window, offscreen, started as main() starts it, playing a list through for
// bench/gap_bench.py, which serves the songs, records the sound server's output and compares.
// The list is fetched as a user fetches one (a number typed, the button clicked), from a fetch
// that answers with the addresses given; 连续播放 is clicked on and row 0 double-clicked. Every
// line on stdout is a report line (harness.h: NarratePlayer's, and these):
//
//   rows N          the list shows its N rows
//   mpris 0|1       whether the player is on the session bus (--mpris)
//   play            just before the double-click on row 0
//   ended URL       the player's Ended: URL played to its end
//   box             a message box came up (an address could not be played): the run ends
//   over, limit     the last row ended; the time ran out
//
//   qzbench list-play [--mpris] LIMIT_S URL...   until the last address ended, a box came up or
//                                                LIMIT_S

#include <QAbstractItemView>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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

#include "app/main_window.h"
#include "host/player/player_widget.h"
#include "measurements.h"

namespace {

constexpr int kListLimitMs = 15000;

void EndAfterLast(PlayerWidget& player, const QUrl& last, bool& over) {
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
      PrintEvent("box");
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

int PlayList(double limit_s, const std::vector<std::string>& addresses, bool mpris) {
  const std::string answer = ListAnswerOf(addresses);
  MainWindow window(
      {.http_get = [answer](const Text&, const std::function<bool()>&) { return Text(answer); }});
  const UserParts parts(window);
  if (!parts.Complete()) return 1;
  PlayerWidget& player = window.Player();
  bool over = false;
  NarratePlayer(player);
  EndAfterLast(player, QUrl(QString::fromStdString(addresses.back())), over);
  EndOnMessageBox();
  StartLikeTheProgram(window, mpris);
  if (mpris) {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const bool published =
        bus != nullptr &&
        bus->isServiceRegistered(QStringLiteral("org.mpris.MediaPlayer2.qzmusic")).value();
    PrintEvent("mpris", published ? QStringLiteral("1") : QStringLiteral("0"));
  }

  parts.number_box->setText(QStringLiteral("10001"));
  parts.fetch->click();
  QElapsedTimer clock;
  clock.start();
  const int count = static_cast<int>(addresses.size());
  if (!RunUntil(
           clock, 0, 5, [&] { return parts.list->model()->rowCount() == count; }, kListLimitMs)
           .done) {
    std::fprintf(stderr, "qzbench list-play: the list did not show its %d rows\n", count);
    return 1;
  }
  PrintEvent("rows", QString::number(count));
  parts.continuous->click();
  if (player.Mode() != PlayMode::Continuous) {
    std::fprintf(stderr, "qzbench list-play: 连续播放 did not switch on\n");
    return 1;
  }
  const QModelIndex first = parts.list->model()->index(0, 1);
  PrintEvent("play");
  DoubleClick(parts.list->viewport(), parts.list->visualRect(first).center());
  const Span span = RunUntil(
      clock, clock.nsecsElapsed(), 5, [&] { return over; }, static_cast<int>(limit_s * 1000));
  PrintEvent(span.done ? "over" : "limit");
  return 0;
}

}  // namespace

int ListPlay(const Args& given) {
  Args args = given;
  const bool mpris = !args.empty() && args[0] == "--mpris";
  if (mpris) args.erase(args.begin());
  if (args.size() < 2) return 2;
  return PlayList(std::stod(args[0]), Args(args.begin() + 1, args.end()), mpris);
}
