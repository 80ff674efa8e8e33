// The window playing through its list with continuous play on, through the real player: a song
// that ends is followed by the next row, a dead address in the middle prompts once and No goes
// on past it, and the list's end stops. A list fetched again while the next row is already handed
// to the player plays nothing more of the old list.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "host/player/player_widget.h"
#include "support/answers.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"
#include "support/test_workers.h"
#include "support/window_steps.h"

namespace {

constexpr int kLimitMs = 30000;  // a safety limit for a slow machine, not a timing claim

}  // namespace

class PlayThroughWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UnsetProxyVariables();
    QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
    QVERIFY(server_.Listen());
    server_.Serve(QStringLiteral("/first.wav"), MakeWav(1, 8000), "audio/x-wav");
    server_.Serve(QStringLiteral("/third.wav"), MakeWav(1, 8000), "audio/x-wav");
  }

  void ContinuousPlayGoesPastADeadRowToTheListsEnd() {
    const QStringList addresses{server_.Url(QStringLiteral("/first.wav")).toString(),
                                server_.Url(QStringLiteral("/gone.wav")).toString(),
                                server_.Url(QStringLiteral("/third.wav")).toString()};
    std::vector<SampleSong> songs;
    for (const QString& address : addresses) {
      songs.push_back({"singer", "name", address.toStdString(), ""});
    }
    TestWorkers workers;  // joined after the window goes
    MainWindow window(AnsweringWith(MusicListAnswer(songs), workers));
    auto* player = window.findChild<PlayerWidget*>(QStringLiteral("播放器1"));
    QStringList played;
    connect(player, &PlayerWidget::SongChanged, this,
            [&] { played.append(player->Url().toString()); });
    // Each prompt is answered No as soon as it shows.
    int prompts = 0;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++prompts;
        box->button(QMessageBox::No)->click();
      }
    });
    answerer.start(10);

    QTreeView* list = ShowAndExtract(window, 3, kLimitMs);
    QVERIFY(list != nullptr);
    window.findChild<QToolButton*>(QStringLiteral("continuous"))->click();
    QCOMPARE(player->Mode(), PlayMode::Continuous);
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->currentIndex()).center());

    QTRY_COMPARE_WITH_TIMEOUT(played.size(), 3, kLimitMs);
    QCOMPARE(played, addresses);
    QCOMPARE(list->currentIndex().row(), 2);
    // The last row plays to its end, and nothing follows it.
    QTRY_VERIFY_WITH_TIMEOUT(player->State() == PlaybackState::Stopped && player->Position() > 0,
                             kLimitMs);
    QCOMPARE(played.size(), 3);
    QCOMPARE(prompts, 1);
    QVERIFY(!player->HasNext());
  }

  void AListFetchedAgainAfterTheHandOverPlaysNothingOfTheOldList() {
    ClipServer server;
    QVERIFY(server.Listen());
    server.Serve(QStringLiteral("/first.wav"), MakeWav(1, 8000), "audio/x-wav");
    // Asked for once the first row hands it over; nothing of it comes until the test says.
    server.Serve(QStringLiteral("/old-next.wav"), MakeWav(1, 8000), "audio/x-wav",
                 {.hold_at = WavOffset(0, 8000)});
    server.Serve(QStringLiteral("/new.wav"), MakeWav(1, 8000), "audio/x-wav");
    const auto list_of = [&server](std::initializer_list<const char*> paths) {
      std::vector<SampleSong> songs;
      for (const char* path : paths) {
        songs.push_back(
            {"singer", "name", server.Url(QString::fromLatin1(path)).toString().toStdString(), ""});
      }
      return MusicListAnswer(songs);
    };
    struct Answer {
      std::mutex mutex;
      std::string text;
    };
    auto answer = std::make_shared<Answer>();
    answer->text = list_of({"/first.wav", "/old-next.wav"});
    TestWorkers workers;  // joined after the window goes
    MainWindow window(HostOptions{.http_get =
                                      [answer](const Text&, const std::function<bool()>&) {
                                        const std::lock_guard lock(answer->mutex);
                                        return Text(answer->text);
                                      },
                                  .start_worker = workers.Launcher()});
    auto* player = window.findChild<PlayerWidget*>(QStringLiteral("播放器1"));
    QStringList played;
    connect(player, &PlayerWidget::SongChanged, this, [&] { played.append(player->Url().path()); });
    QSignalSpy holding(&server, &ClipServer::Holding);

    QTreeView* list = ShowAndExtract(window, 2, kLimitMs);
    QVERIFY(list != nullptr);
    window.findChild<QToolButton*>(QStringLiteral("continuous"))->click();
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->currentIndex()).center());
    QVERIFY(holding.wait(kLimitMs));  // the second row is handed over

    {
      const std::lock_guard lock(answer->mutex);
      answer->text = list_of({"/new.wav"});
    }
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 1, kLimitMs);
    server.Release();

    // The new list plays from its first row once the old song is over, as after any song.
    QTRY_COMPARE_WITH_TIMEOUT(played.size(), 2, kLimitMs);
    QCOMPARE(played, (QStringList{QStringLiteral("/first.wav"), QStringLiteral("/new.wav")}));
    QTRY_VERIFY_WITH_TIMEOUT(player->State() == PlaybackState::Stopped && player->Position() > 0,
                             kLimitMs);
    QCOMPARE(played.size(), 2);
  }

 private:
  ClipServer server_;
};

// Its streams all end before the process does, as in the player tests: what LeakSanitizer then
// finds is what they left behind, not a song still playing.
QZ_MEDIA_TEST_MAIN(PlayThroughWindowTest)
#include "play_through_window_test.moc"
