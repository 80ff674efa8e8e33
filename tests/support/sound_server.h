#pragma once
// A private sound server with one null sink, in a folder of its own, for tests of what the player
// does when the sound server goes away and comes back: PipeWire (its daemon with the pulse server
// module in it, and WirePlumber, which links the streams to the sink) or PulseAudio. Either way
// the player's pulsesink reaches it through the pulse protocol, at a socket that stays at one
// path across restarts. The process's environment points every sound client at the folder, so
// set it up before the first playback: nothing reaches the user's own sound server or bus.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

enum class SoundServerKind { kPipeWire, kPulseAudio };

class SoundServer {
 public:
  // The kind QZ_SOUND_SERVER names ("pipewire" or "pulseaudio"); PipeWire when it names none.
  static SoundServerKind KindFromEnvironment();
  static QString Name(SoundServerKind kind);
  // Whether the programs that run the kind are on the PATH.
  static bool IsInstalled(SoundServerKind kind);

  explicit SoundServer(SoundServerKind kind = KindFromEnvironment());
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;
  ~SoundServer();

  SoundServerKind Kind() const { return kind_; }
  // Points this process's sound clients at the server's socket, whether it runs or not.
  bool Prepare();
  // Starts the server and waits until it plays into its sink; false if it cannot.
  bool Start();
  // Ends the server at once, as a crash would, and waits until it is gone.
  void Kill();
  bool IsRunning() const { return daemon_.state() != QProcess::NotRunning; }
  QString Log() const;
  // What the server plays: the media.name of each of its playback streams (pactl).
  QStringList StreamNames() const;
  // The volume the server applies to each of its playback streams, as a linear gain (the loudest
  // channel's), and whether it mutes the stream.
  struct StreamVolume {
    double gain = 0;
    bool muted = false;
  };
  QList<StreamVolume> StreamVolumes() const;
  // A second null sink, as headphones plugged in are; the desktop's choice of default output; a
  // stream moved in the mixer by hand (each stream of the program `binary`).
  bool AddSink(const QString& name) const;
  bool SetDefaultSink(const QString& name) const;
  bool MoveStreamsOf(const QString& binary, const QString& sink) const;
  // The sink each playback stream of the program `binary` plays into.
  QStringList SinksOf(const QString& binary) const;

 private:
  bool WriteConfiguration() const;
  bool Launch(QProcess& process, const QString& program, const QStringList& arguments);
  bool Accepts(const QString& socket) const;
  // The server has made the null sink its default: it accepts clients and, on PipeWire, the
  // session manager is there to link their streams.
  bool PlaysIntoSink() const;
  // pactl's listing of the server's playback streams, in the format asked for.
  QByteArray ListPlaybackStreams(const QStringList& format) const;
  // The server's answer to pactl `arguments`; nothing when it fails.
  std::optional<QByteArray> Pactl(const QStringList& arguments) const;
  // Index and name of each playback stream of `binary` (pactl's JSON).
  QList<QJsonObject> StreamsOf(const QString& binary) const;
  QString Path(const char* name) const;

  SoundServerKind kind_;
  QTemporaryDir folder_;
  QProcess daemon_;   // pulseaudio, or pipewire
  QProcess session_;  // wireplumber, on PipeWire
};
