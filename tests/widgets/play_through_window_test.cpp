// The window playing through its list with continuous play on, through the real player: a song
// that ends is followed by the next row, a dead address in the middle prompts once and No goes
// on past it, and the list's end stops.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <vector>

#include "app/main_window.h"
#include "host/player/player_widget.h"
#include "support/answers.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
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
    QVERIFY(player->IsContinuous());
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

 private:
  ClipServer server_;
};

QTEST_MAIN(PlayThroughWindowTest)
#include "play_through_window_test.moc"
