// 播放器1 against a local HTTP server: plays, reports each failed address once, stops quietly.

#include "host/player/player_widget.h"

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <vector>

#include "host/player/media_glyphs.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim

}  // namespace

// Runs the widget with its real playback against a server in the same process. Each test makes its
// own widget, while the server is shared, so a path served once stays available to the tests after
// it.
class PlayerWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void StartsWithoutAPlayerAndWithIdleControls();
  void PlaysAClipToItsEndAndAgainFromTheStart();
  void RaisesOneErrorPerFailedAddress_data();
  void RaisesOneErrorPerFailedAddress();
  void AReplacementAfterAFailurePlaysWithTheSameVolume();
  void AnEmptyAddressStopsWithoutError();
  void PauseResumeAndStopFromTheControls();
  void SeeksFromTheBar();
  void GoesThroughTheProxyOfTheEnvironment();
  void EachGlyphIsDrawnAndUnlikeTheOthers();

 private:
  ClipServer server_;
};

// Runs once, ahead of the tests and their data functions, so the addresses those build refer to a
// server that is already listening.
void PlayerWidgetTest::initTestCase() {
  // A proxy set in the shell would otherwise draw the requests away from the local server. The
  // proxy test sets its own variable later.
  UnsetProxyVariables();
  QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
  QVERIFY(server_.Listen());
  // The lengths, 2 and 30 seconds, are what the tests read back as 0:02 and 0:30. The long clip
  // leaves time to pause, stop and seek before it ends.
  server_.Serve(QStringLiteral("/clip.wav"), MakeWav(2, 22050), "audio/x-wav");
  server_.Serve(QStringLiteral("/long.wav"), MakeWav(30, 8000), "audio/x-wav");
  // Announced as audio and delivered without an HTTP error, but the body is only the letter x, so
  // the failure has to come from reading the data.
  server_.Serve(QStringLiteral("/noise.wav"), QByteArray(4096, 'x'), "audio/x-wav");
}

void PlayerWidgetTest::StartsWithoutAPlayerAndWithIdleControls() {
  PlayerWidget widget;
  widget.show();
  widget.resize(799, 62);

  QVERIFY(PlaybackOf(widget) == nullptr);
  QCOMPARE(TimeText(widget), QStringLiteral("0:00 / 0:00"));
  QVERIFY(!Button(widget, "playPause")->isEnabled());
  QVERIFY(!Button(widget, "stop")->isEnabled());
  QVERIFY(!widget.findChild<QSlider*>(QStringLiteral("seek"))->isEnabled());
  // The controls must not ask for more than the 799 by 62 the widget was given above.
  QVERIFY(widget.minimumSizeHint().height() <= 62);
  QVERIFY(widget.minimumSizeHint().width() <= 799);
}

void PlayerWidgetTest::PlaysAClipToItsEndAndAgainFromTheStart() {
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);

  widget.SetUrl(server_.Url(QStringLiteral("/clip.wav")));

  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  // Retried because the length may become known later than the first advancing position.
  QTRY_VERIFY_WITH_TIMEOUT(TimeText(widget).endsWith(QStringLiteral(" / 0:02")), kLimitMs);
  QCOMPARE(Button(widget, "playPause")->accessibleName(), QStringLiteral("暂停"));

  // The end stops the player and leaves the address loaded.
  QTRY_COMPARE_WITH_TIMEOUT(Button(widget, "playPause")->accessibleName(), QStringLiteral("播放"),
                            kLimitMs);
  QCOMPARE(PipelineState(widget), QStringLiteral("stopped"));
  // The stopped playback still tells where it ended, which gives the mark to compare the second
  // run with.
  const qint64 end = PipelinePosition(widget);
  QVERIFY(end > 0);

  Button(widget, "playPause")->click();
  // Being below the old end shows that the clip began anew: the position left from the first run
  // is above zero too and would not tell the two apart.
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) && PipelinePosition(widget) < end,
                           kLimitMs);
  QCOMPARE(errors.count(), 0);
}

void PlayerWidgetTest::RaisesOneErrorPerFailedAddress_data() {
  QTest::addColumn<QUrl>("address");
  QTest::newRow("404") << server_.Url(QStringLiteral("/missing.wav"));
  // Nobody listens on this port, so the attempt fails before there is any HTTP answer, unlike the
  // 404.
  QTest::newRow("refused connection")
      << QUrl(QStringLiteral("http://127.0.0.1:%1/clip.wav").arg(UnusedPort()));
  QTest::newRow("not audio") << server_.Url(QStringLiteral("/noise.wav"));
}

void PlayerWidgetTest::RaisesOneErrorPerFailedAddress() {
  QFETCH(QUrl, address);
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  bool on_ui_thread = true;
  connect(&widget, &PlayerWidget::Error, this,
          [&] { on_ui_thread = on_ui_thread && QThread::currentThread() == thread(); });

  widget.SetUrl(address);

  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kLimitMs);
  QVERIFY(on_ui_thread);
  // A failed address is not kept for another try, in contrast to one that played to its end.
  QVERIFY(!Button(widget, "playPause")->isEnabled());
  QCOMPARE(TimeText(widget), QStringLiteral("0:00 / 0:00"));

  // Whatever the failed address still had to say came before the next one sounds.
  widget.SetUrl(server_.Url(QStringLiteral("/clip.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  // Still the one Error of the first address, now that the second is audibly under way.
  QCOMPARE(errors.count(), 1);
}

void PlayerWidgetTest::AReplacementAfterAFailurePlaysWithTheSameVolume() {
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  // Volume and mute are set before there is any playback. The widget has to remember them and hand
  // them to each playback it opens, including the one after the failure.
  widget.findChild<QSlider*>(QStringLiteral("volume"))->setValue(30);
  Button(widget, "mute")->click();

  widget.SetUrl(server_.Url(QStringLiteral("/missing.wav")));
  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kLimitMs);
  QVERIFY(PlaybackOf(widget) == nullptr);  // the failed player is already gone
  widget.SetUrl(server_.Url(QStringLiteral("/clip.wav")));

  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  const QObject* playback = PlaybackOf(widget);
  QVERIFY(playback->property("muted").toBool());
  const double gain = playback->property("gain").toDouble();
  // A linear scale would give 0.3 for 30. The gain also stays above zero while muted, since mute
  // is a property of its own.
  QVERIFY(gain > 0.0 && gain < 0.3);  // 30 % on a loudness scale
  QCOMPARE(errors.count(), 1);
}

void PlayerWidgetTest::AnEmptyAddressStopsWithoutError() {
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")));
  // Waits for real playback, so that the empty address has something to stop.
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);

  widget.SetUrl(QUrl());

  QVERIFY(PlaybackOf(widget) == nullptr);
  QCOMPARE(TimeText(widget), QStringLiteral("0:00 / 0:00"));
  QVERIFY(!Button(widget, "playPause")->isEnabled());

  // What the stopped address still had to say came before the next one sounds.
  widget.SetUrl(server_.Url(QStringLiteral("/clip.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QCOMPARE(errors.count(), 0);
}

void PlayerWidgetTest::PauseResumeAndStopFromTheControls() {
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);

  Button(widget, "playPause")->click();
  // The button follows the click at once, while the pipeline reaches its state later; hence a
  // plain comparison here and a retried one for the pipeline.
  QCOMPARE(Button(widget, "playPause")->accessibleName(), QStringLiteral("播放"));
  QTRY_COMPARE_WITH_TIMEOUT(PipelineState(widget), QStringLiteral("paused"), kLimitMs);

  Button(widget, "playPause")->click();
  QTRY_COMPARE_WITH_TIMEOUT(PipelineState(widget), QStringLiteral("playing"), kLimitMs);

  Button(widget, "stop")->click();
  // Either outcome is accepted: the playback is gone or it reports itself stopped. Likewise the
  // text below is checked only up to the slash, leaving the length open.
  QVERIFY(PlaybackOf(widget) == nullptr || PipelineState(widget) == QStringLiteral("stopped"));
  QVERIFY(TimeText(widget).startsWith(QStringLiteral("0:00 / ")));
  QVERIFY(!Button(widget, "stop")->isEnabled());

  Button(widget, "playPause")->click();  // plays the same address again from the start
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QCOMPARE(errors.count(), 0);
}

void PlayerWidgetTest::SeeksFromTheBar() {
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  auto* bar = widget.findChild<QSlider*>(QStringLiteral("seek"));
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")));
  // The bar is enabled only once the stream can be sought and its length is known, which need not
  // be so when the sound starts.
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) && bar->isEnabled(), kLimitMs);
  // Ahead of the last position reported: the bar moves on by itself between the reports.
  QTRY_VERIFY_WITH_TIMEOUT(bar->value() > widget.Position(), kLimitMs);

  // Two page steps ahead, past where the clip can have played by itself within the limit.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);

  QTRY_VERIFY_WITH_TIMEOUT(PipelinePosition(widget) >= 20000, kLimitMs);
  // The clip plays on while the test waits, so any second from 0:20 to 0:29 will do.
  QTRY_VERIFY_WITH_TIMEOUT(TimeText(widget).startsWith(QStringLiteral("0:2")), kLimitMs);
  QVERIFY(TimeText(widget).endsWith(QStringLiteral(" / 0:30")));
  // After the seek the bar must run ahead of the reports again, now from the new place.
  QTRY_VERIFY_WITH_TIMEOUT(bar->value() > widget.Position() && widget.Position() >= 20000,
                           kLimitMs);
  QCOMPARE(errors.count(), 0);
}

void PlayerWidgetTest::GoesThroughTheProxyOfTheEnvironment() {
  // A host that resolves nowhere: only the proxy, our server, can answer for it.
  const QString address = QStringLiteral("http://music.demo.invalid/clips/proxied.wav");
  // A client that talks to a proxy puts the whole address in its request, so the clip is served
  // under the full address and not under a path.
  server_.Serve(address, MakeWav(2, 22050), "audio/x-wav");
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  // Has to be set before SetUrl opens the playback that is to go through the proxy.
  qputenv("http_proxy", server_.Url(QString()).toEncoded());

  widget.SetUrl(QUrl(address));

  // An Error ends the wait as well, so a refused proxy shows up at once and not after the full
  // limit.
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) || !errors.isEmpty(), kLimitMs);
  // Cleared ahead of the checks, because a failing check leaves the function and the variable
  // would then reach the tests that follow.
  qunsetenv("http_proxy");
  QVERIFY(IsPlayingAndAdvancing(widget));
  QCOMPARE(errors.count(), 0);
}

// Draws each glyph at 16 by 16 and compares it with those drawn before, so each pair is compared
// once: 28 pairs for the eight glyphs.
void PlayerWidgetTest::EachGlyphIsDrawnAndUnlikeTheOthers() {
  std::vector<QImage> drawn;
  for (const MediaGlyph glyph :
       {MediaGlyph::Play, MediaGlyph::Pause, MediaGlyph::Stop, MediaGlyph::Volume,
        MediaGlyph::VolumeMuted, MediaGlyph::Previous, MediaGlyph::Next, MediaGlyph::PlayOn}) {
    const QImage image = MediaGlyphIcon(glyph).pixmap(16, 16).toImage();
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
      // Counts pixels that are more than half opaque, so faint edges from smoothing do not pass
      // for a drawn shape.
      for (int x = 0; x < image.width(); ++x) inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    }
    QVERIFY(inked >= 20);
    for (const QImage& other : drawn) QVERIFY(image != other);
    drawn.push_back(image);
  }
}

QZ_MEDIA_TEST_MAIN(PlayerWidgetTest)
#include "player_widget_test.moc"
