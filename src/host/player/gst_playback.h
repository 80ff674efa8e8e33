#pragma once
// The UI thread's side of a playback: it posts the widget's commands to its stream and hands the
// stream's reports on to the widget's events. See media_engine.h for what it offers.
//
// The following address is fetched once, into a prepared download (song_download.h), which both
// ways of going on to it read: the pipeline it is handed over to at the end of this song, and a
// stream of its own preloaded from it, which a skip takes up in place of the one playing. The song
// playing keeps its link: the download takes only the following song's start while this song's
// buffer shows the link keeps ahead of it, and the rest once this song is all received.

#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "host/player/media_engine.h"
#include "host/player/song_download.h"
#include "host/player/song_ref.h"
#include "host/player/stream_listener.h"

class QUrl;
class Stream;

class GstPlayback final : public QObject, public MediaPlayback, private StreamListener {
 public:
  GstPlayback(QObject* owner, const QUrl& address, const QString& title, const QString& singer,
              float gain, bool muted, MediaEvents events);
  GstPlayback(const GstPlayback&) = delete;
  GstPlayback& operator=(const GstPlayback&) = delete;
  ~GstPlayback() override;

  void Play() override;
  void Pause() override;
  void Seek(qint64 milliseconds) override;
  void SetGain(float gain) override;
  void SetMuted(bool muted) override;
  void SetPositionShown(bool shown) override;
  void SetFollowing(const QUrl& address, const QString& title, const QString& singer,
                    quint64 token) override;
  bool SkipToFollowing(quint64 token) override;

 private:
  void AssertOnUiThread() const;

  void OnPipelineState(const char* name) override;
  void OnEnded() override;
  void OnBuffering(int percent) override;
  void OnPosition(qint64 milliseconds, bool advancing) override;
  void OnDuration(qint64 milliseconds) override;
  void OnSeekable(bool seekable) override;
  void OnGain(double gain, bool muted) override;
  void OnOutputLost(bool lost) override;
  void OnFailed(const MediaFailure& failure) override;
  void OnSeekRefused() override;
  void OnFollowingStarted(quint64 token) override;
  void OnRoomForFollowing(qint64 bytes_per_second) override;
  void OnAllReceived() override;
  void OnHandedOver(bool handed_over) override;

  void CloseStream();
  std::shared_ptr<SongDownload> Prepare();
  void Preload();
  void DropPreloaded();
  void TakeUpPreloaded();

  // A stream of the following address, held paused with its start buffered; its link has no
  // owner, so it reports nothing, until it is taken up.
  struct Preloaded {
    Stream* stream;
    std::shared_ptr<StreamLink> link;
    quint64 token;
  };

  QObject* owner_;
  MediaEvents events_;
  std::shared_ptr<StreamLink> link_;
  Stream* stream_;  // owned by its thread, which deletes it after Close()
  float gain_;
  bool muted_;
  bool position_shown_ = false;
  std::optional<SongRef> following_;
  bool room_ = false;            // the song playing has room on its link for a preload
  bool all_received_ = false;    // the song playing is all in: its link is free
  qint64 bytes_per_second_ = 0;  // the song playing's, as a guess at the following one's
  std::optional<Preloaded> preloaded_;
};
