// 播放器1 on the session bus: a row played in the window shows there, the bus steers the player,
// and without a bus nothing is published or printed.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "app/mpris_bridge.h"
#include "fake_playback.h"
#include "host/player/player_controls.h"
#include "host/player/player_widget.h"
#include "host/text/gbk.h"
#include "support/answers.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"
#include "support/test_workers.h"
#include "support/window_steps.h"

namespace {

constexpr int kLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim

const QString kService = QStringLiteral("org.mpris.MediaPlayer2.qzmusic");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kClientName = QStringLiteral("desktop");

// A desktop's view of the player: a connection of its own, so every call goes through the bus
// daemon. Calls wait with the event loop running, since the player answers on this thread.
class Desktop : public QObject {
  Q_OBJECT

 public:
  Desktop() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kClientName)) {
    bus_.connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                 SLOT(OnPropertiesChanged(QString, QVariantMap, QStringList)));
  }
  ~Desktop() override { QDBusConnection::disconnectFromBus(kClientName); }

  bool SeesThePlayer() { return bus_.interface()->isServiceRegistered(kService).value(); }

  QDBusMessage Call(const QString& interface, const QString& method,
                    const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    call.setArguments(arguments);
    return bus_.call(call, QDBus::BlockWithGui, kLimitMs);
  }
  QVariant Property(const QString& interface, const QString& name) {
    const QDBusMessage reply = Call(kProperties, QStringLiteral("Get"), {interface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
  }
  QString Status() { return Property(kPlayer, QStringLiteral("PlaybackStatus")).toString(); }
  QVariantMap Metadata() {
    return qdbus_cast<QVariantMap>(Property(kPlayer, QStringLiteral("Metadata")));
  }

  // What the player last announced of each property.
  QString AnnouncedStatus() const {
    return announced_.value(QStringLiteral("PlaybackStatus")).toString();
  }
  QVariant Announced(const QString& property) const { return announced_.value(property); }
  // What was announced so far is forgotten: the next announcements are told apart.
  void Forget() { announced_.clear(); }
  QVariantMap AnnouncedMetadata() const {
    return qdbus_cast<QVariantMap>(announced_.value(QStringLiteral("Metadata")));
  }

 private slots:
  void OnPropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList&) {
    if (interface == kPlayer) announced_.insert(changed);
  }

 private:
  QDBusConnection bus_;
  QVariantMap announced_;
};

}  // namespace

Q_DECLARE_METATYPE(PlaybackState)

class MprisTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UnsetProxyVariables();
    QVERIFY(UseFakeAudioSink());  // no sound wanted: a fake sink on purpose
    QVERIFY(server_.Listen());
    server_.Serve(QStringLiteral("/qingtian.wav"), MakeWav(30, 8000), "audio/x-wav");
    for (int i = 0; i < 3; ++i) {
      server_.Serve(QStringLiteral("/step-%1.wav").arg(i), MakeWav(30, 8000), "audio/x-wav");
    }
  }

  void ARowPlayedInTheWindowIsShownAndSteeredOverTheBus() {
    const QUrl clip = server_.Url(QStringLiteral("/qingtian.wav"));
    const std::string answer = MusicListAnswer(std::vector<SampleSong>{
        {GbkFromUtf8("周杰伦"), GbkFromUtf8("晴天"), clip.toString().toStdString(), "note"}});
    TestWorkers workers;  // joined after the window goes
    MainWindow window(AnsweringWith(answer, workers));
    PlayerWidget* player = &window.Player();
    QVERIFY(PublishMpris(*player));
    Desktop desktop;
    QVERIFY(desktop.SeesThePlayer());
    QCOMPARE(desktop.Status(), QStringLiteral("Stopped"));

    QTreeView* list = ShowAndExtract(window, 1, kLimitMs);
    QVERIFY(list != nullptr);
    list->setCurrentIndex(list->model()->index(0, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->currentIndex()).center());

    QTRY_COMPARE_WITH_TIMEOUT(player->State(), PlaybackState::Playing, kLimitMs);
    QCOMPARE(desktop.Status(), QStringLiteral("Playing"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.AnnouncedStatus(), QStringLiteral("Playing"), kLimitMs);
    for (const QVariantMap& metadata : {desktop.Metadata(), desktop.AnnouncedMetadata()}) {
      QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("晴天"));
      QCOMPARE(metadata.value(QStringLiteral("xesam:artist")).toStringList(),
               QStringList{QStringLiteral("周杰伦")});
      QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(), clip.toString());
    }

    desktop.Call(kPlayer, QStringLiteral("PlayPause"));
    QTRY_COMPARE_WITH_TIMEOUT(player->State(), PlaybackState::Paused, kLimitMs);
    QCOMPARE(desktop.Status(), QStringLiteral("Paused"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.AnnouncedStatus(), QStringLiteral("Paused"), kLimitMs);

    // The window's own volume bar follows the desktop's.
    desktop.Call(kProperties, QStringLiteral("Set"),
                 {kPlayer, QStringLiteral("Volume"), QVariant::fromValue(QDBusVariant(0.3))});
    QCOMPARE(player->findChild<QSlider*>(QStringLiteral("volume"))->value(), 30);

    desktop.Call(kPlayer, QStringLiteral("Stop"));
    QTRY_COMPARE_WITH_TIMEOUT(player->State(), PlaybackState::Stopped, kLimitMs);
    QCOMPARE(desktop.Status(), QStringLiteral("Stopped"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.AnnouncedStatus(), QStringLiteral("Stopped"), kLimitMs);
  }

  void TheBusStepsThroughTheList() {
    TestWorkers workers;  // joined after the window goes
    MainWindow window(AnsweringWith(StepList(), workers));
    PlayerWidget* player = &window.Player();
    QVERIFY(PublishMpris(*player));
    Desktop desktop;
    QTreeView* list = ShowAndExtract(window, 3, kLimitMs);
    QVERIFY(list != nullptr);
    const auto playing_row = [&] { return player->Url().path().mid(6, 1).toInt(); };
    const auto marked = [&](int row) {
      return !list->model()->index(row, 1).data(Qt::DecorationRole).isNull();
    };
    const auto can = [&](const char* name) {
      return desktop.Property(kPlayer, QString::fromLatin1(name)).toBool();
    };

    // Nothing played or selected: the first row is next, nothing is before it.
    QVERIFY(can("CanGoNext"));
    QVERIFY(!can("CanGoPrevious"));
    desktop.Call(kPlayer, QStringLiteral("Next"));
    QTRY_COMPARE_WITH_TIMEOUT(player->State(), PlaybackState::Playing, kLimitMs);
    QCOMPARE(playing_row(), 0);
    desktop.Call(kPlayer, QStringLiteral("Next"));
    desktop.Call(kPlayer, QStringLiteral("Next"));
    QCOMPARE(playing_row(), 2);
    QCOMPARE(list->currentIndex().row(), 2);
    QVERIFY(!can("CanGoNext"));
    QVERIFY(can("CanGoPrevious"));
    desktop.Call(kPlayer, QStringLiteral("Next"));  // past the end: nothing
    QCOMPARE(playing_row(), 2);
    desktop.Call(kPlayer, QStringLiteral("Previous"));
    QCOMPARE(playing_row(), 1);
    QVERIFY(can("CanGoNext"));

    // The playing row carries the mark, also while paused, and loses it on a stop.
    QTRY_COMPARE_WITH_TIMEOUT(player->State(), PlaybackState::Playing, kLimitMs);
    QVERIFY(marked(1) && !marked(0) && !marked(2));
    desktop.Call(kPlayer, QStringLiteral("Pause"));
    QVERIFY(marked(1));
    desktop.Call(kPlayer, QStringLiteral("Stop"));
    QVERIFY(!marked(1));
  }

  // A row queued with 下一首播放 plays next: at the list's last row the bus can go next again.
  void TheBusGoesNextToARowQueued() {
    TestWorkers workers;  // joined after the window goes
    MainWindow window(AnsweringWith(StepList(), workers));
    PlayerWidget* player = &window.Player();
    QVERIFY(PublishMpris(*player));
    Desktop desktop;
    QTreeView* list = ShowAndExtract(window, 3, kLimitMs);
    QVERIFY(list != nullptr);
    list->setCurrentIndex(list->model()->index(2, 1));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->currentIndex()).center());
    QTRY_COMPARE_WITH_TIMEOUT(player->State(), PlaybackState::Playing, kLimitMs);
    QVERIFY(!desktop.Property(kPlayer, QStringLiteral("CanGoNext")).toBool());
    desktop.Forget();

    list->setCurrentIndex(list->model()->index(0, 1));
    QAction* play_next = nullptr;
    for (QAction* action : window.findChild<QMenu*>(QStringLiteral("菜单"))->actions()) {
      if (action->text() == QStringLiteral("下一首播放")) play_next = action;
    }
    QVERIFY(play_next != nullptr);
    play_next->trigger();

    QVERIFY(desktop.Property(kPlayer, QStringLiteral("CanGoNext")).toBool());
    QTRY_VERIFY_WITH_TIMEOUT(desktop.Announced(QStringLiteral("CanGoNext")).toBool(), kLimitMs);
    desktop.Call(kPlayer, QStringLiteral("Next"));
    QCOMPARE(player->Url(), server_.Url(QStringLiteral("/step-0.wav")));
  }

  // The play mode as the bus has it, a loop and a shuffle, set from either side; each change is
  // announced. No loop asked for brings back the mode without one that the user had last.
  void LoopStatusAndShuffleFollowThePlayModeBothWays() {
    QWidget window;
    PlayerWidget* player = FakePlayerIn(window);
    QVERIFY(PublishMpris(*player));
    Desktop desktop;
    auto* button = player->findChild<QToolButton*>(QStringLiteral("continuous"));
    QVERIFY(button != nullptr);
    const auto set = [&desktop](const char* property, const QVariant& value) {
      return std::function<void()>([&desktop, property, value] {
        desktop.Call(
            kProperties, QStringLiteral("Set"),
            {kPlayer, QString::fromLatin1(property), QVariant::fromValue(QDBusVariant(value))});
      });
    };
    const auto choose = [player](PlayMode mode) {
      return std::function<void()>([player, mode] {
        for (QAction* action : player->findChild<QMenu*>(QStringLiteral("playModes"))->actions()) {
          if (action->text() == PlayerControls::ModeName(mode)) action->trigger();
        }
      });
    };
    struct Step {
      const char* what;
      std::function<void()> act;
      PlayMode mode;
      const char* loop;
      bool shuffle;
    };
    const Step steps[] = {
        {"the bus loops the list", set("LoopStatus", QStringLiteral("Playlist")),
         PlayMode::RepeatList, "Playlist", false},
        {"the bus shuffles", set("Shuffle", true), PlayMode::Shuffle, "Playlist", true},
        {"the bus loops the song", set("LoopStatus", QStringLiteral("Track")), PlayMode::RepeatSong,
         "Track", false},
        {"the bus wants no loop: the song alone, as at start",
         set("LoopStatus", QStringLiteral("None")), PlayMode::Single, "None", false},
        {"the button steps on", [button] { button->click(); }, PlayMode::Continuous, "None", false},
        {"the menu shuffles", choose(PlayMode::Shuffle), PlayMode::Shuffle, "Playlist", true},
        {"the bus stops shuffling", set("Shuffle", false), PlayMode::RepeatList, "Playlist", false},
        {"no loop again: continuous play, as before the loop",
         set("LoopStatus", QStringLiteral("None")), PlayMode::Continuous, "None", false},
        {"no such loop", set("LoopStatus", QStringLiteral("Sometimes")), PlayMode::Continuous,
         "None", false},
        {"the menu loops the song", choose(PlayMode::RepeatSong), PlayMode::RepeatSong, "Track",
         false},
    };
    for (const Step& step : steps) {
      const QString loop = QString::fromLatin1(step.loop);
      const QString loop_before =
          desktop.Property(kPlayer, QStringLiteral("LoopStatus")).toString();
      const bool shuffle_before = desktop.Property(kPlayer, QStringLiteral("Shuffle")).toBool();
      desktop.Forget();

      step.act();

      QVERIFY2(player->Mode() == step.mode, step.what);
      QCOMPARE(button->isChecked(), step.mode != PlayMode::Single);
      QCOMPARE(button->accessibleName(), PlayerControls::ModeName(step.mode));
      QCOMPARE(desktop.Property(kPlayer, QStringLiteral("LoopStatus")).toString(), loop);
      QCOMPARE(desktop.Property(kPlayer, QStringLiteral("Shuffle")).toBool(), step.shuffle);
      if (loop_before != loop) {
        QTRY_COMPARE_WITH_TIMEOUT(desktop.Announced(QStringLiteral("LoopStatus")).toString(), loop,
                                  kLimitMs);
      }
      if (shuffle_before != step.shuffle) {
        QTRY_VERIFY_WITH_TIMEOUT(desktop.Announced(QStringLiteral("Shuffle")).isValid(), kLimitMs);
        QCOMPARE(desktop.Announced(QStringLiteral("Shuffle")).toBool(), step.shuffle);
      }
    }
  }

  // A desktop's slider or media key that sets the rate to 0 asks for a pause; the only rate
  // there is stays 1.
  void ARateOfZeroPauses_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<PlaybackState>("state");
    QTest::newRow("0") << 0.0 << PlaybackState::Paused;
    QTest::newRow("1") << 1.0 << PlaybackState::Playing;
    QTest::newRow("2") << 2.0 << PlaybackState::Playing;
  }

  void ARateOfZeroPauses() {
    QFETCH(double, rate);
    QFETCH(PlaybackState, state);
    QWidget window;
    PlayerWidget* player = FakePlayerIn(window);
    QVERIFY(PublishMpris(*player));
    Desktop desktop;
    player->SetUrl(server_.Url(QStringLiteral("/qingtian.wav")));
    QCOMPARE(desktop.Status(), QStringLiteral("Playing"));

    desktop.Call(kProperties, QStringLiteral("Set"),
                 {kPlayer, QStringLiteral("Rate"), QVariant::fromValue(QDBusVariant(rate))});

    QCOMPARE(player->State(), state);
    QCOMPARE(desktop.Property(kPlayer, QStringLiteral("Rate")).toDouble(), 1.0);
  }

  // While no sound output can be had the position stands: the bus hears Paused, while the
  // window's button still shows that the user wants to play.
  void WithoutSoundOutputTheBusHearsPaused() {
    QWidget window;
    PlayerWidget* player = FakePlayerIn(window);
    QVERIFY(PublishMpris(*player));
    Desktop desktop;
    player->SetUrl(server_.Url(QStringLiteral("/qingtian.wav")));
    QCOMPARE(desktop.Status(), QStringLiteral("Playing"));

    FakeOpenings().back().events.output_lost(true);
    QCOMPARE(player->State(), PlaybackState::Playing);
    QCOMPARE(desktop.Status(), QStringLiteral("Paused"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.AnnouncedStatus(), QStringLiteral("Paused"), kLimitMs);

    FakeOpenings().back().events.output_lost(false);
    QCOMPARE(desktop.Status(), QStringLiteral("Playing"));
    QTRY_COMPARE_WITH_TIMEOUT(desktop.AnnouncedStatus(), QStringLiteral("Playing"), kLimitMs);
  }

  // A hidden window's player reports no position; the bus still hears where the song is.
  void ThePositionMovesOnWithThePlayNotWithTheReports() {
    QWidget window;
    PlayerWidget* player = FakePlayerIn(window);
    QVERIFY(PublishMpris(*player));
    Desktop desktop;
    player->SetUrl(server_.Url(QStringLiteral("/qingtian.wav")));
    FakeOpenings().back().events.duration_changed(30000);
    FakeOpenings().back().events.position_changed(5000, false);
    const auto position = [&desktop] {
      return desktop.Property(kPlayer, QStringLiteral("Position")).toLongLong() / 1000;
    };

    const qint64 first = position();
    QVERIFY2(first >= 5000 && first <= 30000, qPrintable(QString::number(first)));
    QTRY_VERIFY_WITH_TIMEOUT(position() > first, kLimitMs);

    player->Pause();
    const qint64 paused = position();
    QVERIFY(paused > first);
    QCOMPARE(position(), paused);
  }

  // The bus is handed the player alone: Raise must still bring up the window it sits in.
  void RaiseShowsThePlayersWindow() {
    QWidget window;
    QVERIFY(PublishMpris(*FakePlayerIn(window)));
    Desktop desktop;
    QVERIFY(!window.isVisible());

    desktop.Call(kRoot, QStringLiteral("Raise"));

    QTRY_VERIFY_WITH_TIMEOUT(window.isVisible(), kLimitMs);
  }

  void WithoutASessionBusNothingIsPublishedOrPrinted() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    MainWindow window;
    QVERIFY(!PublishMpris(window.Player()));
  }

 private:
  // A 播放器1 over fake playbacks, whose reports the test makes.
  static PlayerWidget* FakePlayerIn(QWidget& window) {
    return new PlayerWidget(&window, OpenFakeMedia);
  }

  // The list answer of the three step rows the server holds.
  std::string StepList() const {
    std::vector<SampleSong> songs;
    for (int i = 0; i < 3; ++i) {
      const QUrl step = server_.Url(QStringLiteral("/step-%1.wav").arg(i));
      songs.push_back({"singer", "name", step.toString().toStdString(), ""});
    }
    return MusicListAnswer(songs);
  }

  ClipServer server_;
};

QZ_MEDIA_TEST_MAIN(MprisTest)
#include "mpris_test.moc"
