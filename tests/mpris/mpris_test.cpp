// 播放器1 on the session bus: a row played in the window shows there, the bus steers the player,
// and without a bus nothing is published or printed.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeView>
#include <QtTest>
#include <vector>

#include "app/main_window.h"
#include "app/mpris_bridge.h"
#include "host/player/player_widget.h"
#include "host/text/gbk.h"
#include "player/clip_server.h"
#include "support/answers.h"
#include "support/test_workers.h"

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

class MprisTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The clip server is on loopback; GStreamer's HTTP source would otherwise go through a proxy.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      qunsetenv(name);
    }
    QVERIFY(server_.Listen());
    server_.Serve(QStringLiteral("/qingtian.wav"), MakeWav(30, 8000), "audio/x-wav");
  }

  void ARowPlayedInTheWindowIsShownAndSteeredOverTheBus() {
    const QUrl clip = server_.Url(QStringLiteral("/qingtian.wav"));
    const std::string answer = MusicListAnswer(std::vector<SampleSong>{
        {GbkFromUtf8("周杰伦"), GbkFromUtf8("晴天"), clip.toString().toStdString(), "note"}});
    TestWorkers workers;  // joined after the window goes
    MainWindow window({.http_get = [answer](const Text&, const std::function<bool()>&) { return Text(answer); },
                       .start_worker = workers.Launcher()});
    window.show();
    auto* player = window.findChild<PlayerWidget*>(QStringLiteral("播放器1"));
    QVERIFY(PublishMpris(window));
    Desktop desktop;
    QVERIFY(desktop.SeesThePlayer());
    QCOMPARE(desktop.Status(), QStringLiteral("Stopped"));

    window.findChild<QLineEdit*>(QStringLiteral("QQ号码编辑框"))->setText(QStringLiteral("10001"));
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("按钮1")), Qt::LeftButton);
    auto* list = window.findChild<QTreeView*>(QStringLiteral("歌曲列表框"));
    QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 1, kLimitMs);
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

  void WithoutASessionBusNothingIsPublishedOrPrinted() {
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    MainWindow window;
    QVERIFY(!PublishMpris(window));
  }

 private:
  ClipServer server_;
};

QTEST_MAIN(MprisTest)
#include "mpris_test.moc"
