// A song whose format needs a plugin this machine lacks: no Error, so no correction of a good
// address, but the player's own word on what is missing; and once the desktop's codec installer
// brought it, the song plays without a restart. GStreamer here reads a plugin folder of the
// test's own, which holds every plugin of the machine but the ASF demuxer that WMA needs, and the
// installer is a script that puts it there.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "host/player/player_widget.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/fake_audio_sink.h"
#include "support/media_test_main.h"
#include "support/proxy_variables.h"
#include "tone_clip.h"

namespace {

constexpr int kLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim
constexpr int kSongSeconds = 10;
const QString kAsfPlugin = QStringLiteral("libgstasf.so");

}  // namespace

class MissingPluginTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void AMissingPluginIsNoDeadAddressAndPlaysOnceInstalled();

 private:
  QTemporaryDir folder_;
  QString plugins_;
};

void MissingPluginTest::initTestCase() {
  UnsetProxyVariables();
  QVERIFY(folder_.isValid());
  plugins_ = folder_.filePath(QStringLiteral("plugins"));
  QVERIFY(QDir().mkpath(plugins_));
  const QDir system(QStringLiteral(QZ_GST_PLUGINS_DIR));
  QVERIFY2(system.exists(kAsfPlugin), "the ASF demuxer must be installed to be taken away");
  for (const QString& plugin : system.entryList({QStringLiteral("*.so")}, QDir::Files)) {
    if (plugin != kAsfPlugin) {
      QVERIFY(QFile::link(system.filePath(plugin), QDir(plugins_).filePath(plugin)));
    }
  }
  // The installer, as GStreamer runs it: the plugin lands in the folder, and it says it did.
  const QString installer = folder_.filePath(QStringLiteral("install-plugins"));
  QFile script(installer);
  QVERIFY(script.open(QIODevice::WriteOnly));
  script.write(QStringLiteral("#!/bin/sh\nln -s '%1' '%2'\n")
                   .arg(system.filePath(kAsfPlugin), QDir(plugins_).filePath(kAsfPlugin))
                   .toUtf8());
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  // Before GStreamer starts in this process, which the first playback does.
  qputenv("GST_PLUGIN_SYSTEM_PATH", plugins_.toUtf8());
  qputenv("GST_PLUGIN_PATH", QByteArray());
  qputenv("GST_REGISTRY", folder_.filePath(QStringLiteral("registry.bin")).toUtf8());
  qputenv("GST_INSTALL_PLUGINS_HELPER", installer.toUtf8());
  QVERIFY(UseFakeAudioSink());
}

void MissingPluginTest::AMissingPluginIsNoDeadAddressAndPlaysOnceInstalled() {
  const QString wma = folder_.filePath(QStringLiteral("song.wma"));
  // Made by GStreamer from the folder the test set up.
  const QString failure =
      EncodeTone(QStringLiteral("avenc_wmav2 ! avmux_asf"), 44100, 2, kSongSeconds, wma);
  if (!failure.isEmpty()) QSKIP(qPrintable(failure));
  QFile file(wma);
  QVERIFY(file.open(QIODevice::ReadOnly));
  ClipServer server;
  QVERIFY(server.Listen());
  server.Serve(QStringLiteral("/song.wma"), file.readAll(), "audio/x-ms-wma");
  PlayerWidget widget;
  widget.show();
  QSignalSpy raised(&widget, &PlayerWidget::Error);
  QSignalSpy cannot_play_here(&widget, &PlayerWidget::CannotPlayHere);

  widget.SetUrl(server.Url(QStringLiteral("/song.wma")));

  QTRY_COMPARE_WITH_TIMEOUT(cannot_play_here.count(), 1, kLimitMs);
  QVERIFY(raised.isEmpty());
  auto* said = widget.findChild<QLabel*>(QStringLiteral("noticeText"));
  QVERIFY(said->isVisible());
  QVERIFY2(said->text().contains(QStringLiteral("ASF")) &&
               said->text().contains(QStringLiteral("gstreamer1.0-plugins-ugly")),
           qPrintable(said->text()));
  auto* install = widget.findChild<QToolButton*>(QStringLiteral("installPlugins"));
  QVERIFY(install->isVisible());

  install->click();

  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QVERIFY(!said->isVisible());
  QVERIFY(raised.isEmpty());
  QCOMPARE(widget.Url(), server.Url(QStringLiteral("/song.wma")));
}

QZ_MEDIA_TEST_MAIN(MissingPluginTest)
#include "missing_plugin_test.moc"
