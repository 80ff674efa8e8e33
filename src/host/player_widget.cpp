#include "host/player_widget.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QMediaPlayer>

#include "host/player_controls.h"

namespace {

PlayerControls::State ControlsState(QMediaPlayer::PlaybackState state) {
  switch (state) {
    case QMediaPlayer::PlayingState:
      return PlayerControls::State::kPlaying;
    case QMediaPlayer::PausedState:
      return PlayerControls::State::kPaused;
    case QMediaPlayer::StoppedState:
      break;
  }
  return PlayerControls::State::kStopped;
}

}  // namespace

PlayerWidget::PlayerWidget(QWidget* parent) : QWidget(parent), controls_(new PlayerControls(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(controls_);

  connect(controls_, &PlayerControls::Play, this, &PlayerWidget::OnPlay);
  connect(controls_, &PlayerControls::Pause, this, [this] {
    if (player_ != nullptr) {
      player_->pause();
    }
  });
  connect(controls_, &PlayerControls::Stop, this, &PlayerWidget::OnStop);
  connect(controls_, &PlayerControls::Seek, this, [this](qint64 position) {
    if (player_ != nullptr) {
      player_->setPosition(position);
    }
  });
  connect(controls_, &PlayerControls::VolumeChanged, this, [this](float volume) {
    if (player_ != nullptr) {
      player_->audioOutput()->setVolume(volume);
    }
  });
  connect(controls_, &PlayerControls::MutedChanged, this, [this](bool muted) {
    if (player_ != nullptr) {
      player_->audioOutput()->setMuted(muted);
    }
  });
}

PlayerWidget::~PlayerWidget() {
  // The controls go before the player among the children; nothing may reach them then.
  if (player_ != nullptr) {
    player_->disconnect();
  }
}

void PlayerWidget::SetUrl(const QUrl& address) {
  failed_ = false;
  Retire();
  address_ = address;
  controls_->SetLoaded(!address_.isEmpty());
  if (address_.isEmpty()) {
    return;
  }
  Open();
  player_->play();
}

void PlayerWidget::Open() {
  player_ = new QMediaPlayer(this);
  auto* audio = new QAudioOutput(player_);
  audio->setVolume(controls_->Volume());
  audio->setMuted(controls_->IsMuted());
  player_->setAudioOutput(audio);

  connect(player_, &QMediaPlayer::playbackStateChanged, controls_,
          [this](QMediaPlayer::PlaybackState state) { controls_->SetState(ControlsState(state)); });
  connect(player_, &QMediaPlayer::durationChanged, controls_, &PlayerControls::SetDuration);
  connect(player_, &QMediaPlayer::positionChanged, controls_, &PlayerControls::SetPosition);
  connect(player_, &QMediaPlayer::seekableChanged, controls_, &PlayerControls::SetSeekable);

  // One failure arrives as several errors (file not found, internal data stream error, not
  // enough data), sometimes with InvalidMedia too. Queued, so the receiver never runs inside
  // the backend's signal and a report that outlives its address is recognised as stale.
  const quint64 generation = generation_;
  connect(
      player_, &QMediaPlayer::errorOccurred, this, [this, generation] { Fail(generation); },
      Qt::QueuedConnection);
  connect(
      player_, &QMediaPlayer::mediaStatusChanged, this,
      [this, generation](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia) {
          Fail(generation);
        }
      },
      Qt::QueuedConnection);

  player_->setSource(address_);
}

void PlayerWidget::Retire() {
  ++generation_;  // whatever the old player still has queued is now stale
  if (player_ == nullptr) {
    return;
  }
  // Deleting tears the pipeline down without the blocking state change that stop() waits for.
  player_->disconnect();
  player_->setParent(nullptr);
  player_->deleteLater();
  player_ = nullptr;
}

void PlayerWidget::Fail(quint64 generation) {
  if (generation != generation_ || failed_) {
    return;
  }
  failed_ = true;
  Retire();
  controls_->SetLoaded(false);
  emit Error();
}

void PlayerWidget::OnPlay() {
  if (failed_ || address_.isEmpty()) {
    return;
  }
  if (player_ == nullptr) {
    Open();  // after a stop
  }
  player_->play();
}

void PlayerWidget::OnStop() {
  // A fresh player on the next play costs less than risking stop()'s stall while loading.
  Retire();
  controls_->SetPosition(0);
  controls_->SetSeekable(false);
  controls_->SetState(PlayerControls::State::kStopped);
}
