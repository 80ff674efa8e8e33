// 播放器1 against a real private sound server that goes away and comes back: a fault of the sound
// output is never one of the address, nothing pretends to play while nothing can sound, and the
// song goes on by itself where its sound stopped. CTest runs it once on each server
// (QZ_SOUND_SERVER), each in a process of its own: the sink search is remembered per process.

#include "support/sound_server.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>

#include "host/player/player_widget.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kLimitMs = 20000;  // a safety limit for a slow machine, not a timing claim
// How far before the place it stopped a song may go on: the sound server's own buffer, lost
// with it, is at most a couple of seconds.
constexpr qint64 kBackSlackMs = 2500;

enum class Loss { KilledMidSong, NoneAtStart };
enum class Meanwhile { Nothing, PauseThenPlay, Stop };

}  // namespace

Q_DECLARE_METATYPE(Loss)
Q_DECLARE_METATYPE(Meanwhile)

class SoundServerTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void TheSongWaitsForTheSoundServerAndGoesOn_data();
  void TheSongWaitsForTheSoundServerAndGoesOn();
  void TheStreamIsNamedAfterTheSong();
  void TheVolumeIsTheStreamsOwnAtTheServer();
  void TheSongFollowsTheDefaultOutputUnlessMovedByHand();

 private:
  SoundServer sound_;
  ClipServer server_;
};

void SoundServerTest::initTestCase() {
  if (!SoundServer::IsInstalled(sound_.Kind())) {
    if (sound_.Kind() == SoundServerKind::kPipeWire) {
      QFAIL("pipewire or wireplumber is not installed (scripts/setup installs them)");
    }
    // A desktop whose sound server is PipeWire cannot have pulseaudio besides (scripts/setup).
    QSKIP("pulseaudio is not installed: the sound server tests ran on PipeWire only");
  }
  qInfo("on a private %s", qPrintable(SoundServer::Name(sound_.Kind())));
  UnsetProxyVariables();
  QVERIFY(sound_.Prepare());  // before GStreamer first looks for a sound output
  QVERIFY(server_.Listen());
  server_.Serve(QStringLiteral("/long.wav"), MakeWav(60, 8000), "audio/x-wav");
}

void SoundServerTest::init() {
  sound_.Kill();  // each case starts its own, or none
}

void SoundServerTest::TheSongWaitsForTheSoundServerAndGoesOn_data() {
  QTest::addColumn<Loss>("loss");
  QTest::addColumn<Meanwhile>("meanwhile");
  // First while this process has never reached a sound server, the sink search remembered for
  // the process: GStreamer finds only its fallback fake sink, which must count as no output.
  QTest::newRow("none at start, only a fake sink found, then one appears")
      << Loss::NoneAtStart << Meanwhile::Nothing;
  QTest::newRow("killed mid-song, then back") << Loss::KilledMidSong << Meanwhile::Nothing;
  QTest::newRow("killed mid-song, not back, stopped") << Loss::KilledMidSong << Meanwhile::Stop;
  // Now the search has found pulsesink, which cannot connect.
  QTest::newRow("none at start, the server refusing, then one appears")
      << Loss::NoneAtStart << Meanwhile::Nothing;
  QTest::newRow("killed, paused, back, play pressed")
      << Loss::KilledMidSong << Meanwhile::PauseThenPlay;
}

void SoundServerTest::TheSongWaitsForTheSoundServerAndGoesOn() {
  QFETCH(Loss, loss);
  QFETCH(Meanwhile, meanwhile);
  const QUrl address = server_.Url(QStringLiteral("/long.wav"));
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);

  qint64 stopped_at = 0;
  if (loss == Loss::KilledMidSong) {
    QVERIFY2(sound_.Start(), qPrintable(sound_.Log()));
    widget.SetUrl(address);
    QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) && widget.Position() >= 1000, kLimitMs);
    sound_.Kill();
  } else {
    sound_.Kill();
    widget.SetUrl(address);
  }

  // Nothing sounds, and nothing says it plays: the time shows why, the button what was asked.
  QTRY_VERIFY_WITH_TIMEOUT(widget.IsOutputLost(), kLimitMs);
  stopped_at = widget.Position();
  QVERIFY(PipelineState(widget) != QStringLiteral("playing"));
  QCOMPARE(widget.State(), PlaybackState::Playing);
  QCOMPARE(Button(widget, "playPause")->accessibleName(), QStringLiteral("暂停"));
  QCOMPARE(TimeText(widget), QStringLiteral("无声音输出"));
  QCOMPARE(errors.count(), 0);

  if (meanwhile == Meanwhile::Stop) {
    Button(widget, "stop")->click();
    QVERIFY(!widget.IsOutputLost());
    QCOMPARE(widget.State(), PlaybackState::Stopped);
    QVERIFY(TimeText(widget).startsWith(QStringLiteral("0:00 / ")));
    QVERIFY(PlaybackOf(widget) == nullptr);  // nothing left that could try again
    QCOMPARE(errors.count(), 0);
    return;
  }
  if (meanwhile == Meanwhile::PauseThenPlay) {
    Button(widget, "playPause")->click();
    QCOMPARE(widget.State(), PlaybackState::Paused);
  }

  // Where it goes on: the least position shown from the server's return on.
  qint64 least = std::numeric_limits<qint64>::max();
  connect(&widget, &PlayerWidget::PositionChanged, this,
          [&least](qint64 position) { least = std::min(least, position); });
  QVERIFY2(sound_.Start(), qPrintable(sound_.Log()));
  if (meanwhile == Meanwhile::PauseThenPlay) Button(widget, "playPause")->click();

  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) && !widget.IsOutputLost(), kLimitMs);
  QTRY_VERIFY_WITH_TIMEOUT(TimeText(widget).endsWith(QStringLiteral(" / 1:00")), kLimitMs);
  if (loss == Loss::KilledMidSong) {
    QVERIFY2(least >= stopped_at - kBackSlackMs,
             qPrintable(
                 QStringLiteral("stopped at %1 ms, went on at %2 ms").arg(stopped_at).arg(least)));
  }
  QCOMPARE(errors.count(), 0);
  QCOMPARE(widget.Url(), address);
  sound_.Kill();
}

void SoundServerTest::TheStreamIsNamedAfterTheSong() {
  QVERIFY2(sound_.Start(), qPrintable(sound_.Log()));
  PlayerWidget widget;
  widget.show();
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")), QStringLiteral("月亮代表我的心"),
                QStringLiteral("邓丽君"));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QTRY_VERIFY_WITH_TIMEOUT(
      sound_.StreamNames().join(u'|').contains(QStringLiteral("月亮代表我的心")), kLimitMs);
  QVERIFY(sound_.StreamNames().join(u'|').contains(QStringLiteral("邓丽君")));
  sound_.Kill();
}

// The server applies the volume where it mixes, so a change is heard at once, however much of
// the song the sink holds; applied to the samples, it would come only after all of that.
void SoundServerTest::TheVolumeIsTheStreamsOwnAtTheServer() {
  QVERIFY2(sound_.Start(), qPrintable(sound_.Log()));
  PlayerWidget widget;
  widget.show();
  auto* volume = widget.findChild<QSlider*>(QStringLiteral("volume"));
  volume->setValue(30);
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  const auto at_server = [this](double gain, bool muted) {
    const QList<SoundServer::StreamVolume> volumes = sound_.StreamVolumes();
    // Within one of the server's volume steps, about 0.3 % of a gain near unity.
    return volumes.size() == 1 && std::abs(volumes.first().gain - gain) < 0.005 &&
           volumes.first().muted == muted;
  };
  const double quiet = PlaybackOf(widget)->property("gain").toDouble();
  QVERIFY(quiet > 0.0 && quiet < 0.3);  // 30 % on a loudness scale
  QTRY_VERIFY_WITH_TIMEOUT(at_server(quiet, false), kLimitMs);

  volume->setValue(100);
  QTRY_VERIFY_WITH_TIMEOUT(at_server(1.0, false), kLimitMs);
  Button(widget, "mute")->click();
  QTRY_VERIFY_WITH_TIMEOUT(at_server(1.0, true), kLimitMs);
  sound_.Kill();
}

// Headphones plugged in, or another output chosen as the desktop's default: the playing song
// moves there, as a stream without a fixed device does, and plays on; a stream the user moved by
// hand in the mixer stays where it was put. Another program's stream, never moved, shows when the
// server has followed a change of the default.
void SoundServerTest::TheSongFollowsTheDefaultOutputUnlessMovedByHand() {
  QVERIFY2(sound_.Start(), qPrintable(sound_.Log()));
  const QString speakers = QStringLiteral("qztest");  // the server's default at start
  const QString headphones = QStringLiteral("qzheadphones");
  const QString hdmi = QStringLiteral("qzhdmi");
  QVERIFY(sound_.AddSink(headphones));
  QVERIFY(sound_.AddSink(hdmi));
  const QString us = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  PlayerWidget widget;
  widget.show();
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QTRY_COMPARE_WITH_TIMEOUT(sound_.SinksOf(us), QStringList{speakers}, kLimitMs);

  QVERIFY(sound_.SetDefaultSink(headphones));
  QTRY_COMPARE_WITH_TIMEOUT(sound_.SinksOf(us), QStringList{headphones}, kLimitMs);
  const qint64 moved_at = PipelinePosition(widget);
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) && PipelinePosition(widget) > moved_at,
                           kLimitMs);

  QVERIFY(sound_.MoveStreamsOf(us, speakers));
  QTRY_COMPARE_WITH_TIMEOUT(sound_.SinksOf(us), QStringList{speakers}, kLimitMs);
  QProcess witness;
  witness.start(
      QStringLiteral("pacat"),
      {QStringLiteral("--playback"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
       QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")});
  QVERIFY(witness.waitForStarted());
  QTRY_COMPARE_WITH_TIMEOUT(sound_.SinksOf(QStringLiteral("pacat")), QStringList{headphones},
                            kLimitMs);
  QVERIFY(sound_.SetDefaultSink(hdmi));
  QTRY_COMPARE_WITH_TIMEOUT(sound_.SinksOf(QStringLiteral("pacat")), QStringList{hdmi}, kLimitMs);
  QCOMPARE(sound_.SinksOf(us), QStringList{speakers});
  witness.kill();
  witness.waitForFinished();
}

QZ_MEDIA_TEST_MAIN(SoundServerTest)
#include "sound_server_test.moc"
