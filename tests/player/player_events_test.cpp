// 播放器1's side of what a playback reports, over a fake playback so that each report comes
// exactly where a case needs it: one Error per failed address and none from a playback left
// behind, a wait for data shown as such while the user still means to play, the end of a stream.

#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include "fake_playback.h"
#include "host/player/player_widget.h"
#include "player_probe.h"

namespace {

// What happens to the widget, in order. "First" and "second" are the playbacks opened first and
// second, which report through the events the widget gave them.
enum class Step { PlayFirstAddress, PlaySecondAddress, FirstFails, SecondFails, Stop, Clear };

const QUrl kFirstAddress(QStringLiteral("http://127.0.0.1:9/first.wav"));
const QUrl kSecondAddress(QStringLiteral("http://127.0.0.1:9/second.wav"));

}  // namespace

Q_DECLARE_METATYPE(QList<Step>)

class PlayerEventsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { FakeOpenings().clear(); }
  void RaisesOneErrorPerFailedAddress_data();
  void RaisesOneErrorPerFailedAddress();
  void ShowsAWaitForDataWhileStillPlaying_data();
  void ShowsAWaitForDataWhileStillPlaying();
  void TheEndOfTheStreamStops();
  void ThePositionIsAskedForOnlyAsOftenAsTheBarShowsIt();
};

void PlayerEventsTest::RaisesOneErrorPerFailedAddress_data() {
  QTest::addColumn<QList<Step>>("steps");
  QTest::addColumn<int>("errors");
  using enum Step;
  QTest::newRow("failed twice for one address")
      << QList<Step>{PlayFirstAddress, FirstFails, FirstFails} << 1;
  QTest::newRow("from the address left behind")
      << QList<Step>{PlayFirstAddress, PlaySecondAddress, FirstFails} << 0;
  QTest::newRow("after a stop") << QList<Step>{PlayFirstAddress, Stop, FirstFails} << 0;
  QTest::newRow("after an empty address") << QList<Step>{PlayFirstAddress, Clear, FirstFails} << 0;
  QTest::newRow("the next address after a failure")
      << QList<Step>{PlayFirstAddress, FirstFails, PlaySecondAddress, SecondFails} << 2;
  QTest::newRow("the failed address again, late")
      << QList<Step>{PlayFirstAddress, FirstFails, PlaySecondAddress, SecondFails, FirstFails} << 2;
}

void PlayerEventsTest::RaisesOneErrorPerFailedAddress() {
  QFETCH(QList<Step>, steps);
  QFETCH(int, errors);
  PlayerWidget widget(nullptr, &OpenFakeMedia);
  QSignalSpy raised(&widget, &PlayerWidget::Error);

  for (const Step step : steps) {
    switch (step) {
      case Step::PlayFirstAddress:
        widget.SetUrl(kFirstAddress);
        break;
      case Step::PlaySecondAddress:
        widget.SetUrl(kSecondAddress);
        break;
      case Step::FirstFails:
        FakeEvents(0).failed();
        break;
      case Step::SecondFails:
        FakeEvents(1).failed();
        break;
      case Step::Stop:
        widget.Stop();
        break;
      case Step::Clear:
        widget.SetUrl(QUrl());
        break;
    }
  }

  QCOMPARE(raised.count(), errors);
  QCOMPARE(FakeOpenings().size(), steps.contains(Step::PlaySecondAddress) ? 2U : 1U);
  if (errors > 0) {  // the last address failed: its playback is gone and nothing plays
    QVERIFY(PlaybackOf(widget) == nullptr);
    QCOMPARE(widget.State(), PlaybackState::Stopped);
  }
}

void PlayerEventsTest::ShowsAWaitForDataWhileStillPlaying_data() {
  QTest::addColumn<QList<int>>("reported");  // buffering percents, in order
  QTest::addColumn<QString>("time");
  QTest::addColumn<int>("percent");
  QTest::addColumn<QList<int>>("signalled");  // BufferingChanged's values, in order
  QTest::newRow("waiting") << QList<int>{40} << QStringLiteral("缓冲中 40%") << 40
                           << QList<int>{40};
  QTest::newRow("filling up") << QList<int>{40, 75} << QStringLiteral("缓冲中 75%") << 75
                              << QList<int>{40, 75};
  QTest::newRow("playing on") << QList<int>{40, 100} << QStringLiteral("0:05 / 0:30") << -1
                              << QList<int>{40, -1};
  QTest::newRow("playing on without a wait")
      << QList<int>{100} << QStringLiteral("0:05 / 0:30") << -1 << QList<int>{};
}

void PlayerEventsTest::ShowsAWaitForDataWhileStillPlaying() {
  QFETCH(QList<int>, reported);
  QFETCH(QString, time);
  QFETCH(int, percent);
  QFETCH(QList<int>, signalled);
  PlayerWidget widget(nullptr, &OpenFakeMedia);
  widget.SetUrl(kFirstAddress);
  const MediaEvents events = FakeEvents(0);
  events.duration_changed(30000);
  events.position_changed(5000);
  QCOMPARE(widget.State(), PlaybackState::Playing);
  QSignalSpy states(&widget, &PlayerWidget::StateChanged);
  QSignalSpy waits(&widget, &PlayerWidget::BufferingChanged);

  for (const int reported_percent : reported) {
    events.buffering(reported_percent);
  }

  QCOMPARE(TimeText(widget), time);
  QCOMPARE(widget.BufferingPercent(), percent);
  QList<int> seen;
  for (const QList<QVariant>& wait : std::as_const(waits)) {
    seen.append(wait.at(0).toInt());
  }
  QCOMPARE(seen, signalled);
  // The user asked to play and still does: the button offers a pause.
  QCOMPARE(widget.State(), PlaybackState::Playing);
  QVERIFY(states.isEmpty());
  QCOMPARE(Button(widget, "playPause")->toolTip(), QStringLiteral("暂停"));
}

void PlayerEventsTest::TheEndOfTheStreamStops() {
  PlayerWidget widget(nullptr, &OpenFakeMedia);
  QSignalSpy raised(&widget, &PlayerWidget::Error);
  widget.SetUrl(kFirstAddress);
  const MediaEvents events = FakeEvents(0);
  events.duration_changed(30000);
  events.position_changed(30000);
  QSignalSpy states(&widget, &PlayerWidget::StateChanged);

  events.ended();

  QCOMPARE(widget.State(), PlaybackState::Stopped);
  QCOMPARE(states.count(), 1);
  QCOMPARE(states.first().first().value<PlaybackState>(), PlaybackState::Stopped);
  QCOMPARE(Button(widget, "playPause")->toolTip(), QStringLiteral("播放"));
  QVERIFY(Button(widget, "playPause")->isEnabled());  // the address stays, to play again
  QCOMPARE(widget.BufferingPercent(), -1);
  QCOMPARE(raised.count(), 0);
}

// A pixel of the seek bar, at most a second (the time text); nothing while hidden.
void PlayerEventsTest::ThePositionIsAskedForOnlyAsOftenAsTheBarShowsIt() {
  PlayerWidget widget(nullptr, OpenFakeMedia);
  widget.resize(799, 62);
  widget.SetUrl(QUrl(QStringLiteral("http://127.0.0.1:9/long.mp3")));
  const auto step = [] { return FakeOpenings().back().report_step; };
  QCOMPARE(step(), 0);  // never shown

  widget.show();
  QCOMPARE(step(), 1000);                  // the length unknown: the time text's second
  FakeEvents(0).duration_changed(240000);  // four minutes
  const int pixels = widget.findChild<QSlider*>(QStringLiteral("seek"))->width();
  QVERIFY(pixels > 100);
  QCOMPARE(step(), 240000 / pixels);
  FakeEvents(0).duration_changed(2000);
  QCOMPARE(step(), 16);  // a screen's frame at most

  widget.hide();
  QCOMPARE(step(), 0);
  widget.show();
  QCOMPARE(step(), 16);
}

QTEST_MAIN(PlayerEventsTest)
#include "player_events_test.moc"
