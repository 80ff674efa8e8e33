#include "support/sound_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kStartLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim

}  // namespace

SoundServer::SoundServer() {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardOutputFile(folder_.filePath(QStringLiteral("pulseaudio.log")));
}

SoundServer::~SoundServer() {
  Kill();
}

bool SoundServer::Prepare() {
  if (!folder_.isValid()) return false;
  for (const char* sub : {"runtime", "state", "config"}) {
    if (!QDir(folder_.path()).mkpath(QString::fromLatin1(sub))) return false;
  }
  QFile script(folder_.filePath(QStringLiteral("server.pa")));
  if (!script.open(QIODevice::WriteOnly)) return false;
  script.write(
      QStringLiteral("load-module module-null-sink sink_name=qztest rate=44100 channels=2\n"
                     "set-default-sink qztest\n"
                     "load-module module-native-protocol-unix auth-anonymous=1 socket=%1\n")
          .arg(folder_.filePath(QStringLiteral("runtime/native")))
          .toUtf8());
  script.close();
  const QByteArray folder = folder_.path().toUtf8();
  const QByteArray runtime = folder + "/runtime";
  setenv("PULSE_SERVER", ("unix:" + runtime + "/native").constData(), 1);
  setenv("PULSE_RUNTIME_PATH", runtime.constData(), 1);
  setenv("PULSE_STATE_PATH", (folder + "/state").constData(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").constData(), 1);
  setenv("HOME", folder.constData(), 1);
  return true;
}

bool SoundServer::Start() {
  process_.start(
      QStringLiteral("pulseaudio"),
      {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
       QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=false"),
       QStringLiteral("--realtime=false"), QStringLiteral("--high-priority=false"),
       QStringLiteral("--no-cpu-limit=true"), QStringLiteral("--disallow-exit=true"),
       QStringLiteral("-F"), folder_.filePath(QStringLiteral("server.pa"))});
  if (!process_.waitForStarted(kStartLimitMs)) return false;
  const QDeadlineTimer deadline(kStartLimitMs);
  while (!deadline.hasExpired()) {
    if (!IsRunning()) return false;
    if (Accepts()) return true;
    QThread::msleep(20);  // polling a condition, bounded by the deadline
  }
  return false;
}

bool SoundServer::Accepts() const {
  QLocalSocket socket;
  socket.connectToServer(folder_.filePath(QStringLiteral("runtime/native")));
  return socket.waitForConnected(1000);
}

void SoundServer::Kill() {
  if (!IsRunning()) return;
  process_.kill();
  process_.waitForFinished(kStartLimitMs);
}

QString SoundServer::Log() const {
  QFile log(folder_.filePath(QStringLiteral("pulseaudio.log")));
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QByteArray SoundServer::ListPlaybackStreams(const QStringList& format) const {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"),
              format + QStringList{QStringLiteral("list"), QStringLiteral("sink-inputs")});
  if (!pactl.waitForFinished(kStartLimitMs)) return {};
  return pactl.readAllStandardOutput();
}

// From the plain listing: pactl 16's JSON writes "(null)" for any text that is not ASCII.
QStringList SoundServer::StreamNames() const {
  QStringList names;
  for (const QString& line : QString::fromUtf8(ListPlaybackStreams({})).split(u'\n')) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QStringLiteral("media.name = "))) {
      names << trimmed.mid(13).remove(u'"');
    }
  }
  return names;
}

QList<SoundServer::StreamVolume> SoundServer::StreamVolumes() const {
  QList<StreamVolume> volumes;
  const QByteArray listed = ListPlaybackStreams({QStringLiteral("--format=json")});
  for (const QJsonValue& input : QJsonDocument::fromJson(listed).array()) {
    StreamVolume volume;
    volume.muted = input[QStringLiteral("mute")].toBool();
    const QJsonObject channels = input[QStringLiteral("volume")].toObject();
    for (const QJsonValue& channel : channels) {
      // The server's volume steps are cubic in the gain; PA_VOLUME_NORM, 65536, is unity.
      const double step = channel[QStringLiteral("value")].toDouble() / 65536.0;
      volume.gain = std::max(volume.gain, std::pow(step, 3));
    }
    volumes << volume;
  }
  return volumes;
}
