#pragma once
// The part of 播放器1 that needs GStreamer, kept in a module (libqz_media.so) that the player
// loads on its first address: linked into the program, GStreamer would be resolved at every
// start.

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

class QObject;
class QUrl;

// Why an address did not play. Only a dead address is the address's fault: a missing plugin is
// this machine's, and a name the host does not know may be stored in another encoding.
struct MediaFailure {
  enum class Kind {
    kUnplayable,     // cannot be opened or played, or its connection broke for good
    kNotFound,       // the host answered that it has no such file, before any sound came
    kMissingPlugin,  // this machine lacks what the address's format needs
  };
  Kind kind = Kind::kUnplayable;
  // kMissingPlugin: what is missing, as GStreamer names it ("Advanced Streaming Format (ASF)
  // demuxer"), and for each its request to the desktop's codec installer.
  QStringList missing;
  QStringList installer_details;
};

// What a playback reports, on the UI thread, while it lives.
struct MediaEvents {
  std::function<void()> ended;  // the stream played to its end; the playback stands there
  // Waiting for data: 0 to 99 as the buffer fills, then 100 once it plays on. A broken
  // connection that is being retried reports as a wait too.
  std::function<void(int percent)> buffering;
  std::function<void(qint64 milliseconds)> duration_changed;
  // `advancing`: read while the sound plays on, and moved on since the last reading; it goes on
  // at the sound's pace until some other report says otherwise.
  std::function<void(qint64 milliseconds, bool advancing)> position_changed;
  std::function<void(bool seekable)> seekable_changed;
  // No sound output can be had (the sound server went away or never was there): the song stands
  // where the sound stopped, and goes on by itself once output is back (false).
  std::function<void(bool lost)> output_lost;
  // The address cannot be played, or its connection broke and could not be taken up again.
  // Reported once per playback.
  std::function<void(const MediaFailure& failure)> failed;
  // A seek was asked of a host that sends only whole files after all: the song starts again from
  // its beginning, and cannot seek from now on. Unset: not reported.
  std::function<void()> seek_refused;
  // The following address (see SetFollowing) began to sound, right after the song before it;
  // `token` is the one it was set with. What is reported from now on is the new song's, failed
  // included. Unset: never reported.
  std::function<void(quint64 token)> following_started;
};

// One address in a fresh media player, a direct child of the owner while the playback lives.
// Destroying it never waits: the pipeline is torn down on a thread of its own; it reports
// nothing new afterwards.
//
// The child is a QObject named "mediaPlayback" whose properties show what its pipeline last
// reported, for tests and benchmarks: "state" ("playing", "paused" or "stopped", the pipeline's
// own rather than the one asked for), "position" (ms), "gain" (linear), "muted", and
// "handedOver" (the following address waits in the pipeline, behind the song playing).
class MediaPlayback {
 public:
  MediaPlayback() = default;
  MediaPlayback(const MediaPlayback&) = delete;
  MediaPlayback& operator=(const MediaPlayback&) = delete;
  virtual ~MediaPlayback() = default;

  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Seek(qint64 milliseconds) = 0;
  virtual void SetGain(float gain) = 0;  // 0 to 1, linear
  virtual void SetMuted(bool muted) = 0;
  // Whether the position is on screen: then it is reported each second, for the time text (the
  // window moves the seek bar between reports itself). Not, as at first: only the start of the
  // sound is reported.
  virtual void SetPositionShown(bool shown) = 0;
  // The address to play on to, with no gap, when the song ends; an empty one plays on to none.
  // A change after the hand-over still counts: the superseded address begins muted and is
  // reported with its old token, for the owner to let go.
  virtual void SetFollowing(const QUrl& address, const QString& title, const QString& singer,
                            quint64 token) = 0;
  // Plays the following address (set with `token`) at once, from what was fetched ahead of it:
  // reported through `following_started`, as if it had followed. False when nothing of it was
  // fetched yet: the owner opens it anew.
  virtual bool SkipToFollowing(quint64 token) = 0;
};

inline constexpr const char* kMediaModuleFile = "libqz_media.so";
inline constexpr const char* kOpenMediaSymbol = "qz_open_media";
inline constexpr const char* kWarmMediaSymbol = "qz_warm_media";
// For tests and benchmarks that need no sound: every later playback plays into a fake sink that
// keeps time like a device. The program itself never calls it.
inline constexpr const char* kUseFakeSinkSymbol = "qz_use_fake_audio_sink";
// For test binaries' leak checks, after the last playback is gone: waits for every stream to end
// and then ends GStreamer, so that what is still alive can be counted. False when a stream was
// left behind. GStreamer cannot start again afterwards. The program itself never calls it.
inline constexpr const char* kEndMediaSymbol = "qz_end_media";
using EndMediaEntry = bool (*)();

// Opens `address` (without playing it yet) for `owner`, a QObject on the UI thread. The title and
// singer (either may be empty) name the song to the sound server.
using OpenMediaEntry = MediaPlayback* (*)(QObject* owner, const QUrl& address, const QString& title,
                                          const QString& singer, float gain, bool muted,
                                          MediaEvents events);
// Starts GStreamer, readies the first address's thread and loads what a first address plugs.
// Blocks for a few hundred milliseconds: call it from a thread that nothing waits for.
using WarmMediaEntry = void (*)();

// Whether the desktop offers GStreamer's codec installer (on Debian, PackageKit's helper).
inline constexpr const char* kCanInstallPluginsSymbol = "qz_can_install_plugins";
using CanInstallPluginsEntry = bool (*)();
// Asks the desktop's codec installer for what `installer_details` name (MediaFailure's). `done`
// runs on `owner`'s thread once the installer ends, with whether anything was installed; by then
// GStreamer has read its plugins anew, so a new playback can use them. False: the installer could
// not be started, and `done` never runs.
inline constexpr const char* kInstallPluginsSymbol = "qz_install_plugins";
using InstallPluginsEntry = bool (*)(QObject* owner, const QStringList& installer_details,
                                     std::function<void(bool installed)> done);
