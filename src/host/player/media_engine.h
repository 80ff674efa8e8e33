#pragma once
// The part of 播放器1 that needs GStreamer, kept in a module (libqz_media.so) that the player
// loads on its first address: linked into the program, GStreamer would be resolved at every
// start.

#include <QtGlobal>
#include <functional>

class QObject;
class QUrl;

enum class MediaState { Stopped, Playing, Paused };

// What a playback reports, on the UI thread. `failed` can come several times for one address
// and always arrives queued, so it may come after its playback is gone.
struct MediaEvents {
  std::function<void(MediaState)> state_changed;
  std::function<void(qint64)> duration_changed;
  std::function<void(qint64)> position_changed;
  std::function<void(bool)> seekable_changed;
  std::function<void()> failed;
};

// One address in a fresh media player, a direct child of the owner while the playback lives.
// Destroying it never waits: the pipeline is torn down on a thread of its own; it reports
// nothing new afterwards.
//
// The child is a QObject named "mediaPlayback" whose properties show what its pipeline last
// reported, for tests and benchmarks: "state" ("playing", "paused" or "stopped", the pipeline's
// own rather than the one asked for), "position" (ms), "volume" (linear) and "muted".
class MediaPlayback {
 public:
  MediaPlayback() = default;
  MediaPlayback(const MediaPlayback&) = delete;
  MediaPlayback& operator=(const MediaPlayback&) = delete;
  virtual ~MediaPlayback() = default;

  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Seek(qint64 milliseconds) = 0;
  virtual void SetVolume(float volume) = 0;  // 0 to 1, linear
  virtual void SetMuted(bool muted) = 0;
};

inline constexpr const char* kMediaModuleFile = "libqz_media.so";
inline constexpr const char* kOpenMediaSymbol = "qz_open_media";

// Opens `address` (without playing it yet) for `owner`, a QObject on the UI thread.
using OpenMediaEntry = MediaPlayback* (*)(QObject* owner, const QUrl& address, float volume,
                                          bool muted, MediaEvents events);
