// The host over real widgets when workers overlap: the newest extraction owns the list, a
// correction mends only the row it searched, and a worker may outlive the window.

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "extraction/extraction.h"
#include "host/text/gbk.h"
#include "host/text/gbk_qt.h"
#include "host/window/qt_runtime_services.h"
#include "host/window/song_list_model.h"
#include "playback/music_search.h"
#include "playback/playback.h"
#include "support/answers.h"
#include "support/test_workers.h"

namespace {

std::string Answer(int songs, char tag) {
  if (songs == 0) return {};  // what a failed fetch gives
  std::vector<SampleSong> list;
  for (int i = 0; i < songs; ++i) {
    const std::string n = tag + std::to_string(i);
    list.push_back({"singer" + n, "name" + n, "http://m.example/" + n, "note" + n});
  }
  return MusicListAnswer(list);
}

Text FoundMessage(int count) {
  return GbkFromUtf8("[提示]:成功提取到歌曲" + std::to_string(count) + "首,双击点播.");
}

// The services over bare widgets, with the player's addresses recorded.
struct HostOnWidgets {
  explicit HostOnWidgets(HostOptions options) {
    songs = new SongListModel(&window);
    歌曲列表框 = new QTreeView(&window);
    歌曲列表框->setModel(songs);
    歌曲列表框->setSelectionBehavior(QAbstractItemView::SelectRows);
    歌曲列表框->setSelectionMode(QAbstractItemView::SingleSelection);
    QQ号码编辑框 = new QLineEdit(&window);
    MessagePane = new QLabel(&window);
    host = std::make_shared<QtRuntimeServices>(
        WindowParts{&window, songs, 歌曲列表框, QQ号码编辑框, MessagePane, new QMenu(&window),
                    [this](const QUrl& address, const QString&, const QString&) {
                      played.push_back(address.toString());
                    }},
        std::move(options));
  }
  ~HostOnWidgets() { host->Detach(); }

  void Select(int row) { 歌曲列表框->setCurrentIndex(songs->index(row, 0)); }
  Text Message() const { return GbkFromQString(MessagePane->text()); }

  QWidget window;
  SongListModel* songs;
  QTreeView* 歌曲列表框;
  QLineEdit* QQ号码编辑框;
  QLabel* MessagePane;
  std::vector<QString> played;
  std::shared_ptr<QtRuntimeServices> host;
};

// Returns once every call queued before it has been carried out: a read made from another
// thread waits for its turn behind them.
void Settle(RuntimeServices& host) {
  std::atomic<bool> done{false};
  std::thread reader([&] {
    host.RowCount();
    done = true;
  });
  QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
  reader.join();
}

}  // namespace

class RuntimeServicesTest : public QObject {
  Q_OBJECT

 private slots:
  void TheNewestExtractionOwnsTheListAndTheMessage_data() {
    QTest::addColumn<int>("first_songs");  // 0: the account has no music
    QTest::addColumn<int>("second_songs");
    QTest::addColumn<bool>("second_answers_first");
    QTest::newRow("the same account twice") << 3 << 3 << false;
    QTest::newRow("the same account twice, answers crossing") << 3 << 3 << true;
    QTest::newRow("a large account, then one without music") << 500 << 0 << true;
    // Rows read back across the batches they were handed over in.
    QTest::newRow("a large account twice") << 500 << 500 << false;
    QTest::newRow("one without music, then a small account") << 0 << 2 << true;
  }
  void TheNewestExtractionOwnsTheListAndTheMessage() {
    QFETCH(int, first_songs);
    QFETCH(int, second_songs);
    QFETCH(bool, second_answers_first);
    TestWorkers workers;
    HostOnWidgets ui({.http_get = workers.GatedFetch([&](int worker, const Text&) {
                        return worker == 0 ? Answer(first_songs, 'a') : Answer(second_songs, 'b');
                      }),
                      .start_worker = workers.Launcher()});
    ui.QQ号码编辑框->setText(QStringLiteral("10001"));
    StartExtraction(*ui.host);
    StartExtraction(*ui.host);  // Enter pressed twice
    QCOMPARE(workers.Started(), 2);

    const int order[2] = {second_answers_first ? 1 : 0, second_answers_first ? 0 : 1};
    workers.Open(order[0]);
    QTRY_COMPARE(workers.Finished(), 1);
    workers.Open(order[1]);
    QTRY_COMPARE(workers.Finished(), 2);
    Settle(*ui.host);

    QCOMPARE(ui.songs->RowCount(), second_songs);
    for (int row = 0; row < second_songs; ++row) {
      QCOMPARE(ui.songs->Cell(row, SongColumn::Id), std::to_string(row + 1));
      QCOMPARE(ui.songs->Cell(row, SongColumn::Singer), "singerb" + std::to_string(row));
    }
    QCOMPARE(ui.Message(), second_songs > 0
                               ? FoundMessage(second_songs)
                               : GbkFromUtf8("[提示]:无法获取空间歌曲,可能该空间无音乐."));
  }

  void ACorrectionMendsOnlyTheRowItSearched_data() {
    QTest::addColumn<int>("meanwhile");
    QTest::addColumn<bool>("row_mended");
    QTest::newRow("selection kept") << 0 << true;
    QTest::newRow("selection moved") << 1 << true;
    QTest::newRow("selection cleared") << 2 << true;
    QTest::newRow("list fetched again") << 3 << false;
  }
  void ACorrectionMendsOnlyTheRowItSearched() {
    QFETCH(int, meanwhile);
    QFETCH(bool, row_mended);
    const Text search = MusicSearchRequest("nameb1", "singerb1");
    const Text replacement = "http://fixed.example/b1.wav";
    TestWorkers workers;
    HostOnWidgets ui({.http_get = workers.GatedFetch([&](int, const Text& address) {
                        if (address == search) return "<p>|$|" + replacement + ";</p>";
                        return address.starts_with("http://music.soso") ? Text() : Answer(3, 'b');
                      }),
                      .start_worker = workers.Launcher()});
    ui.QQ号码编辑框->setText(QStringLiteral("10001"));
    StartExtraction(*ui.host);
    workers.Open(0);
    QTRY_COMPARE(workers.Finished(), 1);
    Settle(*ui.host);
    QCOMPARE(ui.songs->RowCount(), 3);

    ui.Select(1);
    ui.host->StartWorker([&ui] { CorrectAndReplay(*ui.host); });
    QTRY_COMPARE(workers.Fetching(), 2);  // the search is under way
    switch (meanwhile) {
      case 1:
        ui.Select(2);
        break;
      case 2:
        ui.歌曲列表框->selectionModel()->clear();
        break;
      case 3:
        StartExtraction(*ui.host);
        workers.Open(2);
        QTRY_COMPARE(workers.Finished(), 2);
        break;
    }
    workers.Open(1);
    QTRY_COMPARE(workers.Finished(), meanwhile == 3 ? 3 : 2);
    Settle(*ui.host);

    QCOMPARE(ui.played, std::vector<QString>{QString::fromStdString(replacement)});
    QCOMPARE(ui.songs->RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      const Text original = "http://m.example/b" + std::to_string(row);
      QCOMPARE(ui.songs->Cell(row, SongColumn::Address),
               row == 1 && row_mended ? replacement : original);
    }
  }

  void AWorkerOutlivingTheWindowFindsNothingToWriteInto() {
    TestWorkers workers;
    auto window = std::make_unique<MainWindow>(HostOptions{
        .http_get = workers.GatedFetch([](int, const Text&) { return Answer(50, 'a'); }),
        .start_worker = workers.Launcher()});
    window->findChild<QLineEdit*>(QString::fromUtf8("QQ号码编辑框"))->setText("1");
    QTest::mouseClick(window->findChild<QPushButton*>(QString::fromUtf8("按钮1")), Qt::LeftButton);
    QTRY_COMPARE(workers.Fetching(), 1);
    window.reset();
    workers.Open(0);  // the worker now appends its rows, reads the count and writes messages
    QTRY_COMPARE(workers.Finished(), 1);
  }
};

QTEST_MAIN(RuntimeServicesTest)
#include "runtime_services_test.moc"
