#include "app/keep_awake.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include "host/desktop/sleep_inhibitor.h"
#include "host/player/player_widget.h"

namespace {

// What the desktop may show the user of why it does not suspend.
QString Reason(const PlayerWidget& player) {
  if (player.Title().isEmpty()) return QStringLiteral("正在播放音乐");
  if (player.Singer().isEmpty()) return QStringLiteral("正在播放: %1").arg(player.Title());
  return QStringLiteral("正在播放: %1 - %2").arg(player.Title(), player.Singer());
}

// Follows the player, and lets go for good when its window closes: the program ends then and runs
// no more turns of the event loop.
class AwakeWhilePlaying : public QObject {
 public:
  explicit AwakeWhilePlaying(PlayerWidget& player)
      : QObject(&player), player_(player), inhibitor_(ApplicationId(), this) {
    connect(&player, &PlayerWidget::SongChanged, this, &AwakeWhilePlaying::Follow);
    connect(&player, &PlayerWidget::StateChanged, this, &AwakeWhilePlaying::Follow);
    connect(&player, &PlayerWidget::OutputLostChanged, this, &AwakeWhilePlaying::Follow);
    player.window()->installEventFilter(this);
    Follow();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      closed_ = true;
      inhibitor_.ReleaseNow();
    }
    return false;
  }

 private:
  static QString ApplicationId() {
    const QString desktop_entry = QGuiApplication::desktopFileName();
    return desktop_entry.isEmpty() ? QStringLiteral("qzmusic") : desktop_entry;
  }

  // Waiting for data still counts as playing: the song goes on by itself, and a stall of a few
  // seconds must not let the machine suspend in the middle of the list.
  void Follow() {
    const bool sounds =
        !closed_ && player_.State() == PlaybackState::Playing && !player_.IsOutputLost();
    inhibitor_.Hold(sounds ? Reason(player_) : QString());
  }

  PlayerWidget& player_;
  SleepInhibitor inhibitor_;
  bool closed_ = false;
};

}  // namespace

void KeepAwakeWhilePlaying(PlayerWidget& player) {
  new AwakeWhilePlaying(player);  // a child of the player
}
