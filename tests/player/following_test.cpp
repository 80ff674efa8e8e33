// 播放器1 playing on to a following address in the same pipeline: the switch of address,
// duration and position comes when the following song begins, not when it is handed over; a
// following address that fails lets the song before it end first; one withdrawn or changed in
// time never sounds; one asked for while its start waits in the pipeline plays from there at once,
// and one asked for before that from the start preloaded while the song before it played.

#include <QDynamicPropertyChangeEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <utility>
#include <vector>

#include "host/player/player_widget.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kLimitMs = 20000;  // a safety limit for a slow machine, not a timing claim
constexpr int kRate = 8000;

// What the widget said, in order, while it played.
struct Log {
  QStringList started;                                // Url() at each FollowingStarted
  std::vector<std::pair<QString, qint64>> durations;  // Url() and each duration reported
  qint64 furthest_before_switch = -1;                 // of the song before the first switch
  int ended = 0;
  int errors = 0;

  void Watch(PlayerWidget& widget, const QList<QUrl>& then_follow = {}) {
    QObject::connect(&widget, &PlayerWidget::FollowingStarted, &widget,
                     [this, &widget, then_follow] {
                       started.append(widget.Url().path());
                       const qsizetype next = started.size() + 1;
                       // As the window does: the row after the new one follows it.
                       widget.SetFollowing(next < then_follow.size() ? then_follow[next] : QUrl());
                     });
    QObject::connect(&widget, &PlayerWidget::DurationChanged, &widget, [this, &widget](qint64 ms) {
      if (ms > 0) durations.emplace_back(widget.Url().path(), ms);
    });
    QObject::connect(&widget, &PlayerWidget::PositionChanged, &widget, [this](qint64 ms) {
      if (started.isEmpty()) furthest_before_switch = std::max(furthest_before_switch, ms);
    });
    QObject::connect(&widget, &PlayerWidget::Ended, &widget, [this] { ++ended; });
    QObject::connect(&widget, &PlayerWidget::Error, &widget, [this] { ++errors; });
  }
};

// The highest value an object's dynamic property took, from now until Stop().
class PropertyPeak : public QObject {
 public:
  PropertyPeak(QObject* watched, const char* name) : name_(name) {
    watched->installEventFilter(this);
  }
  void Stop() { stopped_ = true; }
  qint64 Highest() const { return highest_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!stopped_ && event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == name_) {
      highest_ = std::max(highest_, watched->property(name_).toLongLong());
    }
    return false;
  }

 private:
  QByteArray name_;
  bool stopped_ = false;
  qint64 highest_ = -1;
};

// Serves a first clip of `seconds` and a following one held before its first sound, plays the
// first with the second to follow, and waits until the second is handed over (asked for by the
// pipeline playing, not only preloaded).
bool PlayUntilAHeldClipIsHandedOver(ClipServer& server, PlayerWidget& widget, int seconds) {
  if (!server.Listen()) return false;
  server.Serve(QStringLiteral("/first.wav"), MakeWav(seconds, kRate), "audio/x-wav");
  server.Serve(QStringLiteral("/held.wav"), MakeWav(1, kRate), "audio/x-wav",
               {.hold_at = WavOffset(0, kRate)});
  QSignalSpy holding(&server, &ClipServer::Holding);
  widget.SetUrl(server.Url(QStringLiteral("/first.wav")));
  widget.SetFollowing(server.Url(QStringLiteral("/held.wav")));
  if (!holding.wait(kLimitMs)) return false;
  return QTest::qWaitFor(
      [&widget] {
        const QObject* playback = PlaybackOf(widget);
        return playback != nullptr && playback->property("handedOver").toBool();
      },
      kLimitMs);
}

// A first row of four seconds, its last second held: it plays with seconds of itself buffered,
// and is not received whole until the test releases it; and two rows that may follow it.
bool ServeAHeldFirstRow(ClipServer& server, int next_seconds, bool next_takes_ranges = true) {
  if (!server.Listen()) return false;
  server.Serve(QStringLiteral("/first.wav"), MakeWav(4, kRate), "audio/x-wav",
               {.hold_at = WavOffset(3000, kRate)});
  server.Serve(QStringLiteral("/next.wav"), MakeWav(next_seconds, kRate), "audio/x-wav",
               {.ranges = next_takes_ranges});
  server.Serve(QStringLiteral("/other.wav"), MakeWav(2, kRate), "audio/x-wav");
  return true;
}

QList<ClipRequest> RequestsOf(const ClipServer& server, const QString& path) {
  QList<ClipRequest> of_path;
  for (const ClipRequest& request : server.Requests()) {
    if (request.path == path) of_path.append(request);
  }
  return of_path;
}

}  // namespace

class FollowingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void PlaysOnThroughTheFollowingAddresses_data();
  void PlaysOnThroughTheFollowingAddresses();
  void SwitchesOnlyWhenTheFollowingSongBegins();
  void AFollowingAddressThatFailsLetsTheSongBeforeItEnd();
  void ASeekAfterTheHandOverStaysInTheSong();
  void AWithdrawnFollowingAddressIsNeverFetched();
  void AFollowingAddressChangedAfterTheHandOverNeverSounds();
  void AHandedOverAddressAskedForPlaysFromWhatWasFetched();
  void AnAddressAskedForBeforeItsHandOverPlaysWhatWasPreloaded_data();
  void AnAddressAskedForBeforeItsHandOverPlaysWhatWasPreloaded();
  void APreloadedAddressThatFailsFailsOnceWhenAskedFor();
  void EachRowIsFetchedOnce_data();
  void EachRowIsFetchedOnce();
  void ASongRepeatedPlaysAgainFromWhatWasFetched();

 private:
  QUrl Url(const char* path) const { return server_.Url(QString::fromLatin1(path)); }

  ClipServer server_;
};

void FollowingTest::initTestCase() {
  UnsetProxyVariables();
  QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
  QVERIFY(server_.Listen());
  server_.Serve(QStringLiteral("/one.wav"), MakeWav(1, kRate), "audio/x-wav");
  server_.Serve(QStringLiteral("/two.wav"), MakeWav(2, kRate), "audio/x-wav");
  server_.Serve(QStringLiteral("/three.wav"), MakeWav(3, kRate), "audio/x-wav");
}

void FollowingTest::PlaysOnThroughTheFollowingAddresses_data() {
  QTest::addColumn<QStringList>("paths");
  QTest::newRow("two") << QStringList{QStringLiteral("/one.wav"), QStringLiteral("/two.wav")};
  QTest::newRow("three") << QStringList{QStringLiteral("/one.wav"), QStringLiteral("/two.wav"),
                                        QStringLiteral("/three.wav")};
}

void FollowingTest::PlaysOnThroughTheFollowingAddresses() {
  QFETCH(QStringList, paths);
  QList<QUrl> urls;
  for (const QString& path : paths) urls.append(server_.Url(path));
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget, urls);

  widget.SetUrl(urls[0]);
  widget.SetFollowing(urls[1]);

  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  QCOMPARE(log.started, paths.mid(1));
  QCOMPARE(widget.Url(), urls.last());
  QCOMPARE(log.errors, 0);
  // Each duration was reported while its own song was the widget's: 1 s, 2 s, 3 s in turn.
  QStringList timed;
  for (const auto& [path, ms] : log.durations) {
    QCOMPARE(ms, 1000 * (paths.indexOf(path) + 1));
    if (timed.isEmpty() || timed.last() != path) timed.append(path);
  }
  QCOMPARE(timed, paths);
  // The song before the switch ran out to its end.
  QCOMPARE(log.furthest_before_switch, 1000);
}

void FollowingTest::SwitchesOnlyWhenTheFollowingSongBegins() {
  ClipServer server;  // a held clip of its own: a release is for good
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);

  // Handed over: the pipeline asked for it. The song before plays on to its end all the same.
  QVERIFY(PlayUntilAHeldClipIsHandedOver(server, widget, 1));
  QTRY_VERIFY_WITH_TIMEOUT(widget.Position() >= 950, kLimitMs);
  QCOMPARE(widget.Url(), server.Url(QStringLiteral("/first.wav")));
  QCOMPARE(widget.Duration(), 1000);
  QVERIFY(log.started.isEmpty());

  server.Release();
  QTRY_COMPARE_WITH_TIMEOUT(log.started, QStringList{QStringLiteral("/held.wav")}, kLimitMs);
  QCOMPARE(widget.Url(), server.Url(QStringLiteral("/held.wav")));
  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  QCOMPARE(log.errors, 0);
}

void FollowingTest::AFollowingAddressThatFailsLetsTheSongBeforeItEnd() {
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  widget.SetUrl(Url("/one.wav"));
  widget.SetFollowing(Url("/gone.wav"));

  QTRY_COMPARE_WITH_TIMEOUT(log.errors, 1, kLimitMs);
  // Reported as the following song's failure, once its turn came: after the end of the first.
  QCOMPARE(log.started, QStringList{QStringLiteral("/gone.wav")});
  QCOMPARE(widget.Url(), Url("/gone.wav"));
  QVERIFY2(log.furthest_before_switch >= 950,
           qPrintable(QString::number(log.furthest_before_switch)));
  QCOMPARE(log.ended, 0);
  QCOMPARE(widget.State(), PlaybackState::Stopped);
}

void FollowingTest::ASeekAfterTheHandOverStaysInTheSong() {
  ClipServer server;
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  QVERIFY(PlayUntilAHeldClipIsHandedOver(server, widget, 3));
  QTRY_VERIFY_WITH_TIMEOUT(widget.IsSeekable(), kLimitMs);

  // Every position shown from here: on a loaded machine several can come in one turn of events.
  QSignalSpy shown(&widget, &PlayerWidget::PositionChanged);
  widget.Seek(500);

  // Back in the first song, which then plays out before the following one.
  const auto back_in_the_song = [&shown] {
    return std::any_of(shown.cbegin(), shown.cend(), [](const QList<QVariant>& arguments) {
      const qint64 ms = arguments.at(0).toLongLong();
      return ms >= 500 && ms < 1500;
    });
  };
  QTRY_VERIFY_WITH_TIMEOUT(back_in_the_song(), kLimitMs);
  QVERIFY(log.started.isEmpty());
  QCOMPARE(widget.Url(), server.Url(QStringLiteral("/first.wav")));
  server.Release();
  QTRY_COMPARE_WITH_TIMEOUT(log.started, QStringList{QStringLiteral("/held.wav")}, kLimitMs);
  QCOMPARE(log.furthest_before_switch, 3000);
  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  QCOMPARE(log.errors, 0);
}

void FollowingTest::AWithdrawnFollowingAddressIsNeverFetched() {
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  widget.SetUrl(Url("/one.wav"));
  widget.SetFollowing(Url("/three.wav"));
  widget.SetFollowing(QUrl());  // continuous play switched off
  const auto asked_for_three = [this] {
    qsizetype count = 0;
    for (const ClipRequest& request : server_.Requests()) {
      count += request.path == QStringLiteral("/three.wav") ? 1 : 0;
    }
    return count;
  };
  const qsizetype before = asked_for_three();

  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  QVERIFY(log.started.isEmpty());
  QCOMPARE(widget.Url(), Url("/one.wav"));
  QCOMPARE(asked_for_three(), before);
}

void FollowingTest::AFollowingAddressChangedAfterTheHandOverNeverSounds() {
  ClipServer server;
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  QVERIFY(PlayUntilAHeldClipIsHandedOver(server, widget, 1));

  // The list changed under it: another row would come next now.
  widget.SetFollowing(Url("/two.wav"));
  server.Release();

  // The song handed over ends the one before it instead of playing: what follows is chosen anew.
  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  QVERIFY(log.started.isEmpty());
  QCOMPARE(widget.Url(), server.Url(QStringLiteral("/first.wav")));
  QCOMPARE(widget.State(), PlaybackState::Stopped);
  QVERIFY(PlaybackOf(widget) == nullptr);
}

void FollowingTest::AHandedOverAddressAskedForPlaysFromWhatWasFetched() {
  ClipServer server;
  QVERIFY(server.Listen());
  // The first clip's start, then nothing for a while: a link that took most of the song's length
  // to bring it has the following address handed over as soon as the whole song is in, seconds
  // before its end.
  server.Serve(QStringLiteral("/first.wav"), MakeWav(2, kRate), "audio/x-wav",
               {.hold_at = WavOffset(500, kRate)});
  server.Serve(QStringLiteral("/next.wav"), MakeWav(1, kRate), "audio/x-wav");
  const QUrl next = server.Url(QStringLiteral("/next.wav"));
  const auto asked_for_next = [&server] {
    const QList<ClipRequest> requests = server.Requests();
    return std::count_if(requests.cbegin(), requests.cend(), [](const ClipRequest& request) {
      return request.path == QStringLiteral("/next.wav");
    });
  };
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  QSignalSpy holding(&server, &ClipServer::Holding);
  widget.SetUrl(server.Url(QStringLiteral("/first.wav")));
  widget.SetFollowing(next);
  QVERIFY(holding.wait(kLimitMs));
  // Paused, the first song's rest stays queued before the sink, the following one's start behind.
  widget.Pause();
  // A lower bound on the time the clip takes to come in (more than half of its 2 s), which only a
  // slower machine makes longer.
  QTest::qWait(2000);
  server.Release();
  QObject* playback = PlaybackOf(widget);
  QTRY_VERIFY_WITH_TIMEOUT(playback->property("handedOver").toBool(), kLimitMs);
  QSignalSpy positions(&widget, &PlayerWidget::PositionChanged);
  // What the pipeline said of the first song from the skip on, until the next song's own length
  // came: the widget shows none of it, the playback keeps the last.
  PropertyPeak peak(playback, "position");
  QObject::connect(&widget, &PlayerWidget::DurationChanged, &peak, [&peak](qint64 ms) {
    if (ms == 1000) peak.Stop();
  });

  widget.SetUrl(next);  // as Next does, with the following row

  QCOMPARE(widget.Url(), next);
  QCOMPARE(widget.State(), PlaybackState::Playing);
  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  // The same pipeline played it, from what it had fetched, and from its start: nothing of the
  // first song's rest was reported for it.
  QCOMPARE(PlaybackOf(widget), playback);
  QVERIFY(asked_for_next() > 0);
  QCOMPARE(server.BytesAnswered(QStringLiteral("/next.wav")), MakeWav(1, kRate).size());
  // The first song's rest was dropped, not played out first (it stood at 0.5 s of 2 s).
  QVERIFY2(peak.Highest() < 750, qPrintable(QString::number(peak.Highest())));
  QCOMPARE(log.durations.back(), std::make_pair(QStringLiteral("/next.wav"), qint64{1000}));
  QVERIFY(!positions.isEmpty());
  QVERIFY2(positions.first().first().toLongLong() < 500,
           qPrintable(positions.first().first().toString()));
  QCOMPARE(widget.Position(), 1000);
  // Chosen by the caller, not reached by playing on.
  QVERIFY(log.started.isEmpty());
  QCOMPARE(log.errors, 0);
}

void FollowingTest::AnAddressAskedForBeforeItsHandOverPlaysWhatWasPreloaded_data() {
  QTest::addColumn<QString>("asked");  // what the user asks for once the following one is preloaded
  QTest::addColumn<qint64>("duration");
  QTest::newRow("the following row") << QStringLiteral("/next.wav") << qint64{1000};
  // The list changed under the preload: nothing of the row preloaded plays.
  QTest::newRow("another row") << QStringLiteral("/other.wav") << qint64{2000};
}

void FollowingTest::AnAddressAskedForBeforeItsHandOverPlaysWhatWasPreloaded() {
  QFETCH(QString, asked);
  QFETCH(qint64, duration);
  ClipServer server;
  // Never received whole, so playbin never takes the following address.
  QVERIFY(ServeAHeldFirstRow(server, 1));
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  widget.SetUrl(server.Url(QStringLiteral("/first.wav")));
  widget.SetFollowing(server.Url(QStringLiteral("/next.wav")));
  QTRY_COMPARE_WITH_TIMEOUT(RequestsOf(server, QStringLiteral("/next.wav")).size(), 1, kLimitMs);
  QVERIFY(server.IsHolding());
  QObject* playback = PlaybackOf(widget);
  QSignalSpy positions(&widget, &PlayerWidget::PositionChanged);

  widget.SetFollowing(server.Url(asked));  // the same row again, or the list's new one
  widget.SetUrl(server.Url(asked));        // as Next does

  QCOMPARE(widget.Url(), server.Url(asked));
  QCOMPARE(widget.State(), PlaybackState::Playing);
  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  QCOMPARE(PlaybackOf(widget), playback);  // taken up in place, not opened anew
  // Its bytes once, whether its start came before the skip and its rest after, or all after.
  QCOMPARE(server.BytesAnswered(asked), MakeWav(static_cast<int>(duration / 1000), kRate).size());
  QCOMPARE(log.durations.back(), std::make_pair(asked, duration));
  QCOMPARE(widget.Position(), duration);
  // Nothing of the first song's rest was shown once the skip was asked for.
  QVERIFY(!positions.isEmpty());
  QVERIFY2(positions.first().first().toLongLong() < 500,
           qPrintable(positions.first().first().toString()));
  QVERIFY(log.started.isEmpty());
  QCOMPARE(log.errors, 0);
}

void FollowingTest::APreloadedAddressThatFailsFailsOnceWhenAskedFor() {
  ClipServer server;
  QVERIFY(server.Listen());
  server.Serve(QStringLiteral("/first.wav"), MakeWav(4, kRate), "audio/x-wav",
               {.hold_at = WavOffset(3000, kRate)});
  const auto asked_for_gone = [&server] {
    const QList<ClipRequest> requests = server.Requests();
    return std::any_of(requests.cbegin(), requests.cend(), [](const ClipRequest& request) {
      return request.path == QStringLiteral("/gone.wav");
    });
  };
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  widget.SetUrl(server.Url(QStringLiteral("/first.wav")));
  widget.SetFollowing(server.Url(QStringLiteral("/gone.wav")));  // answered 404
  QTRY_VERIFY_WITH_TIMEOUT(asked_for_gone(), kLimitMs);

  widget.SetUrl(server.Url(QStringLiteral("/gone.wav")));  // as Next does

  // The failure of the address asked for, reported once, whether the preload had failed by then
  // or failed after.
  QTRY_COMPARE_WITH_TIMEOUT(log.errors, 1, kLimitMs);
  QCOMPARE(widget.Url(), server.Url(QStringLiteral("/gone.wav")));
  QCOMPARE(widget.State(), PlaybackState::Stopped);
  QVERIFY(log.started.isEmpty());
  QCOMPARE(log.ended, 0);
}

void FollowingTest::EachRowIsFetchedOnce_data() {
  QTest::addColumn<QString>("then");          // what the list does while the row's start is in
  QTest::addColumn<QString>("played_after");  // the row that plays after the first, if any
  QTest::addColumn<bool>("ranges");           // the following row's host answers a Range
  QTest::newRow("played through") << QString() << QStringLiteral("/next.wav") << true;
  // Asked for its start, it sends the whole row: that one answer is all it is fetched.
  QTest::newRow("from a host without ranges") << QString() << QStringLiteral("/next.wav") << false;
  QTest::newRow("continuous play switched off") << QStringLiteral("off") << QString() << true;
  QTest::newRow("the list fetched again")
      << QStringLiteral("/other.wav") << QStringLiteral("/other.wav") << true;
}

// The following row's start may come while the song before it still comes in, over a link this
// fast; its rest only once that song is all in; and what played of it, or will not, is never
// fetched twice or on.
void FollowingTest::EachRowIsFetchedOnce() {
  QFETCH(QString, then);
  QFETCH(QString, played_after);
  QFETCH(bool, ranges);
  ClipServer server;
  // Three seconds of the first row in at once: it plays with its buffer full.
  QVERIFY(ServeAHeldFirstRow(server, 2, ranges));
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget);
  widget.SetUrl(server.Url(QStringLiteral("/first.wav")));
  widget.SetFollowing(server.Url(QStringLiteral("/next.wav")));
  QTRY_COMPARE_WITH_TIMEOUT(RequestsOf(server, QStringLiteral("/next.wav")).size(), 1, kLimitMs);
  // Its start only: a bounded range, while the first row is held.
  const ClipRequest start = RequestsOf(server, QStringLiteral("/next.wav")).first();
  QVERIFY2(QRegularExpression(QStringLiteral("^bytes=0-\\d+$"))
               .match(QString::fromLatin1(start.range))
               .hasMatch(),
           start.range.constData());
  QVERIFY(server.IsHolding());
  const qint64 start_end = start.range.mid(start.range.indexOf('-') + 1).toLongLong() + 1;

  if (then == QStringLiteral("off")) {
    widget.SetFollowing(QUrl());
  } else if (!then.isEmpty()) {
    widget.SetFollowing(server.Url(then));
  }
  server.Release();
  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);

  QCOMPARE(log.errors, 0);
  QCOMPARE(log.started, played_after.isEmpty() ? QStringList() : QStringList{played_after});
  QCOMPARE(server.BytesAnswered(QStringLiteral("/first.wav")), MakeWav(4, kRate).size());
  if (played_after == QStringLiteral("/next.wav")) {
    // The rest from where the start ended, once.
    const QList<ClipRequest> next = RequestsOf(server, QStringLiteral("/next.wav"));
    QCOMPARE(next.size(), ranges ? 2 : 1);
    if (ranges) QCOMPARE(next[1].range_first, start_end);
    QCOMPARE(server.BytesAnswered(QStringLiteral("/next.wav")), MakeWav(2, kRate).size());
  } else {
    // Dropped with its start: nothing more of it was asked for.
    QCOMPARE(RequestsOf(server, QStringLiteral("/next.wav")).size(), 1);
  }
  if (played_after == QStringLiteral("/other.wav")) {
    QCOMPARE(server.BytesAnswered(QStringLiteral("/other.wav")), MakeWav(2, kRate).size());
  }
}

// Repeating a song, the window makes it follow itself again each time it begins. The first time
// it plays from its own link, which keeps nothing, so it is fetched once more for what follows;
// from then on it plays from that download, which every later turn reads again.
void FollowingTest::ASongRepeatedPlaysAgainFromWhatWasFetched() {
  ClipServer server;
  QVERIFY(server.Listen());
  const QString path = QStringLiteral("/again.wav");
  server.Serve(path, MakeWav(2, kRate), "audio/x-wav");
  const QUrl again = server.Url(path);
  PlayerWidget widget;
  widget.show();
  Log log;
  log.Watch(widget, {again, again, again, again});

  widget.SetUrl(again);
  widget.SetFollowing(again);

  QTRY_COMPARE_WITH_TIMEOUT(log.ended, 1, kLimitMs);
  QCOMPARE(log.started, QStringList(3, path));
  QCOMPARE(log.errors, 0);
  QCOMPARE(widget.Position(), 2000);
  QCOMPARE(server.BytesAnswered(path), 2 * MakeWav(2, kRate).size());
}

QZ_MEDIA_TEST_MAIN(FollowingTest)
#include "following_test.moc"
