#pragma once
// A private PulseAudio daemon with one null sink, in a folder of its own, for tests of what the
// player does when the sound server goes away and comes back. The process's environment points
// the sound server's clients (GStreamer's pulsesink) at its socket, which stays at one path across
// restarts, so set it up before the first playback.

#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class SoundServer {
 public:
  SoundServer();
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;
  ~SoundServer();

  // Points this process's sound clients at the server's socket, whether it runs or not.
  bool Prepare();
  // Starts the daemon and waits until it accepts clients; false if it cannot.
  bool Start();
  // Ends the daemon at once, as a crash would, and waits until it is gone.
  void Kill();
  bool IsRunning() const { return process_.state() != QProcess::NotRunning; }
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

 private:
  bool Accepts() const;
  // pactl's listing of the server's playback streams, in the format asked for.
  QByteArray ListPlaybackStreams(const QStringList& format) const;

  QTemporaryDir folder_;
  QProcess process_;
};
