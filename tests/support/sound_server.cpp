/*
 * Runs a throwaway PipeWire or PulseAudio server as child processes and questions it through the
 * pactl command line tool. Prepare() must come before Start(): it writes the configuration and
 * changes this process's environment, which the servers, pactl and the player's sound clients then
 * inherit. Start() launches the programs and polls until the null sink is the default. Kill() ends
 * them but leaves the folder and environment alone, so a later Start() comes back at the same
 * socket path. The query methods keep no state and ask the running server afresh on each call.
 */
#include "support/sound_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kStartLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim
// This name goes into both kinds of configuration, and PlaysIntoSink() waits for it as the default
// sink, so the readiness check follows any change made here.
constexpr char kSink[] = "qztest";

// The private server's configuration, shared with the benchmarks.
constexpr char kPipeWireFolder[] = QZ_PIPEWIRE_CONFIG;

// Replaces a file that exists but creates no folders, so the target folder must be there first. A
// short write counts as failure.
bool WriteFile(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The match is exact and case-sensitive: "PulseAudio" selects PipeWire, just as an unset variable
// does.
SoundServerKind SoundServer::KindFromEnvironment() {
  return qEnvironmentVariable("QZ_SOUND_SERVER") == QStringLiteral("pulseaudio")
             ? SoundServerKind::kPulseAudio
             : SoundServerKind::kPipeWire;
}

QString SoundServer::Name(SoundServerKind kind) {
  return kind == SoundServerKind::kPipeWire ? QStringLiteral("PipeWire")
                                            : QStringLiteral("PulseAudio");
}

bool SoundServer::IsInstalled(SoundServerKind kind) {
  const QStringList programs =
      kind == SoundServerKind::kPipeWire
          ? QStringList{QStringLiteral("pipewire"), QStringLiteral("wireplumber")}
          : QStringList{QStringLiteral("pulseaudio")};
  return std::all_of(programs.begin(), programs.end(), [](const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
  });
}

// Both logs are opened for appending, so the output from before a Kill() is still there after the
// next Start(). Merging the channels puts error output in the same files.
SoundServer::SoundServer(SoundServerKind kind) : kind_(kind) {
  for (QProcess* process : {&daemon_, &session_}) {
    process->setProcessChannelMode(QProcess::MergedChannels);
  }
  daemon_.setStandardOutputFile(Path("daemon.log"), QIODevice::Append);
  session_.setStandardOutputFile(Path("session.log"), QIODevice::Append);
}

// Runs before the members are destroyed, so the programs are stopped before folder_ removes the
// files they use.
SoundServer::~SoundServer() {
  Kill();
}

QString SoundServer::Path(const char* name) const {
  return folder_.filePath(QString::fromLatin1(name));
}

bool SoundServer::Prepare() {
  if (!folder_.isValid()) return false;
  // These folders have to exist before WriteConfiguration() copies files into them, since opening
  // a file for writing does not create its parents.
  for (const char* sub :
       {"runtime", "state", "config/wireplumber/main.lua.d", "config/wireplumber/bluetooth.lua.d",
        "config/wireplumber/wireplumber.conf.d"}) {
    if (!QDir(folder_.path()).mkpath(QString::fromLatin1(sub))) return false;
  }
  if (!WriteConfiguration()) return false;
  const QByteArray folder = folder_.path().toUtf8();
  // One folder holds the pulse socket (native), PipeWire's own socket (pipewire-0) and the bus
  // address that Launch() hands out. Start() probes pipewire-0 here, so the variables below and
  // that path must agree.
  const QByteArray runtime = folder + "/runtime";
  setenv("PULSE_SERVER", ("unix:" + runtime + "/native").constData(), 1);
  setenv("PULSE_RUNTIME_PATH", runtime.constData(), 1);
  setenv("PULSE_STATE_PATH", (folder + "/state").constData(), 1);
  // A PipeWire client (GStreamer's pipewiresink, where a desktop has it) finds only this one.
  setenv("PIPEWIRE_RUNTIME_DIR", runtime.constData(), 1);
  // A remote named here would take the place of the default socket name that clients look for in
  // the runtime folder.
  unsetenv("PIPEWIRE_REMOTE");
  setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
  setenv("XDG_CONFIG_HOME", (folder + "/config").constData(), 1);
  setenv("XDG_STATE_HOME", (folder + "/state").constData(), 1);
  setenv("HOME", folder.constData(), 1);
  return true;
}

bool SoundServer::WriteConfiguration() const {
  if (kind_ == SoundServerKind::kPulseAudio) {
    // The protocol module is loaded last, so a client that can connect already finds the sink in
    // place and set as default. Anonymous access spares clients the authentication cookie.
    return WriteFile(
        Path("server.pa"),
        QStringLiteral("load-module module-null-sink sink_name=%1 rate=44100 channels=2\n"
                       "set-default-sink %1\n"
                       "load-module module-native-protocol-unix auth-anonymous=1 socket=%2\n")
            .arg(QLatin1String(kSink), Path("runtime/native"))
            .toUtf8());
  }
  const QDir shared(QString::fromUtf8(kPipeWireFolder));
  const QByteArray conf = ReadFile(shared.filePath(QStringLiteral("pipewire.conf.in")))
                              .replace("@RATE@", "44100")
                              .replace("@SOCKET@", Path("runtime/native").toUtf8())
                              .replace("@SINK@", kSink);
  // A missing template reads as empty, so this check also catches a wrong configuration folder.
  if (conf.isEmpty() || !WriteFile(Path("pipewire.conf"), conf)) return false;
  for (const char* name : {"main.lua.d/51-private.lua", "bluetooth.lua.d/51-private.lua",
                           "wireplumber.conf.d/51-private.conf"}) {
    // The relative path is the same on both sides: wireplumber/main.lua.d/51-private.lua lands in
    // config/wireplumber/main.lua.d, where XDG_CONFIG_HOME leads WirePlumber to it.
    const QString from = shared.filePath(QStringLiteral("wireplumber/") + QLatin1String(name));
    const QString to = Path("config/wireplumber/") + QLatin1String(name);
    if (!WriteFile(to, ReadFile(from))) return false;
  }
  return true;
}

// Takes the environment as it is at the call, with what Prepare() set. True means only that the
// program was started, not that it is ready, which is why Start() polls after each launch.
bool SoundServer::Launch(QProcess& process, const QString& program, const QStringList& arguments) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Settings of the user's own servers stay theirs.
  for (const char* name : {"PIPEWIRE_CONFIG_DIR", "PIPEWIRE_CONFIG_NAME", "PIPEWIRE_CONFIG_PREFIX",
                           "PIPEWIRE_REMOTE", "WIREPLUMBER_CONFIG_DIR", "WIREPLUMBER_DATA_DIR"}) {
    environment.remove(QString::fromLatin1(name));
  }
  // A bus no one listens on: nothing of the servers' reaches the session's.
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + Path("runtime/bus"));
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  return process.waitForStarted(kStartLimitMs);
}

bool SoundServer::Start() {
  // One deadline covers both waits of a PipeWire start. It is checked between polls, so a poll
  // that blocks can end after it has passed.
  const QDeadlineTimer deadline(kStartLimitMs);
  // Polls a condition, bounded by the deadline, while the server's programs still run.
  const auto wait_until = [&](const std::function<bool()>& ready, bool with_session) {
    while (!deadline.hasExpired()) {
      // Gives up early when a program has died instead of using up the limit. The session counts
      // only once it has been launched; before that, and with PulseAudio, session_ is never
      // running.
      if (!IsRunning() || (with_session && session_.state() == QProcess::NotRunning)) break;
      if (ready()) return true;
      QThread::msleep(20);
    }
    // A server that did not become ready is stopped, so a failed wait leaves no program running.
    Kill();
    return false;
  };
  if (kind_ == SoundServerKind::kPulseAudio) {
    // Without daemonizing, the server stays the direct child that daemon_ watches and kills. The
    // idle time of -1 keeps it up while no client is connected, and -n with -F makes server.pa the
    // only startup script.
    return Launch(
               daemon_, QStringLiteral("pulseaudio"),
               {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
                QStringLiteral("--use-pid-file=false"), QStringLiteral("--realtime=false"),
                QStringLiteral("--high-priority=false"), QStringLiteral("--no-cpu-limit=true"),
                QStringLiteral("--disallow-exit=true"), QStringLiteral("-F"), Path("server.pa")}) &&
           wait_until([this] { return PlaysIntoSink(); }, false);
  }
  // WirePlumber needs the daemon's socket when it starts, and ends when the daemon does.
  return Launch(daemon_, QStringLiteral("pipewire"),
                {QStringLiteral("-c"), Path("pipewire.conf")}) &&
         wait_until([this] { return Accepts(Path("runtime/pipewire-0")); }, false) &&
         Launch(session_, QStringLiteral("wireplumber"), {}) &&
         wait_until([this] { return PlaysIntoSink(); }, true);
}

// Connects instead of looking for the socket file, because a killed daemon can leave its file
// behind.
bool SoundServer::Accepts(const QString& socket) const {
  QLocalSocket probe;
  probe.connectToServer(socket);
  return probe.waitForConnected(1000);
}

bool SoundServer::PlaysIntoSink() const {
  QProcess pactl;
  // While the server is not yet accepting clients, pactl fails and this returns false, so Start()
  // can simply ask again.
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
  return pactl.waitForFinished(kStartLimitMs) && pactl.exitCode() == 0 &&
         pactl.readAllStandardOutput().trimmed() == kSink;
}

void SoundServer::Kill() {
  // Both programs get the signal before either is waited for. The waiting matters too: a QProcess
  // that still runs cannot be started again, and IsRunning() would still be true.
  for (QProcess* process : {&session_, &daemon_}) {
    if (process->state() != QProcess::NotRunning) process->kill();
  }
  for (QProcess* process : {&session_, &daemon_}) {
    if (process->state() != QProcess::NotRunning) process->waitForFinished(kStartLimitMs);
  }
}

QString SoundServer::Log() const {
  return QString::fromUtf8(ReadFile(Path("daemon.log")) + ReadFile(Path("session.log")));
}

// The format options go before the command, as pactl expects of global options. On a timeout the
// result is empty, which the callers read as no streams.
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
      // The prefix is 13 characters long, so a line holding media.name = "Song" leaves "Song" in
      // quotes, then Song. Quotes inside a name are dropped as well.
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
    // The volume is an object with one entry per channel, so the channel names do not matter here.
    for (const QJsonValue& channel : channels) {
      // The server's volume steps are cubic in the gain; PA_VOLUME_NORM, 65536, is unity.
      const double step = channel[QStringLiteral("value")].toDouble() / 65536.0;
      // A value of 32768 is a step of 0.5 and a gain of 0.125. With no channels listed the gain
      // stays 0.
      volume.gain = std::max(volume.gain, std::pow(step, 3));
    }
    volumes << volume;
  }
  return volumes;
}

// Success with no output is still a value, so callers must test has_value() and not whether the
// bytes are empty.
std::optional<QByteArray> SoundServer::Pactl(const QStringList& arguments) const {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), arguments);
  if (!pactl.waitForFinished(kStartLimitMs) || pactl.exitStatus() != QProcess::NormalExit ||
      pactl.exitCode() != 0) {
    return std::nullopt;
  }
  return pactl.readAllStandardOutput();
}

// The sink belongs to the running server and is not written to the configuration, so it has to be
// added again after a restart.
bool SoundServer::AddSink(const QString& name) const {
  return Pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                QStringLiteral("sink_name=") + name})
      .has_value();
}

bool SoundServer::SetDefaultSink(const QString& name) const {
  return Pactl({QStringLiteral("set-default-sink"), name}).has_value();
}

// The program's binary, not its application name: pactl 16's JSON writes "(null)" for any text
// that is not ASCII, as the player's own name is.
QList<QJsonObject> SoundServer::StreamsOf(const QString& binary) const {
  QList<QJsonObject> streams;
  for (const QJsonValue& input :
       QJsonDocument::fromJson(ListPlaybackStreams({QStringLiteral("--format=json")})).array()) {
    const QJsonObject properties = input[QStringLiteral("properties")].toObject();
    if (properties[QStringLiteral("application.process.binary")].toString() == binary) {
      streams << input.toObject();
    }
  }
  return streams;
}

bool SoundServer::MoveStreamsOf(const QString& binary, const QString& sink) const {
  const QList<QJsonObject> streams = StreamsOf(binary);
  // Without the check for an empty list, all_of would report success when the program has no
  // stream. It stops at the first failed move, leaving the streams before it moved.
  return !streams.isEmpty() &&
         std::all_of(streams.begin(), streams.end(), [this, &sink](const QJsonObject& stream) {
           return Pactl({QStringLiteral("move-sink-input"),
                         QString::number(stream[QStringLiteral("index")].toInt()), sink})
               .has_value();
         });
}

QStringList SoundServer::SinksOf(const QString& binary) const {
  const std::optional<QByteArray> sinks =
      Pactl({QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sinks")});
  if (!sinks) return {};
  // A stream names its sink only by index, so the sinks are listed first to translate: with index
  // 1 named qztest, a stream whose sink is 1 gives qztest. An index not in the list gives an empty
  // name.
  QHash<int, QString> names;
  for (const QJsonValue& sink : QJsonDocument::fromJson(*sinks).array()) {
    names.insert(sink[QStringLiteral("index")].toInt(), sink[QStringLiteral("name")].toString());
  }
  QStringList found;
  for (const QJsonObject& stream : StreamsOf(binary)) {
    // One entry per stream, so a sink that two streams share appears twice.
    found << names.value(stream[QStringLiteral("sink")].toInt());
  }
  return found;
}
