// A file is written whole or not at all; a failed write leaves the file that was there.

#include "host/window/save_whole.h"

#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

QByteArray Read(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Lets no process file grow past `bytes` while it lives: the kernel then refuses the write, for
// root too, as a full disk would.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, SIG_IGN);  // a refused write is an error, not the end of the process
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &before_); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
};

}  // namespace

class SaveWholeTest : public QObject {
  Q_OBJECT

 private slots:
  void WritesWholeOrLeavesWhatWasThere_data() {
    QTest::addColumn<bool>("existing");   // a file is there before
    QTest::addColumn<bool>("too_large");  // the write is refused part way
    QTest::addColumn<bool>("saved");
    QTest::newRow("new file") << false << false << true;
    QTest::newRow("replaces a file") << true << false << true;
    QTest::newRow("refused, no file") << false << true << false;
    QTest::newRow("refused, the old file stays") << true << true << false;
  }
  void WritesWholeOrLeavesWhatWasThere() {
    QFETCH(bool, existing);
    QFETCH(bool, too_large);
    QFETCH(bool, saved);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("list.m3u8"));
    const QByteArray old("#EXTM3U\nold\n");
    if (existing) Write(path, old);
    const std::string contents = "#EXTM3U\n" + std::string(64 * 1024, 'x') + "\n";

    bool result = false;
    {
      FileSizeLimit limit(too_large ? 4096 : RLIM_INFINITY);
      result = SaveWhole(path, contents);
    }
    QCOMPARE(result, saved);
    const QByteArray expected =
        saved ? QByteArray::fromStdString(contents) : (existing ? old : QByteArray("(none)"));
    QCOMPARE(Read(path), expected);
    // Nothing else is left in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), saved || existing ? 1 : 0);
  }

  void AFolderInTheWayIsAFailure() {
    QTemporaryDir folder;
    QVERIFY(!SaveWhole(folder.path(), "#EXTM3U\n"));
  }
};

QTEST_MAIN(SaveWholeTest)
#include "save_whole_test.moc"
