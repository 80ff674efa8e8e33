// The host over real widgets when workers overlap: the newest extraction owns the list, a
// correction mends the row whose address failed, and a worker may outlive the window.

#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "extraction/extraction.h"
#include "host/text/gbk.h"
#include "host/text/gbk_qt.h"
#include "host/window/qt_runtime_services.h"
#include "host/window/song_list_model.h"
#include "host/window/song_list_proxy.h"
#include "playback/music_search.h"
#include "playback/playback.h"
#include "support/answers.h"
#include "support/found_message.h"
#include "support/test_workers.h"

namespace {

// An account without music answers nothing at all, as a failed fetch does.
std::string Answer(int songs, const std::string& tag) {
  return songs == 0 ? std::string() : NumberedAnswer(songs, tag);
}

// The services over bare widgets, with the player's addresses recorded.
struct HostOnWidgets {
  explicit HostOnWidgets(HostOptions options) {
    songs = new SongListModel(&window);
    歌曲列表框 = new QTreeView(&window);
    shown = new SongListProxy(&window);
    shown->setSourceModel(songs);
    歌曲列表框->setModel(shown);
    歌曲列表框->setSelectionBehavior(QAbstractItemView::SelectRows);
    歌曲列表框->setSelectionMode(QAbstractItemView::SingleSelection);
    QQ号码编辑框 = new QLineEdit(&window);
    MessagePane = new QLabel(&window);
    host = std::make_shared<QtRuntimeServices>(
        WindowParts{.window = &window,
                    .songs = songs,
                    .shown = shown,
                    .歌曲列表框 = 歌曲列表框,
                    .QQ号码编辑框 = QQ号码编辑框,
                    .MessagePane = MessagePane,
                    .菜单 = new QMenu(&window),
                    .play_address = [this](const QUrl& address, const QString&,
                                           const QString&) { played.push_back(Sent(address)); },
                    .prepare_address = [this](const QUrl& address, const QString&,
                                              const QString&) { prepared = Sent(address); },
                    .play_mode = [] { return PlayMode::Single; },
                    .player_state = [this] { return state; },
                    .enable_neighbours =
                        [this](bool previous, bool next) {
                          neighbours = {previous, next};
                        },
                    .playing_mark = playing_mark,
                    .paused_mark = paused_mark},
        std::move(options));
  }
  ~HostOnWidgets() { host->Detach(); }

  // The address as it goes out, every escape as it stands.
  static QString Sent(const QUrl& address) { return QString::fromLatin1(address.toEncoded()); }
  void Select(int row) { 歌曲列表框->setCurrentIndex(shown->ShownIndexOf(row)); }
  Text Message() const { return GbkFromQString(MessagePane->text()); }
  static QIcon Filled(Qt::GlobalColor colour) {
    QPixmap pixmap(8, 8);
    pixmap.fill(colour);
    return QIcon(pixmap);
  }

  QWidget window;
  SongListModel* songs;
  SongListProxy* shown;
  QTreeView* 歌曲列表框;
  QLineEdit* QQ号码编辑框;
  QLabel* MessagePane;
  std::vector<QString> played;
  QString prepared;
  QIcon playing_mark = Filled(Qt::green);
  QIcon paused_mark = Filled(Qt::yellow);
  PlaybackState state = PlaybackState::Stopped;
  std::pair<bool, bool> neighbours{false, false};  // as the buttons were last enabled
  std::shared_ptr<QtRuntimeServices> host;
};

// What the desktop was asked to open, as the desktop gets it.
class DesktopRecorder final : public QObject {
  Q_OBJECT

 public:
  DesktopRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open"); }
  ~DesktopRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

  QStringList opened;

 public slots:
  void Open(const QUrl& address) { opened << HostOnWidgets::Sent(address); }
};

// What happens while the correction's prompt is up, or while its search is under way.
constexpr int kNothing = 0;
constexpr int kSelectAnother = 1;
constexpr int kClearSelection = 2;
constexpr int kFetchAgain = 3;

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
                        return worker == 0 ? Answer(first_songs, "a") : Answer(second_songs, "b");
                      }),
                      .start_worker = workers.Launcher()});
    ui.QQ号码编辑框->setText(QStringLiteral("10001"));
    StartExtraction(*ui.host);
    StartExtraction(*ui.host);  // Enter pressed twice
    QCOMPARE(workers.Started(), 2);

    const int order[2] = {second_answers_first ? 1 : 0, second_answers_first ? 0 : 1};
    workers.Open(order[0]);
    // The first worker may end before its gate opens, its fetch given up.
    QTRY_VERIFY(workers.Finished() >= 1);
    workers.Open(order[1]);
    QTRY_COMPARE(workers.Finished(), 2);
    Settle(*ui.host);

    QCOMPARE(ui.songs->rowCount(), second_songs);
    for (int row = 0; row < second_songs; ++row) {
      QCOMPARE(ui.songs->Cell(row, SongColumn::Id), std::to_string(row + 1));
      QCOMPARE(ui.songs->Cell(row, SongColumn::Singer), "singerb" + std::to_string(row));
    }
    QCOMPARE(ui.Message(), second_songs > 0
                               ? FoundMessage(second_songs)
                               : GbkFromUtf8("[提示]:无法获取空间歌曲,可能该空间无音乐."));
  }

  void ASupersededExtractionGivesItsFetchUp() {
    TestWorkers workers;
    HostOnWidgets ui(
        {.http_get = workers.GatedFetch([](int, const Text&) { return Answer(3, "b"); }),
         .start_worker = workers.Launcher()});
    ui.QQ号码编辑框->setText(QStringLiteral("10001"));
    StartExtraction(*ui.host);
    QTRY_COMPARE(workers.Fetching(), 1);
    StartExtraction(*ui.host);  // Enter again while the first fetch hangs

    // The first worker ends without its gate ever opening: its fetch was given up.
    QTRY_COMPARE(workers.Finished(), 1);
    QCOMPARE(workers.Abandoned(), 1);
    workers.Open(1);
    QTRY_COMPARE(workers.Finished(), 2);
    Settle(*ui.host);
    QCOMPARE(ui.songs->rowCount(), 3);
    QCOMPARE(ui.Message(), FoundMessage(3));
  }

  void ThePlayerRowIsTheRowPlayed_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("player_row");
    // Rows 0 and 2 hold the same address: the row played is the row named, not one found by it.
    QTest::newRow("a row") << 2 << "http://m.example/a" << 2;
    QTest::newRow("another row with the same address") << 0 << "http://m.example/a" << 0;
    QTest::newRow("a replacement the row does not hold yet") << 1 << "http://fixed/c" << 1;
    QTest::newRow("no row") << -1 << "http://m.example/b" << -1;
    QTest::newRow("a row that does not exist") << 3 << "http://m.example/b" << -1;
    QTest::newRow("the player stopped") << 1 << "" << -1;
  }
  void ThePlayerRowIsTheRowPlayed() {
    QFETCH(int, row);
    QFETCH(QString, address);
    QFETCH(int, player_row);
    TestWorkers workers;
    HostOnWidgets ui({.http_get = [](const Text&, const std::function<bool()>&) { return Text(); },
                      .start_worker = workers.Launcher()});
    std::vector<SongRow> rows(3);
    for (const int at : {0, 1, 2}) {
      rows[at][SongColumn::Address] = at == 1 ? "http://m.example/b" : "http://m.example/a";
    }
    ui.host->AppendRows(std::move(rows));
    QCOMPARE(ui.host->PlayerRow(), -1);  // nothing played yet
    ui.Select(1);

    ui.host->PlayRow(row, address.toStdString());
    QCOMPARE(ui.host->PlayerRow(), player_row);
    QCOMPARE(ui.played, std::vector<QString>{address});
    int from_worker = -2;
    ui.host->StartWorker([&] { from_worker = ui.host->PlayerRow(); });
    QTRY_COMPARE(workers.Finished(), 1);
    QCOMPARE(from_worker, player_row);
    ui.host->RemoveAllRows();
    QCOMPARE(ui.host->PlayerRow(), -1);
  }

  // The row prepared becomes the player's row only once it begins; one of a list cleared since it
  // was chosen is no row of the list there now.
  void APreparedRowIsThePlayerRowOnceItBegins() {
    TestWorkers workers;
    HostOnWidgets ui({.http_get = [](const Text&, const std::function<bool()>&) { return Text(); },
                      .start_worker = workers.Launcher()});
    std::vector<SongRow> rows(3);
    for (const int at : {0, 1, 2})
      rows[at][SongColumn::Address] = "http://m.example/" + std::to_string(at);
    ui.host->AppendRows(std::move(rows));
    ui.host->PlayRow(0, "http://m.example/0");

    ui.host->PrepareRow(1, "http://m.example/1");
    QCOMPARE(ui.prepared, QStringLiteral("http://m.example/1"));
    QCOMPARE(ui.host->PlayerRow(), 0);
    ui.host->TakePreparedRow();
    QCOMPARE(ui.host->PlayerRow(), 1);

    // Chosen by a worker of the list before, which is cleared and filled again meanwhile: dropped,
    // and the player told of none.
    std::promise<void> refilled;
    ui.host->StartWorker([&, refilled = refilled.get_future().share()] {
      refilled.wait();
      ui.host->PrepareRow(2, "http://m.example/2");
    });
    ui.host->RemoveAllRows();
    ui.host->AppendRows(std::vector<SongRow>(3));
    ui.host->PlayRow(0, "http://m.example/0");
    refilled.set_value();
    QTRY_COMPARE(workers.Finished(), 1);
    QTRY_COMPARE(ui.prepared, QString());  // the worker's call is queued to this thread
    ui.host->TakePreparedRow();
    QCOMPARE(ui.host->PlayerRow(), -1);
  }

  void ASongLeavesAsABrowserAsksForItAndAPageInItsGbkBytes() {
    HostOnWidgets ui({.http_get = [](const Text&, const std::function<bool()>&) { return Text(); },
                      .start_worker = [](const std::function<void()>&) { return false; }});
    ui.host->AppendRows(std::vector<SongRow>(2));
    const Text song = GbkFromUtf8("http://m.example/月光 1.mp3");
    const QString song_uri = QStringLiteral("http://m.example/%E6%9C%88%E5%85%89%201.mp3");
    DesktopRecorder desktop;

    ui.host->PlayRow(0, song);
    ui.host->PrepareRow(1, song);
    ui.host->OpenSongOnDesktop(song);
    ui.host->OpenPageOnDesktop(GbkFromUtf8("http://s.example/s?w=月光 1&x=2"));
    QCOMPARE(ui.played, std::vector<QString>{song_uri});
    QCOMPARE(ui.prepared, song_uri);
    QCOMPARE(desktop.opened,
             (QStringList{song_uri, QStringLiteral("http://s.example/s?w=%D4%C2%B9%E2%201&x=2")}));
  }

  void TheMarkAndTheButtonsShowWhatTheyAreTold_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("state_number");  // a PlaybackState
    QTest::addColumn<int>("marked");        // -1: no row bears a mark
    QTest::newRow("playing") << 1 << static_cast<int>(PlaybackState::Playing) << 1;
    QTest::newRow("paused") << 2 << static_cast<int>(PlaybackState::Paused) << 2;
    QTest::newRow("stopped") << 1 << static_cast<int>(PlaybackState::Stopped) << -1;
    QTest::newRow("no row") << -1 << static_cast<int>(PlaybackState::Playing) << -1;
    QTest::newRow("a row that does not exist")
        << 3 << static_cast<int>(PlaybackState::Playing) << -1;
  }
  void TheMarkAndTheButtonsShowWhatTheyAreTold() {
    QFETCH(int, row);
    QFETCH(int, state_number);
    const auto state = static_cast<PlaybackState>(state_number);
    QFETCH(int, marked);
    HostOnWidgets ui({.http_get = [](const Text&, const std::function<bool()>&) { return Text(); },
                      .start_worker = [](const std::function<void()>&) { return false; }});
    ui.host->AppendRows(std::vector<SongRow>(3));
    ui.state = state;
    QCOMPARE(ui.host->PlayerState(), state);
    ui.host->MarkPlayingRow(0, PlaybackState::Playing);  // an earlier mark, to be moved

    ui.host->MarkPlayingRow(row, state);
    ui.host->EnableNeighbourButtons(row != 1, row == 1);

    const QIcon expected = state == PlaybackState::Playing ? ui.playing_mark : ui.paused_mark;
    for (const int at : {0, 1, 2}) {
      const QVariant mark = ui.songs->index(at, 1).data(Qt::DecorationRole);
      QCOMPARE(!mark.isNull(), at == marked);
      if (at == marked) QCOMPARE(mark.value<QIcon>().cacheKey(), expected.cacheKey());
    }
    QCOMPARE(ui.neighbours, std::make_pair(row != 1, row == 1));
  }

  void ACorrectionMendsTheRowThatFailed_data() {
    QTest::addColumn<int>("while_asked");  // what happens while the prompt is up
    QTest::addColumn<int>("while_searching");
    QTest::addColumn<bool>("searched");  // row 1, the row that failed
    QTest::addColumn<int>("mended");     // -1: no row
    QTest::newRow("selection kept") << kNothing << kNothing << true << 1;
    QTest::newRow("selection moved before Yes") << kSelectAnother << kNothing << true << 1;
    QTest::newRow("selection cleared before Yes") << kClearSelection << kNothing << true << 1;
    QTest::newRow("selection moved during the search") << kNothing << kSelectAnother << true << 1;
    QTest::newRow("list fetched again before Yes") << kFetchAgain << kNothing << false << -1;
    // Then another row is selected in the new list.
    QTest::newRow("list fetched again during the search") << kNothing << kFetchAgain << true << -1;
  }
  void ACorrectionMendsTheRowThatFailed() {
    QFETCH(int, while_asked);
    QFETCH(int, while_searching);
    QFETCH(bool, searched);
    QFETCH(int, mended);
    // Every row's song has a replacement, so that mending a wrong row would show.
    const auto replacement = [](int row) {
      return "http://fixed.example/b" + std::to_string(row) + ".wav";
    };
    std::atomic<int> searches{0};
    TestWorkers workers;
    HostOnWidgets ui({.http_get = workers.GatedFetch([&](int, const Text& address) -> Text {
                        if (!address.starts_with("http://music.soso")) {
                          return NumberedAnswer(3, "b");
                        }
                        ++searches;
                        for (int row = 0; row < 3; ++row) {
                          const std::string n = "b" + std::to_string(row);
                          if (address == MusicSearchRequest("name" + n, "singer" + n)) {
                            return "<p>|$|" + replacement(row) + ";</p>";
                          }
                        }
                        return {};
                      }),
                      .start_worker = workers.Launcher()});
    ui.QQ号码编辑框->setText(QStringLiteral("10001"));
    StartExtraction(*ui.host);
    workers.Open(0);
    QTRY_COMPARE(workers.Finished(), 1);
    Settle(*ui.host);

    ui.Select(1);
    PlaySelected(*ui.host);  // its address fails
    bool asked = false;
    QTimer::singleShot(0, &ui.window, [&] {
      auto* box = ui.window.findChild<QMessageBox*>();
      if (box == nullptr) return;
      asked = true;
      if (while_asked == kFetchAgain) {
        StartExtraction(*ui.host);  // clears the list at once; its fetch waits for its gate
      } else if (while_asked == kSelectAnother) {
        ui.Select(2);
      } else if (while_asked == kClearSelection) {
        ui.歌曲列表框->selectionModel()->clear();
      }
      box->button(QMessageBox::Yes)->click();
    });
    OnPlayerError(*ui.host);  // as 播放器1's Error calls it
    QVERIFY(asked);
    const int correction = workers.Started() - 1;
    if (while_searching != kNothing) {
      QTRY_COMPARE(workers.Fetching(), 2);  // the search is under way
      if (while_searching == kFetchAgain) {
        StartExtraction(*ui.host);
        workers.Open(correction + 1);
        QTRY_COMPARE(workers.Finished(), 2);
        Settle(*ui.host);
      }
      ui.Select(2);
    }
    workers.OpenAll();
    QTRY_COMPARE(workers.Finished(), workers.Started());
    Settle(*ui.host);

    QCOMPARE(searches.load(), searched ? 1 : 0);
    std::vector<QString> played{QStringLiteral("http://m.example/b1")};
    if (searched) played.push_back(QString::fromStdString(replacement(1)));
    QCOMPARE(ui.played, played);
    QCOMPARE(ui.songs->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(ui.songs->Cell(row, SongColumn::Address),
               row == mended ? replacement(row) : "http://m.example/b" + std::to_string(row));
    }
    // Should the replacement fail too, its correction is again for the row it mended.
    QCOMPARE(ui.host->PlayerRow(), mended);
  }

  void AWorkerOutlivingTheWindowFindsNothingToWriteInto() {
    TestWorkers workers;
    auto window = std::make_unique<MainWindow>(HostOptions{
        .http_get = workers.GatedFetch([](int, const Text&) { return NumberedAnswer(50, "a"); }),
        .start_worker = workers.Launcher()});
    window->findChild<QLineEdit*>(QString::fromUtf8("QQ号码编辑框"))->setText(QStringLiteral("1"));
    QTest::mouseClick(window->findChild<QPushButton*>(QString::fromUtf8("按钮1")), Qt::LeftButton);
    QTRY_COMPARE(workers.Fetching(), 1);
    window.reset();
    workers.Open(0);  // the worker now appends its rows, reads the count and writes messages
    QTRY_COMPARE(workers.Finished(), 1);
  }
};

QTEST_MAIN(RuntimeServicesTest)
#include "runtime_services_test.moc"
