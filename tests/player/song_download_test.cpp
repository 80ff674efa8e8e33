// The following row's download against a clip server: what it holds once its host is done with
// it, what it asked for, and that a download let go of ends its fetch even while its host sends
// nothing.

#include "host/player/song_download.h"

#include <gst/gst.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "support/clip_server.h"
#include "support/proxy_variables.h"

namespace {

constexpr int kRate = 8000;
constexpr int kLimitMs = 30000;  // a safety limit for a slow machine, not a timing claim

// The kind of the download's failure; 0 while it has none.
int FailureCode(SongDownload& download) {
  GError* error = download.Failure();
  if (error == nullptr) return 0;
  const int code = error->domain == GST_RESOURCE_ERROR ? error->code : -1;
  g_error_free(error);
  return code;
}

// What the answer's headers say of the host's ranges, as the stream reads them.
QString AcceptRanges(SongDownload& download) {
  GstEvent* event = download.HeadersEvent();
  if (event == nullptr) return QStringLiteral("(no headers)");
  const GstStructure* structure = gst_event_get_structure(event);
  const GValue* response = gst_structure_get_value(structure, "response-headers");
  QString value;
  if (response != nullptr && GST_VALUE_HOLDS_STRUCTURE(response)) {
    value = QString::fromUtf8(
        gst_structure_get_string(gst_value_get_structure(response), "Accept-Ranges"));
  }
  gst_event_unref(event);
  return value;
}

}  // namespace

class SongDownloadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UnsetProxyVariables();
    gst_init(nullptr, nullptr);
  }

  void HoldsTheWholeSongOnceItsHostIsDone_data() {
    QTest::addColumn<bool>("in_two_steps");  // its start first, then the rest
    QTest::addColumn<qint64>("drop_at");     // where the host breaks the first answer; -1: never
    QTest::addColumn<bool>("length_known");
    QTest::addColumn<bool>("ranges");
    QTest::addColumn<int>("requests");
    QTest::newRow("at once") << false << qint64{-1} << true << true << 1;
    QTest::newRow("its start, then the rest") << true << qint64{-1} << true << true << 2;
    QTest::newRow("a link broken mid-song, taken up where it broke")
        << false << WavOffset(700, kRate) << true << true << 2;
    QTest::newRow("in two steps from a host that never says the length")
        << true << qint64{-1} << false << true << 2;
    // Asked for its start, the host sends the whole song, and breaks: it is asked for again from
    // where it broke, and what comes again of it before there is passed over.
    QTest::newRow("from a host without ranges, broken mid-song")
        << true << WavOffset(700, kRate) << true << false << 2;
  }

  void HoldsTheWholeSongOnceItsHostIsDone() {
    QFETCH(bool, in_two_steps);
    QFETCH(qint64, drop_at);
    QFETCH(bool, length_known);
    QFETCH(bool, ranges);
    QFETCH(int, requests);
    const QByteArray song = MakeWav(1, kRate);
    ClipServer server;
    QVERIFY(server.Listen());
    server.Serve(QStringLiteral("/song.wav"), song, "audio/x-wav",
                 {.drop_at = drop_at, .ranges = ranges, .length_known = length_known});
    const guint64 start = in_two_steps ? 4096 : 0;
    auto whole = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<SongDownload> download = SongDownload::Begin(
        server.Url(QStringLiteral("/song.wav")).toString().toStdString(), start);
    download->WhenWhole([whole](const Received&) { *whole = true; });
    if (in_two_steps && ranges) {
      // The start alone, until the rest is asked for.
      QTRY_COMPARE_WITH_TIMEOUT(download->BytesIn(), start, kLimitMs);
      QTRY_COMPARE_WITH_TIMEOUT(server.Requests().size(), 1, kLimitMs);
      QVERIFY(!*whole);
      download->TakeRest();
    }
    QTRY_VERIFY_WITH_TIMEOUT(*whole, kLimitMs);

    QCOMPARE(FailureCode(*download), 0);
    std::string bytes;
    const std::atomic<bool> never{false};
    QCOMPARE(download->Read(0, song.size(), &bytes, never), SongDownload::Status::kData);
    QCOMPARE(QByteArray::fromStdString(bytes), song);
    QCOMPARE(download->Size(), std::optional<guint64>(song.size()));
    QCOMPARE(server.Requests().size(), requests);
    if (requests > 1) {
      // Each later answer from where the bytes held ended.
      const qint64 taken_up_at = drop_at >= 0 ? drop_at : static_cast<qint64>(start);
      QCOMPARE(server.Requests()[1].range_first, taken_up_at);
    }
    QCOMPARE(AcceptRanges(*download), ranges ? QStringLiteral("bytes") : QString());
  }

  void AMissingSongFailsAsNotFound() {
    ClipServer server;
    QVERIFY(server.Listen());
    std::shared_ptr<SongDownload> download =
        SongDownload::Begin(server.Url(QStringLiteral("/gone.wav")).toString().toStdString(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(FailureCode(*download) != 0, kLimitMs);
    QCOMPARE(FailureCode(*download), static_cast<int>(GST_RESOURCE_ERROR_NOT_FOUND));
    std::string bytes;
    const std::atomic<bool> never{false};
    QCOMPARE(download->Read(0, 1, &bytes, never), SongDownload::Status::kFailed);
  }

  // The old list's row, let go of while its host holds the answer or while it waits for its
  // rest: its thread ends its fetch, and nothing more is asked for.
  void ADownloadLetGoOfEndsItsFetch_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("while its host sends nothing") << true;
    QTest::newRow("while its rest waits") << false;
  }

  void ADownloadLetGoOfEndsItsFetch() {
    QFETCH(bool, held);
    ClipServer server;
    QVERIFY(server.Listen());
    server.Serve(QStringLiteral("/song.wav"), MakeWav(1, kRate), "audio/x-wav",
                 {.hold_at = held ? WavOffset(200, kRate) : -1});
    QSignalSpy holding(&server, &ClipServer::Holding);
    std::shared_ptr<SongDownload> download = SongDownload::Begin(
        server.Url(QStringLiteral("/song.wav")).toString().toStdString(), held ? 0 : 4096);
    if (held) {
      QVERIFY(holding.wait(kLimitMs));
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(download->BytesIn(), guint64{4096}, kLimitMs);
    }
    download.reset();
    QVERIFY(SongDownload::WaitForAllToEnd(std::chrono::steady_clock::now() +
                                          std::chrono::milliseconds(kLimitMs)));
    server.Release();
    QCoreApplication::processEvents();
    QCOMPARE(server.Requests().size(), 1);
  }
};

QTEST_GUILESS_MAIN(SongDownloadTest)
#include "song_download_test.moc"
