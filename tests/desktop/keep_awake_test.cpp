// 播放器1 keeps the machine from suspending while a song sounds, on a private session bus with
// stand-ins for the desktop: through the portal where it answers, else the session's own
// inhibitor; only suspending is held, and it is let go on each thing that ends the sound.

#include "app/keep_awake.h"

#include <QDBusConnection>
#include <QPointer>
#include <QtTest>
#include <memory>

#include "fake_playback.h"
#include "host/player/player_widget.h"
#include "stand_in_desktop.h"

namespace {

constexpr int kLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim
constexpr uint kSuspend = 4;

const QUrl kSong(QStringLiteral("http://music.example/qingtian.mp3"));

// The desktop the program finds on the bus.
enum class Desktop { Portal, PortalWithoutInhibit, GnomeSession, PowerManagement };
// What ends the sound.
enum class End { Pause, Stop, EndOfList, OutputLost, Closing };

}  // namespace

Q_DECLARE_METATYPE(Desktop)
Q_DECLARE_METATYPE(End)

class KeepAwakeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    FakeOpenings().clear();
    window_ = std::make_unique<QWidget>();
    player_ = new PlayerWidget(window_.get(), OpenFakeMedia);
    KeepAwakeWhilePlaying(*player_);
    window_->show();
  }
  void cleanup() {
    window_.reset();
    portal_.reset();
    gnome_.reset();
    power_.reset();
  }

  // Each desktop is asked the way it understands, and the way answering first is used alone.
  void PlayingHoldsOffSuspendAndAPauseLetsGo_data() {
    QTest::addColumn<Desktop>("desktop");
    QTest::newRow("portal") << Desktop::Portal;
    QTest::newRow("portal without inhibitor, GNOME") << Desktop::PortalWithoutInhibit;
    QTest::newRow("GNOME session, power management") << Desktop::GnomeSession;
    QTest::newRow("power management") << Desktop::PowerManagement;
  }
  void PlayingHoldsOffSuspendAndAPauseLetsGo() {
    QFETCH(Desktop, desktop);
    StandInService* holder = Serve(desktop);
    QVERIFY(holder != nullptr);

    player_->SetUrl(kSong, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    QTRY_VERIFY_WITH_TIMEOUT(holder->Holds(), kLimitMs);
    QCOMPARE(holder->held.size(), 1);
    QCOMPARE(holder->Only().reason, QStringLiteral("正在播放: 晴天 - 周杰伦"));
    // The screen may still blank: suspend alone (the power management knows no flags).
    QCOMPARE(holder->Only().flags, desktop == Desktop::PowerManagement ? 0U : kSuspend);
    QCOMPARE(portal_->taken + gnome_->taken + power_->taken, 1);  // the first way that answers

    player_->Pause();
    QTRY_VERIFY_WITH_TIMEOUT(!holder->Holds(), kLimitMs);
    player_->Play();
    QTRY_VERIFY_WITH_TIMEOUT(holder->Holds(), kLimitMs);
    QCOMPARE(holder->taken, 2);
  }

  void EachEndOfTheSoundLetsGo_data() {
    QTest::addColumn<End>("end");
    QTest::newRow("pause") << End::Pause;
    QTest::newRow("stop") << End::Stop;
    QTest::newRow("end of the list") << End::EndOfList;
    QTest::newRow("no sound output") << End::OutputLost;
    QTest::newRow("closing the window") << End::Closing;
  }
  void EachEndOfTheSoundLetsGo() {
    QFETCH(End, end);
    QVERIFY(Serve(Desktop::Portal) != nullptr);
    player_->SetUrl(kSong, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    QTRY_VERIFY_WITH_TIMEOUT(portal_->Holds(), kLimitMs);

    switch (end) {
      case End::Pause:
        player_->Pause();
        break;
      case End::Stop:
        player_->Stop();
        break;
      case End::EndOfList:  // nothing plays on after the song: the bare player has no list
        FakeEvents(0).ended();
        break;
      case End::OutputLost:
        FakeEvents(0).output_lost(true);
        break;
      case End::Closing:
        window_->close();
        break;
    }
    QTRY_VERIFY_WITH_TIMEOUT(!portal_->Holds(), kLimitMs);
    QCOMPARE(portal_->taken, 1);
  }

  // The sound back: held again. After the window closed, nothing is asked any more.
  void TheSoundBackHoldsAgain() {
    QVERIFY(Serve(Desktop::Portal) != nullptr);
    player_->SetUrl(kSong, QStringLiteral("晴天"), {});
    QTRY_VERIFY_WITH_TIMEOUT(portal_->Holds(), kLimitMs);
    FakeEvents(0).output_lost(true);
    QTRY_VERIFY_WITH_TIMEOUT(!portal_->Holds(), kLimitMs);
    FakeEvents(0).output_lost(false);
    QTRY_VERIFY_WITH_TIMEOUT(portal_->Holds(), kLimitMs);
    QCOMPARE(portal_->Only().reason, QStringLiteral("正在播放: 晴天"));
  }

  // The next song's name replaces the last one's; the machine is held throughout, and one song
  // ending as the next begins in the same turn asks nothing anew.
  void TheHoldNamesTheSongPlaying() {
    QVERIFY(Serve(Desktop::Portal) != nullptr);
    player_->SetUrl(kSong, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    QTRY_VERIFY_WITH_TIMEOUT(portal_->Holds(), kLimitMs);

    bool let_go = false;
    QTimer watch;  // looks at each turn whether the hold was ever missing
    connect(&watch, &QTimer::timeout, this, [&] { let_go = let_go || !portal_->Holds(); });
    watch.start(0);
    player_->SetUrl(QUrl(QStringLiteral("http://music.example/daoxiang.mp3")),
                    QStringLiteral("稻香"), QStringLiteral("周杰伦"));
    QTRY_COMPARE_WITH_TIMEOUT(portal_->Only().reason, QStringLiteral("正在播放: 稻香 - 周杰伦"),
                              kLimitMs);
    QVERIFY(!let_go);
    QCOMPARE(portal_->taken, 2);

    // The song ends and the next begins before the event loop turns: the reason alone changes.
    FakeEvents(1).ended();
    player_->SetUrl(kSong, QStringLiteral("晴天"), QStringLiteral("周杰伦"));
    QTRY_COMPARE_WITH_TIMEOUT(portal_->Only().reason, QStringLiteral("正在播放: 晴天 - 周杰伦"),
                              kLimitMs);
    QVERIFY(!let_go);
    QCOMPARE(portal_->taken, 3);
  }

  // With no inhibitor on the bus the player plays as ever, and asks again with the next song.
  void WithoutAnInhibitorThePlayerPlaysOn() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    player_->SetUrl(kSong, QStringLiteral("晴天"), {});
    QCOMPARE(player_->State(), PlaybackState::Playing);
    // The desktop starts its portal later: the next song is held there.
    QVERIFY(Serve(Desktop::Portal) != nullptr);
    player_->SetUrl(kSong, QStringLiteral("稻香"), {});
    QTRY_VERIFY_WITH_TIMEOUT(portal_->Holds(), kLimitMs);
  }

 private:
  // Puts the stand-ins of `desktop` on the bus; the one expected to hold the inhibition.
  StandInService* Serve(Desktop desktop) {
    portal_ = std::make_unique<StandInPortal>(desktop != Desktop::PortalWithoutInhibit);
    gnome_ = std::make_unique<StandInGnomeSession>();
    power_ = std::make_unique<StandInPowerManagement>();
    switch (desktop) {
      case Desktop::Portal:
        if (!portal_->Publish()) return nullptr;
        return portal_.get();
      case Desktop::PortalWithoutInhibit:
        if (!portal_->Publish() || !gnome_->Publish()) return nullptr;
        return gnome_.get();
      case Desktop::GnomeSession:
        if (!gnome_->Publish() || !power_->Publish()) return nullptr;
        return gnome_.get();
      case Desktop::PowerManagement:
        if (!power_->Publish()) return nullptr;
        return power_.get();
    }
    return nullptr;
  }

  std::unique_ptr<QWidget> window_;
  QPointer<PlayerWidget> player_;
  std::unique_ptr<StandInPortal> portal_;
  std::unique_ptr<StandInGnomeSession> gnome_;
  std::unique_ptr<StandInPowerManagement> power_;
};

QTEST_MAIN(KeepAwakeTest)
#include "keep_awake_test.moc"
