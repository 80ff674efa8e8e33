// 播放器1's side of what a playback reports, over a fake playback so that each report comes
// exactly where a case needs it: one Error per failed address and none from a playback left
// behind, a wait for data shown as such while the user still means to play, the end of a stream;
// what is and is not the address's fault, and a length not known.

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "fake_playback.h"
#include "host/player/player_widget.h"
#include "player_probe.h"

namespace {

// What happens to the widget, in order. "First" and "second" are the playbacks opened first and
// second, which report through the events the widget gave them.
enum class Step { PlayFirstAddress, PlaySecondAddress, FirstFails, SecondFails, Stop, Clear };

const QUrl kFirstAddress(QStringLiteral("http://127.0.0.1:9/first.wav"));
const QUrl kSecondAddress(QStringLiteral("http://127.0.0.1:9/second.wav"));

// 中文 as a browser asks for it (UTF-8), and as an old host may have stored it (GBK).
const QUrl kChineseName(QStringLiteral("http://127.0.0.1:9/%E4%B8%AD%E6%96%87.mp3"));
// The same two characters from their GBK bytes, D6 D0 and CE C4; UTF-8 takes three bytes for each.
// This is the address the widget is expected to open by itself once the UTF-8 form is not found.
const QUrl kChineseNameInGbk(QStringLiteral("http://127.0.0.1:9/%D6%D0%CE%C4.mp3"));

// Builds the failure a playback would report for a kind. Only a missing plugin carries texts; the
// other kinds leave both lists empty. The description set here comes back inside the notice, so it
// has to agree with the tail expected in the row "a plugin missing".
MediaFailure Failure(MediaFailure::Kind kind) {
  MediaFailure failure{.kind = kind, .missing = {}, .installer_details = {}};
  if (kind == MediaFailure::Kind::kMissingPlugin) {
    failure.missing = QStringList{QStringLiteral("Advanced Streaming Format (ASF) demuxer")};
    failure.installer_details = QStringList{QStringLiteral(
        "gstreamer|1.0|qzmusic|Advanced Streaming Format (ASF) demuxer|decoder-video/x-ms-asf")};
  }
  return failure;
}

}  // namespace

// Test columns travel as QVariant, so their types have to be known to Qt's meta-type system. The
// macro specialises a Qt template and therefore stands outside the anonymous namespace, though
// Step itself is inside it.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(MediaFailure::Kind)
Q_DECLARE_METATYPE(QList<MediaFailure::Kind>)

class PlayerEventsTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls this before each test function and each data row. With the list emptied,
  // FakeEvents(0) is the first playback of the current row, and the number of openings starts from
  // zero.
  void init() { FakeOpenings().clear(); }
  void RaisesOneErrorPerFailedAddress_data();
  void RaisesOneErrorPerFailedAddress();
  void ShowsAWaitForDataWhileStillPlaying_data();
  void ShowsAWaitForDataWhileStillPlaying();
  void OnlyAFaultOfTheAddressIsAnError_data();
  void OnlyAFaultOfTheAddressIsAnError();
  void ALengthNotKnownIsShownSoAndCannotBeSought();
  void TheEndOfTheStreamStops();
  void ThePositionIsAskedForOnlyAsOftenAsTheTimeTextShowsIt();
  void TheBarMovesByItselfWhileThePositionAdvances_data();
  void TheBarMovesByItselfWhileThePositionAdvances();
  void TheTimeTextFitsItsPlace();
};

void PlayerEventsTest::RaisesOneErrorPerFailedAddress_data() {
  QTest::addColumn<QList<Step>>("steps");
  QTest::addColumn<int>("errors");
  using enum Step;
  // The first report ends the address and counts as 1; the second comes from a playback already
  // given up, so the total stays 1.
  QTest::newRow("failed twice for one address")
      << QList<Step>{PlayFirstAddress, FirstFails, FirstFails} << 1;
  // The failure arrives when the widget has moved on to the second address, so it must neither
  // raise an Error nor count against the address now playing.
  QTest::newRow("from the address left behind")
      << QList<Step>{PlayFirstAddress, PlaySecondAddress, FirstFails} << 0;
  QTest::newRow("after a stop") << QList<Step>{PlayFirstAddress, Stop, FirstFails} << 0;
  QTest::newRow("after an empty address") << QList<Step>{PlayFirstAddress, Clear, FirstFails} << 0;
  QTest::newRow("the next address after a failure")
      << QList<Step>{PlayFirstAddress, FirstFails, PlaySecondAddress, SecondFails} << 2;
  // The count goes 1 for the first address and 2 for the second; the late report of the first then
  // adds nothing, even though no other playback has taken over.
  QTest::newRow("the failed address again, late")
      << QList<Step>{PlayFirstAddress, FirstFails, PlaySecondAddress, SecondFails, FirstFails} << 2;
}

// Replays the row's steps on one widget, then checks the totals. A playback is addressed by the
// order in which it was opened, so a row has to play an address before it lets that address fail.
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
        // Index 0 stays the first opening even after a second address was set. That is how a
        // playback left behind can still speak up.
        FakeEvents(0).failed({});
        break;
      case Step::SecondFails:
        FakeEvents(1).failed({});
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
  // One playback per address set: a failure, a stop or an empty address must not open another. The
  // sizes are unsigned, hence 2U and 1U.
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
  // Each row gives the percents reported, then the text, the percent and the signals they must
  // lead to. While waiting, the percent takes the place of the time text.
  QTest::newRow("waiting") << QList<int>{40} << QStringLiteral("缓冲中 40%") << 40
                           << QList<int>{40};
  QTest::newRow("filling up") << QList<int>{40, 75} << QStringLiteral("缓冲中 75%") << 75
                              << QList<int>{40, 75};
  // 100 ends the wait: the percent falls back to -1, which stands for no wait, the signal carries
  // that same -1 rather than 100, and the time text returns.
  QTest::newRow("playing on") << QList<int>{40, 100} << QStringLiteral("0:05 / 0:30") << -1
                              << QList<int>{40, -1};
  // No wait was shown, so 100 changes nothing and BufferingChanged stays silent: the expected list
  // is empty, not a single -1.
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
  // Length and position come first so that the time text has something to return to after a wait:
  // 30000 ms and 5000 ms read as 0:05 / 0:30.
  events.duration_changed(30000);
  events.position_changed(5000, false);
  QCOMPARE(widget.State(), PlaybackState::Playing);
  // Both spies start only now, after the address was set and is playing, so they record nothing
  // but what the buffering reports cause.
  QSignalSpy states(&widget, &PlayerWidget::StateChanged);
  QSignalSpy waits(&widget, &PlayerWidget::BufferingChanged);

  for (const int reported_percent : reported) {
    events.buffering(reported_percent);
  }

  QCOMPARE(TimeText(widget), time);
  QCOMPARE(widget.BufferingPercent(), percent);
  QList<int> seen;
  // as_const keeps the loop from detaching the spy's list. Each entry holds the arguments of one
  // signal, the percent being the first.
  for (const QList<QVariant>& wait : std::as_const(waits)) {
    seen.append(wait.at(0).toInt());
  }
  QCOMPARE(seen, signalled);
  // The user asked to play and still does: the button offers a pause.
  QCOMPARE(widget.State(), PlaybackState::Playing);
  QVERIFY(states.isEmpty());
  QCOMPARE(Button(widget, "playPause")->accessibleName(), QStringLiteral("暂停"));
}

void PlayerEventsTest::OnlyAFaultOfTheAddressIsAnError_data() {
  QTest::addColumn<QUrl>("address");
  QTest::addColumn<QList<MediaFailure::Kind>>("failures");  // of each playback opened, in turn
  QTest::addColumn<QList<QUrl>>("opened");
  QTest::addColumn<int>("errors");
  QTest::addColumn<QString>("notice");  // part of what the player says
  using enum MediaFailure::Kind;
  QTest::newRow("unplayable") << kFirstAddress << QList{kUnplayable} << QList{kFirstAddress} << 1
                              << QString();
  // A missing plugin is a fault of this machine, not of the address: no Error, but a notice that
  // names the missing plugin and the package to install.
  QTest::newRow("a plugin missing")
      << kFirstAddress << QList{kMissingPlugin} << QList{kFirstAddress} << 0
      << QStringLiteral(
             "(Advanced Streaming Format (ASF) demuxer),请安装 gstreamer1.0-plugins-ugly.");
  // The name is plain ASCII, whose bytes are the same in UTF-8 and GBK, so there is no second form
  // to try and the Error comes with the first failure.
  QTest::newRow("not found, no other form")
      << kFirstAddress << QList{kNotFound} << QList{kFirstAddress} << 1 << QString();
  QTest::newRow("not found, found in GBK")
      << kChineseName << QList{kNotFound} << QList{kChineseName, kChineseNameInGbk} << 0
      << QString();
  // Two playbacks fail, yet both were attempts at one address the caller set, so they add up to
  // one Error.
  QTest::newRow("not found in either form")
      << kChineseName << QList{kNotFound, kNotFound} << QList{kChineseName, kChineseNameInGbk} << 1
      << QString();
  // An unplayable answer means that something was found under this name, so spelling it
  // differently is no remedy and only one playback is opened.
  QTest::newRow("unplayable is not tried in GBK")
      << kChineseName << QList{kUnplayable} << QList{kChineseName} << 1 << QString();
}

// Lets the opened playbacks fail in turn and compares what the widget did about it: the addresses
// it opened, the Errors, CannotPlayHere and the notice.
void PlayerEventsTest::OnlyAFaultOfTheAddressIsAnError() {
  QFETCH(QUrl, address);
  QFETCH(QList<MediaFailure::Kind>, failures);
  QFETCH(QList<QUrl>, opened);
  QFETCH(int, errors);
  QFETCH(QString, notice);
  PlayerWidget widget(nullptr, &OpenFakeMedia);
  // isVisible() is false for any child of a hidden widget, so without this the check of the notice
  // below would fail for the missing plugin.
  widget.show();
  QSignalSpy raised(&widget, &PlayerWidget::Error);
  QSignalSpy cannot_play_here(&widget, &PlayerWidget::CannotPlayHere);
  widget.SetUrl(address);

  for (qsizetype i = 0; i < failures.size(); ++i) {
    // The order matters: the failure at index 1 goes to a playback that exists only because the
    // widget answered the failure at index 0 by opening the GBK form.
    FakeEvents(static_cast<std::size_t>(i)).failed(Failure(failures[i]));
  }

  QList<QUrl> seen;
  for (const FakeOpening& opening : FakeOpenings()) seen << opening.address;
  QCOMPARE(seen, opened);
  QCOMPARE(raised.count(), errors);
  const bool missing = failures.contains(MediaFailure::Kind::kMissingPlugin);
  QCOMPARE(cannot_play_here.count(), missing ? 1 : 0);
  auto* said = widget.findChild<QLabel*>(QStringLiteral("noticeText"));
  QCOMPARE(said->isVisible(), !notice.isEmpty());
  // Only the tail of the notice is fixed by the row; on a mismatch the whole text is printed.
  if (!notice.isEmpty()) QVERIFY2(said->text().endsWith(notice), qPrintable(said->text()));
  // Of the rows, only "not found, found in GBK" gets here.
  if (errors == 0 && !missing) {  // the other form plays on, and is the player's address now
    QCOMPARE(widget.Url(), opened.last());
    QCOMPARE(widget.State(), PlaybackState::Playing);
  }
}

void PlayerEventsTest::ALengthNotKnownIsShownSoAndCannotBeSought() {
  PlayerWidget widget(nullptr, &OpenFakeMedia);
  widget.show();
  widget.SetUrl(kFirstAddress);
  const MediaEvents events = FakeEvents(0);
  auto* bar = widget.findChild<QSlider*>(QStringLiteral("seek"));
  // The stream says it can be sought, but with no length the bar has no range to map a place onto.
  // The widget therefore reports itself as not seekable until both are known.
  events.seekable_changed(true);
  events.position_changed(5000, false);
  QCOMPARE(TimeText(widget), QStringLiteral("0:05 / --:--"));
  QVERIFY(!widget.IsSeekable());
  QVERIFY(!bar->isEnabled());

  // Started after the first checks, so the single count at the end is the change from not seekable
  // to seekable that the length brings.
  QSignalSpy seekable(&widget, &PlayerWidget::SeekableChanged);
  events.duration_changed(30000);  // known once the answer's end came, say
  QCOMPARE(TimeText(widget), QStringLiteral("0:05 / 0:30"));
  QVERIFY(widget.IsSeekable());
  QVERIFY(bar->isEnabled());
  QCOMPARE(seekable.count(), 1);
}

void PlayerEventsTest::TheEndOfTheStreamStops() {
  PlayerWidget widget(nullptr, &OpenFakeMedia);
  QSignalSpy raised(&widget, &PlayerWidget::Error);
  widget.SetUrl(kFirstAddress);
  const MediaEvents events = FakeEvents(0);
  events.duration_changed(30000);
  events.position_changed(30000, false);
  // Started once the address is playing, so that the one state change counted is the stop at the
  // end of the stream.
  QSignalSpy states(&widget, &PlayerWidget::StateChanged);

  events.ended();

  QCOMPARE(widget.State(), PlaybackState::Stopped);
  QCOMPARE(states.count(), 1);
  QCOMPARE(states.first().first().value<PlaybackState>(), PlaybackState::Stopped);
  QCOMPARE(Button(widget, "playPause")->accessibleName(), QStringLiteral("播放"));
  QVERIFY(Button(widget, "playPause")->isEnabled());  // the address stays, to play again
  QCOMPARE(widget.BufferingPercent(), -1);
  QCOMPARE(raised.count(), 0);
}

// The time text's second while shown, nothing while hidden: the bar's pixels in between are the
// widget's own.
void PlayerEventsTest::ThePositionIsAskedForOnlyAsOftenAsTheTimeTextShowsIt() {
  PlayerWidget widget(nullptr, OpenFakeMedia);
  widget.resize(799, 62);
  widget.SetUrl(QUrl(QStringLiteral("http://127.0.0.1:9/long.mp3")));
  // Looks up the newest opening at each call, so it gives the value as it stands then, not a copy
  // from the start.
  const auto shown = [] { return FakeOpenings().back().position_shown; };
  QVERIFY(!shown());  // never shown

  widget.show();
  QVERIFY(shown());
  FakeEvents(0).duration_changed(2000);
  QVERIFY(shown());  // a short song's pixels too

  widget.hide();
  QVERIFY(!shown());
  widget.show();
  QVERIFY(shown());
}

// The number picks the case of the switch in the test function, with 6 falling to its default. A
// new row needs a case of its own there, or it would silently repeat "another address".
void PlayerEventsTest::TheBarMovesByItselfWhileThePositionAdvances_data() {
  QTest::addColumn<int>("stop");
  QTest::newRow("paused") << 0;
  QTest::newRow("waiting for data") << 1;
  QTest::newRow("a position read at a standstill") << 2;
  QTest::newRow("a seek") << 3;
  QTest::newRow("hidden") << 4;
  QTest::newRow("no sound output") << 5;
  QTest::newRow("another address") << 6;
}

// Between two reports a timer moves the bar on by itself. The test first lets it run out before
// the next second, then restarts it with a new report and checks that one event per row stops it.
void PlayerEventsTest::TheBarMovesByItselfWhileThePositionAdvances() {
  QFETCH(int, stop);
  PlayerWidget widget(nullptr, OpenFakeMedia);
  widget.resize(799, 62);
  widget.show();
  widget.SetUrl(kFirstAddress);
  const MediaEvents events = FakeEvents(0);
  auto* bar = widget.findChild<QSlider*>(QStringLiteral("seek"));
  auto* next_pixel = widget.findChild<QTimer*>(QStringLiteral("barStep"));
  // The timer is found by its object name; a rename would otherwise show up as a null pointer used
  // further down.
  QVERIFY(next_pixel != nullptr);
  events.duration_changed(40000);
  events.seekable_changed(true);
  events.position_changed(5000, false);
  QVERIFY(!next_pixel->isActive());  // read while not playing on: nothing to go on from

  // The same position again, now flagged as advancing: the flag alone sets the bar going. The
  // waits below run the event loop, which the timer needs in order to fire.
  events.position_changed(5000, true);
  QTRY_VERIFY(bar->value() > 5000);
  QTRY_VERIFY(!next_pixel->isActive());  // at the last pixel before the next second's report
  QVERIFY(bar->value() < 6000);
  QCOMPARE(TimeText(widget), QStringLiteral("0:05 / 0:40"));
  // Only the bar runs ahead. The text and Position() stay at the last report, 5000, until the next
  // one arrives.
  QCOMPARE(widget.Position(), 5000);

  events.position_changed(6003, true);
  QCOMPARE(TimeText(widget), QStringLiteral("0:06 / 0:40"));
  // The timer had run out before this report, so it is the report that restarted it, and each case
  // below begins with a moving bar.
  QVERIFY(next_pixel->isActive());
  switch (stop) {
    case 0:
      widget.Pause();
      break;
    case 1:
      events.buffering(40);
      break;
    case 2:
      // One millisecond further on, so it is the flag and not a jump in position that has to stop
      // the bar.
      events.position_changed(6003 + 1, false);
      break;
    case 3:
      widget.Seek(20000);
      break;
    case 4:
      widget.hide();
      break;
    case 5:
      events.output_lost(true);
      break;
    default:
      widget.SetUrl(kSecondAddress);
      break;
  }
  // Checked without waiting: the call itself must have stopped the timer. With a retry, a timer
  // that merely ran out by itself would pass as well.
  QVERIFY(!next_pixel->isActive());
}

void PlayerEventsTest::TheTimeTextFitsItsPlace() {
  PlayerWidget widget(nullptr, OpenFakeMedia);
  widget.resize(799, 62);
  widget.show();
  widget.SetUrl(kFirstAddress);
  const MediaEvents events = FakeEvents(0);
  auto* time = widget.findChild<QLabel*>(QStringLiteral("time"));
  auto* bar = widget.findChild<QSlider*>(QStringLiteral("seek"));
  // Measures the current text in the label's current font, so it stays right after the text or the
  // font has changed.
  const auto fits = [time] {
    return time->fontMetrics().horizontalAdvance(time->text()) <= time->width();
  };
  events.duration_changed(40000);
  events.position_changed(5000, true);
  QVERIFY(fits());
  const int bar_width = bar->width();
  // 40 puts up the text of a wait and 100 brings the time back; both have to fit.
  for (const int percent : {40, 100}) {
    events.buffering(percent);
    QVERIFY2(fits(), qPrintable(time->text()));
  }
  events.output_lost(true);
  QVERIFY2(fits(), qPrintable(time->text()));
  events.output_lost(false);
  events.position_changed(39000, true);
  // A label that wants another size is laid out again only when posted events are handled. Without
  // this the width would be compared before the bar had a chance to move.
  QCoreApplication::processEvents();
  QCOMPARE(bar->width(), bar_width);  // the texts it was made for do not move the bar

  // 120 minutes are 7200000 ms and read 120:00: minutes run on past 59, with no hours. This text
  // is wider than those before, so the check retries until the layout has made room.
  events.duration_changed(120 * 60 * 1000);
  events.position_changed(100 * 60 * 1000, true);
  QCOMPARE(TimeText(widget), QStringLiteral("100:00 / 120:00"));
  QTRY_VERIFY(fits());

  QFont larger = widget.font();  // the desktop's font changed
  larger.setPointSizeF(larger.pointSizeF() * 1.5);
  widget.setFont(larger);
  QTRY_VERIFY(fits());
}

// The class with Q_OBJECT is defined in this .cpp, so moc's output for it has to be included here,
// after the class.
QTEST_MAIN(PlayerEventsTest)
#include "player_events_test.moc"
