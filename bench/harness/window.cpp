/*
 * Drives the program's window as a user would and reports what its player does, one timestamped
 * line per event on stdout. UserParts finds the widgets, StartLikeTheProgram waits in a nested
 * loop for the window to come up, and FetchList types a number, presses Enter and polls the list
 * through RunUntil. NarratePlayer turns the player's signals into PrintEvent lines, and
 * PipelineWatch adds the state changes that no signal carries.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QDynamicPropertyChangeEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "app/main_window.h"
#include "app/program_start.h"
#include "harness.h"
#include "host/player/player_widget.h"
#include "support/answers.h"

// Looked up by object name, so a renamed widget leaves its pointer null; Complete must hold before
// FetchList uses the parts.
UserParts::UserParts(const MainWindow& window)
    : list(window.findChild<QAbstractItemView*>(QString::fromUtf8("歌曲列表框"))),
      number_box(window.findChild<QLineEdit*>(QString::fromUtf8("QQ号码编辑框"))),
      message(window.findChild<QLabel*>(QStringLiteral("MessagePane"))),
      fetch(window.findChild<QPushButton*>(QString::fromUtf8("按钮1"))),
      continuous(window.findChild<QToolButton*>(QStringLiteral("continuous"))) {}

bool UserParts::Complete() const {
  return list != nullptr && number_box != nullptr && message != nullptr && fetch != nullptr &&
         continuous != nullptr;
}

void StartLikeTheProgram(MainWindow& window, bool on_session_bus) {
  QEventLoop painted;
  ShowWindow(window, on_session_bus ? OnSessionBus::Published : OnSessionBus::LeftOut,
             [&painted] { painted.quit(); });
  painted.exec();
}

void PressEnter(QWidget* target) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // sendEvent delivers before it returns, so the event can live on the stack.
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

bool FetchList(const UserParts& parts, const QString& number, int rows, int limit_ms) {
  QElapsedTimer clock;
  clock.start();
  parts.number_box->setText(number);
  PressEnter(parts.number_box);
  // An exact count: a list already holding that many rows ends the wait at the first tick.
  const auto shown = [&] { return parts.list->model()->rowCount() == rows; };
  return RunUntil(clock, 0, 5, shown, limit_ms).done;
}

// Texts are numbered by position, so addresses[2] comes with singer2, tone2 and note2.
std::string ListAnswerOf(const std::vector<std::string>& addresses) {
  std::vector<SampleSong> songs;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    const std::string n = std::to_string(i);
    songs.push_back({"singer" + n, "tone" + n, addresses[i], "note" + n});
  }
  return MusicListAnswer(songs);
}

// The clock is system-wide, so these times can be set against those another process on the machine
// takes from it.
std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void PrintEvent(const char* event, const QString& detail) {
  std::printf("%" PRId64 " %s%s%s\n", MonotonicNs(), event, detail.isEmpty() ? "" : " ",
              detail.toUtf8().constData());
  // Into a pipe or file stdout is normally block-buffered; without the flush a reader would get
  // the line late, or never if the process is killed.
  std::fflush(stdout);
}

QString StateName(PlaybackState state) {
  switch (state) {
    case PlaybackState::Playing:
      return QStringLiteral("playing");
    case PlaybackState::Paused:
      return QStringLiteral("paused");
    case PlaybackState::Stopped:
      break;
  }
  return QStringLiteral("stopped");
}

namespace {

// Each address's playback is a new child of the player; its properties change without a signal.
class PipelineWatch : public QObject {
 public:
  explicit PipelineWatch(PlayerWidget& player) : QObject(&player), player_(player) {
    player.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &player_ && event->type() == QEvent::ChildAdded) {
      // ChildAdded can arrive while the child is still being constructed, before it has its name;
      // so non-widget children are all watched, and the name is checked when a property changes.
      QObject* child = static_cast<QChildEvent*>(event)->child();
      if (!child->isWidgetType() && child != this) child->installEventFilter(this);
    } else if (event->type() == QEvent::DynamicPropertyChange &&
               watched->objectName() == QStringLiteral("mediaPlayback") &&
               static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "state") {
      const QString state = watched->property("state").toString();
      // state_ is shared by successive playbacks: if one is playing and the next reports playing
      // too, only one line is printed.
      if (state != state_) {
        state_ = state;
        PrintEvent("pipeline", state);
      }
    }
    // False passes the event on to its receiver; the watch only looks on.
    return false;
  }

 private:
  PlayerWidget& player_;
  QString state_;
};

}  // namespace

// Call once per player: a second call would connect again and print the events twice. The player
// is also the context object, so the connections end with it.
void NarratePlayer(PlayerWidget& player) {
  QObject::connect(&player, &PlayerWidget::SongChanged, &player,
                   [&player] { PrintEvent("song", player.Url().toString()); });
  QObject::connect(&player, &PlayerWidget::FollowingStarted, &player,
                   [&player] { PrintEvent("following", player.Url().toString()); });
  QObject::connect(&player, &PlayerWidget::StateChanged, &player,
                   [](PlaybackState state) { PrintEvent("state", StateName(state)); });
  QObject::connect(&player, &PlayerWidget::BufferingChanged, &player,
                   [](int percent) { PrintEvent("buffering", QString::number(percent)); });
  QObject::connect(&player, &PlayerWidget::OutputLostChanged, &player,
                   [](bool lost) { PrintEvent("nooutput", QString::number(lost ? 1 : 0)); });
  QObject::connect(&player, &PlayerWidget::NextRequested, &player, [] { PrintEvent("next"); });
  QObject::connect(&player, &PlayerWidget::Error, &player, [] { PrintEvent("error"); });
  new PipelineWatch(player);  // the player's child: it lives as long
}
