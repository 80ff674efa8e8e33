#pragma once
// How a stream's reports reach its playback: queued to the UI thread, and only while the
// playback lives.

#include <QtGlobal>
#include <mutex>

#include "host/player/media_engine.h"
#include "host/player/song_download.h"

class QObject;

// The playback's side of the reports; every call comes on the UI thread.
class StreamListener {
 public:
  virtual void OnPipelineState(const char* name) = 0;  // "playing", "paused" or "stopped"
  virtual void OnEnded() = 0;
  virtual void OnBuffering(int percent) = 0;  // 0 to 99 while waiting, 100 once it plays on
  virtual void OnPosition(qint64 milliseconds, bool advancing) = 0;  // as MediaEvents says
  virtual void OnDuration(qint64 milliseconds) = 0;
  virtual void OnSeekable(bool seekable) = 0;
  virtual void OnGain(double gain, bool muted) = 0;
  virtual void OnOutputLost(bool lost) = 0;  // true while no sound output can be had
  virtual void OnFailed(const MediaFailure& failure) = 0;
  // A seek was asked of a host that, after all, sends only the whole file: the song starts again
  // from its beginning, and cannot seek from now on.
  virtual void OnSeekRefused() = 0;
  // The following address (SetFollowing's `token`) began: every report after this is its.
  virtual void OnFollowingStarted(quint64 token) = 0;
  // The song has enough of itself buffered, and its link keeps up, for the following address's
  // start to be fetched alongside. Once per song. `bytes_per_second`: the song's own, 0 when its
  // size is not known.
  virtual void OnRoomForFollowing(qint64 bytes_per_second) = 0;
  // The song is all received: its link is free for the following address. Once per song.
  virtual void OnAllReceived() = 0;
  // The following address was handed to the pipeline (true), or is no longer waiting in it.
  virtual void OnHandedOver(bool handed_over) = 0;

 protected:
  ~StreamListener() = default;
};

// Shared by a playback and its stream. The playback clears `owner` as it goes, under the mutex,
// so a report is never posted to a widget that is gone, and one already queued finds `listener`
// null and is dropped.
struct StreamLink {
  std::mutex mutex;
  QObject* owner = nullptr;            // guarded by `mutex`
  StreamListener* listener = nullptr;  // UI thread only
  FollowingDownload following;         // any thread
};
