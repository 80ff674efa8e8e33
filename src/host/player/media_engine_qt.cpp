// The media module: MediaPlayback over Qt Multimedia's QMediaPlayer.

#include <QAudioOutput>
#include <QMediaPlayer>
#include <type_traits>
#include <utility>

#include "host/player/media_engine.h"

namespace {

MediaState StateOf(QMediaPlayer::PlaybackState state) {
  switch (state) {
    case QMediaPlayer::PlayingState:
      return MediaState::Playing;
    case QMediaPlayer::PausedState:
      return MediaState::Paused;
    case QMediaPlayer::StoppedState:
      break;
  }
  return MediaState::Stopped;
}

// player_ is a child of owner that this object deletes itself, so owner must outlive this object;
// otherwise the destructor would reach a player already deleted with its parent.
class QtMediaPlayback final : public MediaPlayback {
 public:
  QtMediaPlayback(QObject* owner, const QUrl& address, float volume, bool muted, MediaEvents events)
      : player_(new QMediaPlayer(owner)) {
    auto* audio = new QAudioOutput(player_);
    audio->setVolume(volume);
    audio->setMuted(muted);
    player_->setAudioOutput(audio);

    // With player_ as context, these four reports run directly when emitted in its thread and end
    // with the player; only the failures below are queued.
    QObject::connect(player_, &QMediaPlayer::playbackStateChanged, player_,
                     [report = std::move(events.state_changed)](QMediaPlayer::PlaybackState state) {
                       report(StateOf(state));
                     });
    QObject::connect(player_, &QMediaPlayer::durationChanged, player_,
                     std::move(events.duration_changed));
    QObject::connect(player_, &QMediaPlayer::positionChanged, player_,
                     std::move(events.position_changed));
    QObject::connect(player_, &QMediaPlayer::seekableChanged, player_,
                     std::move(events.seekable_changed));

    // One failure arrives as several errors (file not found, internal data stream error, not
    // enough data), sometimes with InvalidMedia too. Queued, so the receiver never runs inside
    // the backend's signal.
    QObject::connect(
        player_, &QMediaPlayer::errorOccurred, owner, [failed = events.failed] { failed(); },
        Qt::QueuedConnection);
    // The first connection copied the failure callback, so this one may move it; in the reverse
    // order the copy would come from a moved-from value.
    QObject::connect(
        player_, &QMediaPlayer::mediaStatusChanged, owner,
        [failed = std::move(events.failed)](QMediaPlayer::MediaStatus status) {
          if (status == QMediaPlayer::InvalidMedia) {
            failed();
          }
        },
        Qt::QueuedConnection);

    // Set last, once the output and handlers are in place, so that no report from loading is
    // missed.
    player_->setSource(address);
  }

  ~QtMediaPlayback() override {
    // Deleting tears the pipeline down without the blocking state change that stop() waits for.
    player_->disconnect();
    // Unparented, the player waits for its deferred delete even if owner is destroyed first; the
    // audio output, its child, goes with it.
    player_->setParent(nullptr);
    player_->deleteLater();
  }

  void Play() override { player_->play(); }
  void Pause() override { player_->pause(); }
  void Seek(qint64 milliseconds) override { player_->setPosition(milliseconds); }
  // Both setters rely on the output attached in the constructor.
  void SetVolume(float volume) override { player_->audioOutput()->setVolume(volume); }
  void SetMuted(bool muted) override { player_->audioOutput()->setMuted(muted); }

 private:
  QMediaPlayer* player_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) MediaPlayback* qz_open_media(
    QObject* owner, const QUrl& address, float volume, bool muted, MediaEvents events) {
  // The extern "C" name carries no parameter types, so this stops the build when the signature and
  // the entry type drift apart.
  static_assert(std::is_same_v<decltype(&qz_open_media), OpenMediaEntry>);
  return new QtMediaPlayback(owner, address, volume, muted, std::move(events));
}
