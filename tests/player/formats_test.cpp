// Every format a QQ Zone list holds, each clip made here from one tone with GStreamer's own
// encoders and served as a music host serves it: 播放器1 plays it, knows its length and seeks in
// it. A row is skipped only when this machine cannot encode its clip; a demuxer or decoder that
// is missing fails it, since the package must bring those.

#include <gst/gst.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include "host/player/player_widget.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"
#include "tone_clip.h"

namespace {

// Safety limits for a slow machine, not timing claims.
constexpr int kLimitMs = 15000;

constexpr int kClipSeconds = 20;
constexpr qint64 kClipMs = kClipSeconds * 1000;
constexpr qint64 kDurationMarginMs = 1000;  // an encoder's padding and priming, not a guess
constexpr qint64 kSeekToMs = 12000;
constexpr qint64 kSeekMarginMs = 1500;  // a frame, a page or an index entry off
constexpr qsizetype kCoverBytes = 600 * 1024;

// The elements a chain names: "lamemp3enc target=quality ! xingmux" names two.
QStringList ElementsOf(const QString& chain) {
  QStringList names;
  for (const QString& link : chain.split(QLatin1Char('!'))) {
    names.append(link.trimmed().section(QLatin1Char(' '), 0, 0));
  }
  return names;
}

bool HasElement(const QString& name) {
  GstElementFactory* factory = gst_element_factory_find(name.toUtf8().constData());
  if (factory == nullptr) return false;
  gst_object_unref(factory);
  return true;
}

// An ID3v2.3 tag with a front cover of `bytes` (a JPEG's head, then filler), as tagging tools
// put it before an MP3: the player must get past it before the first frame.
QByteArray CoverTag(qsizetype bytes) {
  QByteArray picture("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  while (picture.size() < bytes - 2) {
    picture.append(static_cast<char>(picture.size() % 0x7F));
  }
  picture.append("\xFF\xD9", 2);
  // Latin-1 text, the MIME type, "front cover", an empty description.
  const QByteArray frame = QByteArray("\x00image/jpeg\x00\x03\x00", 14) + picture;
  char frame_size[4];
  qToBigEndian(static_cast<quint32>(frame.size()), frame_size);
  const quint32 tag_size = 10 + frame.size();
  QByteArray tag("ID3\x03\x00\x00", 6);
  for (int shift = 21; shift >= 0; shift -= 7) {
    tag.append(static_cast<char>((tag_size >> shift) & 0x7F));  // synchsafe
  }
  tag.append("APIC");
  tag.append(frame_size, 4);
  tag.append("\x00\x00", 2);
  return tag + frame;
}

QString Listed(const QList<qint64>& values) {
  QStringList listed;
  for (qint64 value : values) listed.append(QString::number(value));
  return listed.join(QStringLiteral(", "));
}

}  // namespace

class FormatsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void PlaysKnowsItsLengthAndSeeks_data();
  void PlaysKnowsItsLengthAndSeeks();
  void AnAnswerWithoutALengthShowsNoneUntilItsEnd();
};

void FormatsTest::initTestCase() {
  UnsetProxyVariables();
  gst_init(nullptr, nullptr);
  QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
}

void FormatsTest::PlaysKnowsItsLengthAndSeeks_data() {
  QTest::addColumn<QString>("chain");  // from raw audio to the file's bytes
  QTest::addColumn<int>("rate");
  QTest::addColumn<int>("channels");
  QTest::addColumn<bool>("cover");  // behind a large ID3v2 tag
  QTest::addColumn<QString>("path");
  QTest::addColumn<QByteArray>("content_type");

  const QString cbr = QStringLiteral("lamemp3enc target=bitrate cbr=true bitrate=%1");
  QTest::newRow("MP3 CBR 44.1 kHz stereo")
      << cbr.arg(128) << 44100 << 2 << false << QStringLiteral("/mp3/cbr.mp3")
      << QByteArray("audio/mpeg");
  QTest::newRow("MP3 VBR, Xing header")
      << QStringLiteral("lamemp3enc target=quality quality=4 ! xingmux") << 44100 << 2 << false
      << QStringLiteral("/mp3/vbr.mp3") << QByteArray("audio/mpeg");
  QTest::newRow("MP3, 600 KB cover in ID3v2")
      << cbr.arg(128) << 44100 << 2 << true << QStringLiteral("/mp3/cover.mp3")
      << QByteArray("audio/mpeg");
  QTest::newRow("MP3 22.05 kHz mono")
      << cbr.arg(32) << 22050 << 1 << false << QStringLiteral("/mp3/mono.mp3")
      << QByteArray("audio/mpeg");
  QTest::newRow("MP3 48 kHz") << cbr.arg(192) << 48000 << 2 << false
                              << QStringLiteral("/mp3/48k.mp3") << QByteArray("audio/mpeg");
  QTest::newRow("M4A, index first")
      << QStringLiteral("avenc_aac ! mp4mux faststart=true") << 44100 << 2 << false
      << QStringLiteral("/m4a/first.m4a") << QByteArray("audio/mp4");
  QTest::newRow("M4A, index last") << QStringLiteral("avenc_aac ! mp4mux") << 44100 << 2 << false
                                   << QStringLiteral("/m4a/last.m4a") << QByteArray("audio/mp4");
  QTest::newRow("WMA") << QStringLiteral("avenc_wmav2 ! avmux_asf") << 44100 << 2 << false
                       << QStringLiteral("/wma/song.wma") << QByteArray("audio/x-ms-wma");
  QTest::newRow("Ogg Vorbis") << QStringLiteral("vorbisenc ! oggmux") << 44100 << 2 << false
                              << QStringLiteral("/ogg/song.ogg") << QByteArray("audio/ogg");
  QTest::newRow("Opus") << QStringLiteral("opusenc ! oggmux") << 48000 << 2 << false
                        << QStringLiteral("/ogg/song.opus") << QByteArray("audio/ogg");
  QTest::newRow("FLAC") << QStringLiteral("flacenc") << 44100 << 2 << false
                        << QStringLiteral("/flac/song.flac") << QByteArray("audio/flac");
  QTest::newRow("WAV") << QStringLiteral("wavenc") << 44100 << 2 << false
                       << QStringLiteral("/wav/song.wav") << QByteArray("audio/x-wav");
}

void FormatsTest::PlaysKnowsItsLengthAndSeeks() {
  QFETCH(QString, chain);
  QFETCH(int, rate);
  QFETCH(int, channels);
  QFETCH(bool, cover);
  QFETCH(QString, path);
  QFETCH(QByteArray, content_type);
  for (const QString& element : ElementsOf(chain)) {
    if (!HasElement(element)) {
      QSKIP(qPrintable(QStringLiteral("no %1 here to make the clip with").arg(element)));
    }
  }
  const QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("clip"));
  const QString failure = EncodeTone(chain, rate, channels, kClipSeconds, file);
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  QFile encoded(file);
  QVERIFY(encoded.open(QIODevice::ReadOnly));
  const QByteArray clip = (cover ? CoverTag(kCoverBytes) : QByteArray()) + encoded.readAll();

  ClipServer server;
  QVERIFY(server.Listen());
  server.Serve(path, clip, content_type);
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  widget.SetUrl(server.Url(path));

  QTRY_VERIFY2_WITH_TIMEOUT(
      IsPlayingAndAdvancing(widget) || !errors.isEmpty(),
      qPrintable(QStringLiteral("never played; the pipeline %1").arg(PipelineState(widget))),
      kLimitMs);
  QVERIFY2(errors.isEmpty(), "did not play (GST_DEBUG=2 names what failed)");
  QTRY_VERIFY2_WITH_TIMEOUT(qAbs(widget.Duration() - kClipMs) <= kDurationMarginMs,
                            qPrintable(QStringLiteral("a length of %1 ms, for %2 ms of clip")
                                           .arg(widget.Duration())
                                           .arg(kClipMs)),
                            kLimitMs);
  QTRY_VERIFY2_WITH_TIMEOUT(widget.IsSeekable(), "never seekable", kLimitMs);

  // Playing on from here must not pass for the seek: the first report beyond where it could
  // have got to is where the seek landed.
  const qint64 before = widget.Position();
  QVERIFY2(before + kSeekMarginMs < kSeekToMs - kSeekMarginMs,
           qPrintable(QStringLiteral("already at %1 ms before the seek").arg(before)));
  QList<qint64> reports;
  connect(&widget, &PlayerWidget::PositionChanged, this,
          [&reports](qint64 milliseconds) { reports.append(milliseconds); });
  const auto landing = [&] {
    for (qsizetype i = 0; i < reports.size(); ++i) {
      if (reports[i] > before + kSeekMarginMs) return i;
    }
    return qsizetype{-1};
  };
  widget.Seek(kSeekToMs);

  QTRY_VERIFY2_WITH_TIMEOUT(landing() >= 0 || !errors.isEmpty(),
                            qPrintable(QStringLiteral("never landed, at %1 ms before; reports %2")
                                           .arg(before)
                                           .arg(Listed(reports))),
                            kLimitMs);
  QVERIFY2(errors.isEmpty(), "failed on the seek");
  const qint64 landed = reports[landing()];
  QVERIFY2(
      qAbs(landed - kSeekToMs) <= kSeekMarginMs,
      qPrintable(QStringLiteral("landed at %1 ms; reports %2").arg(landed).arg(Listed(reports))));
  // On from there, never back.
  QTRY_VERIFY_WITH_TIMEOUT(
      (IsPlayingAndAdvancing(widget) && PipelinePosition(widget) > landed) || !errors.isEmpty(),
      kLimitMs);
  QCOMPARE(errors.count(), 0);
  const QList<qint64> since = reports.mid(landing());
  for (qint64 position : since) {
    QVERIFY2(
        position >= kSeekToMs - kSeekMarginMs,
        qPrintable(
            QStringLiteral("went back to %1 ms; reports %2").arg(position).arg(Listed(reports))));
  }
}

// A close-delimited answer (HTTP/1.0, no Content-Length) of MPEG frames without a Xing header:
// nothing tells the length before the end, so none is shown and no seek offered; at the end the
// song has one.
void FormatsTest::AnAnswerWithoutALengthShowsNoneUntilItsEnd() {
  const QString chain = QStringLiteral("lamemp3enc target=bitrate cbr=true bitrate=64");
  if (!HasElement(QStringLiteral("lamemp3enc"))) QSKIP("no lamemp3enc here to make the clip with");
  constexpr int kSeconds = 4;
  const QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("clip"));
  const QString failure = EncodeTone(chain, 44100, 2, kSeconds, file);
  QVERIFY2(failure.isEmpty(), qPrintable(failure));
  QFile encoded(file);
  QVERIFY(encoded.open(QIODevice::ReadOnly));
  ClipServer server;
  QVERIFY(server.Listen());
  const QString path = QStringLiteral("/unsized.mp3");
  server.Serve(path, encoded.readAll(), "audio/mpeg", ClipShape{.length_known = false});
  PlayerWidget widget;
  widget.show();
  QSignalSpy errors(&widget, &PlayerWidget::Error);
  QSignalSpy ended(&widget, &PlayerWidget::Ended);
  widget.SetUrl(server.Url(path));

  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QCOMPARE(widget.Duration(), 0);
  QVERIFY2(TimeText(widget).endsWith(QStringLiteral("/ --:--")), qPrintable(TimeText(widget)));
  QVERIFY(!widget.IsSeekable());
  QVERIFY(!widget.findChild<QWidget*>(QStringLiteral("seek"))->isEnabled());

  QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, kLimitMs);
  QVERIFY2(qAbs(widget.Duration() - kSeconds * 1000) <= kDurationMarginMs,
           qPrintable(QString::number(widget.Duration())));
  QVERIFY(errors.isEmpty());
}

QZ_MEDIA_TEST_MAIN(FormatsTest)
#include "formats_test.moc"
