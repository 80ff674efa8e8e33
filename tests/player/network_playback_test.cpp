// 播放器1 over links that the clip server shapes: a link that stalls mid-song shows a wait and
// carries on where it stopped, a broken one is taken up again, a server that refuses or resets
// every retry is one Error after the retries, and playing address after address leaves no
// descriptors or threads behind.

#include <QSignalSpy>
#include <QTest>
#include <filesystem>

#include "host/player/player_widget.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"

namespace {

// Safety limits for a slow machine, not timing claims.
constexpr int kLimitMs = 15000;
constexpr int kGiveUpLimitMs = 60000;  // retries for about 10 s, then fails

// 16 KB a second: a few seconds of song are a few dozen kilobytes, enough for a hold or a drop
// to fall mid-song rather than within what the first reads fetch.
constexpr int kSampleRate = 8000;
constexpr int kSongSeconds = 30;
constexpr qint64 kStallMs = 5000;  // where the link stalls or breaks, into the song
// How far a resumed song may be from where it stopped: a poll's worth of playing, not a skip.
constexpr qint64 kResumeMarginMs = 1000;

const QString kSong = QStringLiteral("/song.wav");

qint64 Count(const char* directory) {
  const auto entries = std::filesystem::directory_iterator(directory);
  return std::distance(std::filesystem::begin(entries), std::filesystem::end(entries));
}

qint64 OpenDescriptors() {
  return Count("/proc/self/fd");
}

qint64 Threads() {
  return Count("/proc/self/task");
}

// The widget's wait for data, as it shows it: a percent below 100.
bool IsWaiting(int percent) {
  return percent >= 0 && percent < 100;
}

}  // namespace

Q_DECLARE_METATYPE(ClipAfterDrop)

class NetworkPlaybackTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void AStallShowsAWaitAndResumesWhereItStopped();
  void ABrokenLinkIsTakenUpWhereItBroke();
  void RaisesOneErrorForALostAddress_data();
  void RaisesOneErrorForALostAddress();
  void PlayingManyAddressesLeavesNothingBehind();

 private:
  ClipServer good_server_;  // what plays after a failure, to show no late Error follows
};

void NetworkPlaybackTest::initTestCase() {
  UnsetProxyVariables();
  QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
  QVERIFY(good_server_.Listen());
  good_server_.Serve(kSong, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav");
}

void NetworkPlaybackTest::AStallShowsAWaitAndResumesWhereItStopped() {
  ClipServer server;
  QVERIFY(server.Listen());
  server.Serve(kSong, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav",
               ClipShape{.hold_at = WavOffset(kStallMs, kSampleRate)});
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.SetUrl(server.Url(kSong));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QSignalSpy states(&widget, &PlayerWidget::StateChanged);
  QSignalSpy waits(&widget, &PlayerWidget::BufferingChanged);

  // Everything up to the stall is delivered; the player runs out of it there.
  QTRY_VERIFY_WITH_TIMEOUT(server.IsHolding(), kLimitMs);
  QTRY_VERIFY_WITH_TIMEOUT(IsWaiting(widget.BufferingPercent()), kLimitMs);
  QVERIFY2(TimeText(widget).startsWith(QStringLiteral("缓冲")), qPrintable(TimeText(widget)));
  QCOMPARE(Button(widget, "playPause")->accessibleName(), QStringLiteral("暂停"));
  // The pipeline stands still while it waits, within what it got.
  QTRY_COMPARE_WITH_TIMEOUT(PipelineState(widget), QStringLiteral("paused"), kLimitMs);
  const qint64 stopped_at = widget.Position();
  QVERIFY2(stopped_at > 0 && stopped_at <= kStallMs, qPrintable(QString::number(stopped_at)));
  QVERIFY(server.IsHolding());
  QSignalSpy positions(&widget, &PlayerWidget::PositionChanged);

  server.Release();

  QTRY_VERIFY_WITH_TIMEOUT(widget.Position() > kStallMs + kResumeMarginMs, kLimitMs);
  QCOMPARE(widget.BufferingPercent(), -1);
  QVERIFY(!TimeText(widget).startsWith(QStringLiteral("缓冲")));
  QCOMPARE(waits.last().first().toInt(), -1);
  // On from where it stopped: nothing skipped, nothing played twice.
  qint64 resumed_at = -1;
  for (const QList<QVariant>& position : std::as_const(positions)) {
    if (position.first().toLongLong() != stopped_at) {
      resumed_at = position.first().toLongLong();
      break;
    }
  }
  QVERIFY2(
      resumed_at >= 0 && qAbs(resumed_at - stopped_at) <= kResumeMarginMs,
      qPrintable(QStringLiteral("stopped at %1, resumed at %2").arg(stopped_at).arg(resumed_at)));
  QVERIFY(states.isEmpty());
  QCOMPARE(widget.State(), PlaybackState::Playing);
  QCOMPARE(errors.count(), 0);
}

void NetworkPlaybackTest::ABrokenLinkIsTakenUpWhereItBroke() {
  ClipServer server;
  QVERIFY(server.Listen());
  const qint64 break_offset = WavOffset(kStallMs, kSampleRate);
  // Held first, so that the link breaks once the song plays, not while it starts.
  server.Serve(kSong, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav",
               ClipShape{.hold_at = break_offset, .drop_at = break_offset});
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.SetUrl(server.Url(kSong));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QSignalSpy states(&widget, &PlayerWidget::StateChanged);
  QTRY_VERIFY_WITH_TIMEOUT(server.IsHolding(), kLimitMs);

  server.Release();

  QTRY_VERIFY_WITH_TIMEOUT(widget.Position() > kStallMs + kResumeMarginMs || !errors.isEmpty(),
                           kGiveUpLimitMs);
  QCOMPARE(errors.count(), 0);
  QVERIFY(states.isEmpty());
  QCOMPARE(widget.State(), PlaybackState::Playing);
  const QList<ClipRequest> requests = server.Requests();
  QVERIFY(requests.size() >= 2);
  bool taken_up = false;
  for (const ClipRequest& request : requests) {
    taken_up = taken_up || (request.range_first > 0 && request.range_first <= break_offset);
  }
  QVERIFY2(
      taken_up,
      qPrintable(QStringLiteral("no request continues at or before byte %1").arg(break_offset)));
}

void NetworkPlaybackTest::RaisesOneErrorForALostAddress_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<ClipAfterDrop>("after_drop");
  QTest::addColumn<bool>("lost_while_playing");  // then it was retried, shown as a wait
  QTest::newRow("link broken, server gone") << kSong << ClipAfterDrop::Refuse << true;
  QTest::newRow("link broken, server resets") << kSong << ClipAfterDrop::Reset << true;
  QTest::newRow("404") << QStringLiteral("/missing.wav") << ClipAfterDrop::Refuse << false;
}

void NetworkPlaybackTest::RaisesOneErrorForALostAddress() {
  QFETCH(QString, path);
  QFETCH(ClipAfterDrop, after_drop);
  QFETCH(bool, lost_while_playing);
  ClipServer server;
  QVERIFY(server.Listen());
  const qint64 break_offset = WavOffset(kStallMs, kSampleRate);
  // Held first, so that the link breaks once the song plays, not while it starts.
  server.Serve(
      kSong, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav",
      ClipShape{.hold_at = break_offset, .drop_at = break_offset, .after_drop = after_drop});
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  bool broken = false;  // the link broke mid-song
  bool waited = false;  // showed a wait since: the retries
  bool waited_before_error = false;
  connect(&widget, &PlayerWidget::BufferingChanged, this,
          [&](int percent) { waited = waited || (broken && IsWaiting(percent)); });
  connect(&widget, &PlayerWidget::Error, this, [&] { waited_before_error = waited; });
  widget.SetUrl(server.Url(path));

  if (lost_while_playing) {
    QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) && server.IsHolding(), kLimitMs);
    broken = true;
    server.Release();
  }

  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kGiveUpLimitMs);
  QCOMPARE(waited_before_error, lost_while_playing);
  QCOMPARE(widget.State(), PlaybackState::Stopped);
  QCOMPARE(widget.BufferingPercent(), -1);
  QCOMPARE(TimeText(widget), QStringLiteral("0:00 / 0:00"));

  // Whatever the lost address still had to say came before the next one sounds.
  widget.SetUrl(good_server_.Url(kSong));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QCOMPARE(errors.count(), 1);
}

void NetworkPlaybackTest::PlayingManyAddressesLeavesNothingBehind() {
  constexpr int kAddresses = 30;
  ClipServer server;
  QVERIFY(server.Listen());
  const QByteArray clip = MakeWav(2, kSampleRate);
  for (int i = 0; i <= kAddresses; ++i) {
    server.Serve(QStringLiteral("/clip-%1.wav").arg(i), clip, "audio/x-wav");
  }
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  bool sounded = false;  // the address set last reported sound
  connect(&widget, &PlayerWidget::PositionChanged, this,
          [&](qint64 milliseconds) { sounded = sounded || milliseconds > 0; });

  // The first address starts what GStreamer keeps for good, and the next address's spare thread.
  widget.SetUrl(server.Url(QStringLiteral("/clip-0.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(sounded, kLimitMs);
  widget.SetUrl(QUrl());
  const qint64 descriptors = OpenDescriptors();
  const qint64 threads = Threads();

  for (int i = 1; i <= kAddresses; ++i) {
    sounded = false;
    widget.SetUrl(server.Url(QStringLiteral("/clip-%1.wav").arg(i)));
    QTRY_VERIFY_WITH_TIMEOUT(sounded || !errors.isEmpty(), kLimitMs);
  }
  widget.SetUrl(QUrl());

  QCOMPARE(errors.count(), 0);
  QTRY_VERIFY2_WITH_TIMEOUT(
      OpenDescriptors() <= descriptors && Threads() <= threads,
      qPrintable(QStringLiteral("%1 descriptors and %2 threads, from %3 and %4")
                     .arg(OpenDescriptors())
                     .arg(Threads())
                     .arg(descriptors)
                     .arg(threads)),
      kGiveUpLimitMs);
}

QZ_MEDIA_TEST_MAIN(NetworkPlaybackTest)
#include "network_playback_test.moc"
