// 播放器1 against a local HTTP server: plays, reports each failed address once, stops quietly.

#include "host/player/player_widget.h"

#include <QAudioOutput>
#include <QLabel>
#include <QMediaPlayer>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "clip_server.h"

namespace {

constexpr int kLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim
constexpr int kSettleMs = 1500;  // long enough for the backend's duplicate errors to arrive

// The widget's live player; a replaced one is no longer its child.
QMediaPlayer* PlayerOf(const PlayerWidget& widget) {
  return widget.findChild<QMediaPlayer*>(QString(), Qt::FindDirectChildrenOnly);
}

bool IsPlayingAndAdvancing(const PlayerWidget& widget) {
  const QMediaPlayer* player = PlayerOf(widget);
  return player != nullptr && player->playbackState() == QMediaPlayer::PlayingState &&
         player->position() > 0;
}

QString TimeText(const PlayerWidget& widget) {
  return widget.findChild<QLabel*>(QStringLiteral("time"))->text();
}

QToolButton* Button(const PlayerWidget& widget, const char* name) {
  return widget.findChild<QToolButton*>(QString::fromLatin1(name));
}

}  // namespace

class PlayerWidgetTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void StartsWithoutAPlayerAndWithIdleControls();
  void PlaysAClipAndShowsItsTime();
  void RaisesOneErrorPerFailedAddress_data();
  void RaisesOneErrorPerFailedAddress();
  void ASecondFailedAddressRaisesOneMoreError();
  void AReplacementAfterAFailurePlaysWithTheSameVolume();
  void AnEmptyAddressStopsWithoutError();
  void PauseResumeAndStopFromTheControls();

 private:
  ClipServer server_;
};

void PlayerWidgetTest::initTestCase() {
  // The server is on loopback; GStreamer's HTTP source would otherwise go through a proxy.
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    qunsetenv(name);
  }
  QVERIFY(server_.Listen());
  server_.Serve(QStringLiteral("/clip.wav"), MakeWav(2, 22050), "audio/x-wav");
  server_.Serve(QStringLiteral("/long.wav"), MakeWav(30, 8000), "audio/x-wav");
  server_.Serve(QStringLiteral("/noise.wav"), QByteArray(4096, 'x'), "audio/x-wav");
}

void PlayerWidgetTest::StartsWithoutAPlayerAndWithIdleControls() {
  PlayerWidget widget;
  widget.resize(799, 62);

  QVERIFY(PlayerOf(widget) == nullptr);
  QCOMPARE(TimeText(widget), QStringLiteral("0:00 / 0:00"));
  QVERIFY(!Button(widget, "playPause")->isEnabled());
  QVERIFY(!Button(widget, "stop")->isEnabled());
  QVERIFY(!widget.findChild<QSlider*>(QStringLiteral("seek"))->isEnabled());
  QVERIFY(widget.minimumSizeHint().height() <= 62);
  QVERIFY(widget.minimumSizeHint().width() <= 799);
}

void PlayerWidgetTest::PlaysAClipAndShowsItsTime() {
  PlayerWidget widget;
  QSignalSpy errors(&widget, &PlayerWidget::Error);

  widget.SetUrl(server_.Url(QStringLiteral("/clip.wav")));

  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QTRY_VERIFY_WITH_TIMEOUT(TimeText(widget).endsWith(QStringLiteral(" / 0:02")), kLimitMs);
  QCOMPARE(Button(widget, "playPause")->toolTip(), QStringLiteral("暂停"));
  QCOMPARE(errors.count(), 0);
}

void PlayerWidgetTest::RaisesOneErrorPerFailedAddress_data() {
  QTest::addColumn<QUrl>("address");
  QTest::newRow("404") << server_.Url(QStringLiteral("/missing.wav"));
  QTest::newRow("refused connection")
      << QUrl(QStringLiteral("http://127.0.0.1:%1/clip.wav").arg(UnusedPort()));
  QTest::newRow("not audio") << server_.Url(QStringLiteral("/noise.wav"));
}

void PlayerWidgetTest::RaisesOneErrorPerFailedAddress() {
  QFETCH(QUrl, address);
  PlayerWidget widget;
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  bool on_ui_thread = true;
  connect(&widget, &PlayerWidget::Error, this,
          [&] { on_ui_thread = on_ui_thread && QThread::currentThread() == thread(); });

  widget.SetUrl(address);

  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kLimitMs);
  QTest::qWait(kSettleMs);
  QCOMPARE(errors.count(), 1);
  QVERIFY(on_ui_thread);
  QVERIFY(!Button(widget, "playPause")->isEnabled());
  QCOMPARE(TimeText(widget), QStringLiteral("0:00 / 0:00"));
}

void PlayerWidgetTest::ASecondFailedAddressRaisesOneMoreError() {
  PlayerWidget widget;
  QSignalSpy errors(&widget, &PlayerWidget::Error);

  widget.SetUrl(server_.Url(QStringLiteral("/missing.wav")));
  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kLimitMs);
  widget.SetUrl(server_.Url(QStringLiteral("/also-missing.wav")));

  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 2, kLimitMs);
  QTest::qWait(kSettleMs);
  QCOMPARE(errors.count(), 2);
}

void PlayerWidgetTest::AReplacementAfterAFailurePlaysWithTheSameVolume() {
  PlayerWidget widget;
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.findChild<QSlider*>(QStringLiteral("volume"))->setValue(30);
  Button(widget, "mute")->click();

  widget.SetUrl(server_.Url(QStringLiteral("/missing.wav")));
  QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, kLimitMs);
  QVERIFY(PlayerOf(widget) == nullptr);  // the failed player is already gone
  widget.SetUrl(server_.Url(QStringLiteral("/clip.wav")));

  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  const QAudioOutput* audio = PlayerOf(widget)->audioOutput();
  QVERIFY(audio->isMuted());
  QVERIFY(audio->volume() > 0.0F && audio->volume() < 0.3F);  // 30 % on a loudness scale
  QCOMPARE(errors.count(), 1);
}

void PlayerWidgetTest::AnEmptyAddressStopsWithoutError() {
  PlayerWidget widget;
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);

  widget.SetUrl(QUrl());

  QVERIFY(PlayerOf(widget) == nullptr);
  QCOMPARE(TimeText(widget), QStringLiteral("0:00 / 0:00"));
  QVERIFY(!Button(widget, "playPause")->isEnabled());
  QTest::qWait(kSettleMs);
  QCOMPARE(errors.count(), 0);
}

void PlayerWidgetTest::PauseResumeAndStopFromTheControls() {
  PlayerWidget widget;
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.SetUrl(server_.Url(QStringLiteral("/long.wav")));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);

  Button(widget, "playPause")->click();
  QTRY_COMPARE_WITH_TIMEOUT(PlayerOf(widget)->playbackState(), QMediaPlayer::PausedState, kLimitMs);
  QCOMPARE(Button(widget, "playPause")->toolTip(), QStringLiteral("播放"));

  Button(widget, "playPause")->click();
  QTRY_COMPARE_WITH_TIMEOUT(PlayerOf(widget)->playbackState(), QMediaPlayer::PlayingState,
                            kLimitMs);

  Button(widget, "stop")->click();
  QVERIFY(PlayerOf(widget) == nullptr ||
          PlayerOf(widget)->playbackState() == QMediaPlayer::StoppedState);
  QVERIFY(TimeText(widget).startsWith(QStringLiteral("0:00 / ")));
  QVERIFY(!Button(widget, "stop")->isEnabled());

  Button(widget, "playPause")->click();  // plays the same address again from the start
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QCOMPARE(errors.count(), 0);
}

QTEST_MAIN(PlayerWidgetTest)
#include "player_widget_test.moc"
