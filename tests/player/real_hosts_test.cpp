// 播放器1 against hosts as real ones are: names beyond ASCII stored in UTF-8 or in GBK, and a
// host that ignores Range.

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "host/player/player_widget.h"
#include "host/text/gbk.h"
#include "host/text/song_address_uri.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim
constexpr int kSampleRate = 8000;
constexpr int kSongSeconds = 20;

// 中文歌曲.wav as the list holds it (GBK), and the two paths a host may know it by.
const Text kChineseAddressPath = GbkFromUtf8("/中文歌曲.wav");
const QString kUtf8Path = QStringLiteral("/%E4%B8%AD%E6%96%87%E6%AD%8C%E6%9B%B2.wav");
const QString kGbkPath = QStringLiteral("/%D6%D0%CE%C4%B8%E8%C7%FA.wav");

// The address as the window hands it to the player.
QUrl SongUrl(const ClipServer& server, const Text& gbk_path) {
  const Text address = server.Url(QString()).toString().toStdString() + gbk_path;
  return QUrl::fromEncoded(QByteArray::fromStdString(SongAddressUri(address)));
}

QStringList RequestedPaths(const ClipServer& server) {
  QStringList paths;
  for (const ClipRequest& request : server.Requests()) paths << request.path;
  return paths;
}

}  // namespace

class RealHostsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void ANameBeyondAsciiIsAskedForAsABrowserWouldThenInGbk_data();
  void ANameBeyondAsciiIsAskedForAsABrowserWouldThenInGbk();
  void AHostThatIgnoresRangesOffersNoSeek();
  void AHostThatClaimsRangesAndSendsTheWholeFileIsToldOf();
};

void RealHostsTest::initTestCase() {
  UnsetProxyVariables();
  QVERIFY(UseFakeAudioSink());
}

void RealHostsTest::ANameBeyondAsciiIsAskedForAsABrowserWouldThenInGbk_data() {
  QTest::addColumn<QString>("served");  // the path the host knows, empty for none
  QTest::addColumn<QString>("address_path");
  QTest::addColumn<QStringList>("asked");
  QTest::addColumn<int>("errors");
  const QString utf8_path = kUtf8Path;
  QTest::newRow("stored in UTF-8") << utf8_path << QString() << QStringList{utf8_path} << 0;
  QTest::newRow("stored in GBK") << kGbkPath << QString() << QStringList{utf8_path, kGbkPath} << 0;
  QTest::newRow("stored in neither")
      << QString() << QString() << QStringList{utf8_path, kGbkPath} << 1;
  QTest::newRow("a space") << QStringLiteral("/my%20song.wav") << QStringLiteral("/my song.wav")
                           << QStringList{QStringLiteral("/my%20song.wav")} << 0;
}

void RealHostsTest::ANameBeyondAsciiIsAskedForAsABrowserWouldThenInGbk() {
  QFETCH(QString, served);
  QFETCH(QString, address_path);
  QFETCH(QStringList, asked);
  QFETCH(int, errors);
  ClipServer server;
  QVERIFY(server.Listen());
  if (!served.isEmpty()) server.Serve(served, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav");
  PlayerWidget widget;
  widget.show();
  QSignalSpy raised(&widget, &PlayerWidget::Error);
  widget.SetUrl(SongUrl(server, address_path.isEmpty() ? kChineseAddressPath
                                                       : GbkFromUtf8(address_path.toStdString())));

  if (errors > 0) {
    QTRY_COMPARE_WITH_TIMEOUT(raised.count(), errors, kLimitMs);
  } else {
    QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
    QVERIFY(raised.isEmpty());
    // The form that plays is the one shown to the desktop.
    QCOMPARE(widget.Url().toEncoded(), server.Url(served).toEncoded());
  }
  QCOMPARE(RequestedPaths(server), asked);
}

void RealHostsTest::AHostThatIgnoresRangesOffersNoSeek() {
  ClipServer server;
  QVERIFY(server.Listen());
  const QString path = QStringLiteral("/whole.wav");
  server.Serve(path, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav", ClipShape{.ranges = false});
  ClipServer ranged;  // the same clip from a host that takes ranges, to show the difference
  QVERIFY(ranged.Listen());
  ranged.Serve(path, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav");
  for (ClipServer* host : {&ranged, &server}) {
    PlayerWidget widget;
    widget.show();
    widget.SetUrl(host->Url(path));
    QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(widget.Duration() > 0, kLimitMs);
    const bool takes_ranges = host == &ranged;
    QTRY_COMPARE_WITH_TIMEOUT(widget.IsSeekable(), takes_ranges, kLimitMs);
    QCOMPARE(widget.findChild<QWidget*>(QStringLiteral("seek"))->isEnabled(), takes_ranges);
    if (takes_ranges) continue;
    // Asked all the same (an MPRIS client, say): nothing starts over.
    const qint64 before = widget.Position();
    widget.Seek(15000);
    QTRY_VERIFY_WITH_TIMEOUT(widget.Position() > before + 1000, kLimitMs);
    QVERIFY(widget.Position() < 15000);
    QCOMPARE(host->Requests().size(), 1);
  }
}

// What the host said is all the player could go by: the seek starts the song again, and says so.
void RealHostsTest::AHostThatClaimsRangesAndSendsTheWholeFileIsToldOf() {
  ClipServer server;
  QVERIFY(server.Listen());
  const QString path = QStringLiteral("/whole.wav");
  server.Serve(path, MakeWav(kSongSeconds, kSampleRate), "audio/x-wav",
               ClipShape{.ranges = false, .claims_ranges = true});
  PlayerWidget widget;
  widget.show();
  QSignalSpy raised(&widget, &PlayerWidget::Error);
  widget.SetUrl(server.Url(path));
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QTRY_VERIFY_WITH_TIMEOUT(widget.IsSeekable(), kLimitMs);
  auto* said = widget.findChild<QLabel*>(QStringLiteral("noticeText"));
  QVERIFY(!said->isVisible());

  widget.Seek(15000);

  QTRY_VERIFY_WITH_TIMEOUT(said->isVisible(), kLimitMs);
  QVERIFY2(said->text().contains(QStringLiteral("不支持跳转")), qPrintable(said->text()));
  QTRY_VERIFY_WITH_TIMEOUT(!widget.IsSeekable(), kLimitMs);
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QVERIFY(raised.isEmpty());
}

QZ_MEDIA_TEST_MAIN(RealHostsTest)
#include "real_hosts_test.moc"
