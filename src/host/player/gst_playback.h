#pragma once
// The UI thread's side of a playback: it posts the widget's commands to its stream and hands the
// stream's reports on to the widget's events. See media_engine.h for what it offers.

#include <QObject>
#include <memory>

#include "host/player/media_engine.h"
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
  void SetReportStep(qint64 milliseconds) override;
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
  void OnFailed() override;
  void OnFollowingStarted(quint64 token) override;

  MediaEvents events_;
  std::shared_ptr<StreamLink> link_;
  Stream* stream_;  // owned by its thread, which deletes it after Close()
};
