#include "host/player/player_widget.h"

#include <QHBoxLayout>
#include <QSlider>
#include <QTimer>
#include <utility>

#include "host/modules/modules.h"
#include "host/player/media_engine.h"
#include "host/player/player_controls.h"

namespace {

PlayerWidget::State StateOf(MediaState state) {
  switch (state) {
    case MediaState::Playing:
      return PlayerWidget::State::Playing;
    case MediaState::Paused:
      return PlayerWidget::State::Paused;
    case MediaState::Stopped:
      break;
  }
  return PlayerWidget::State::Stopped;
}

PlayerControls::State ControlsState(PlayerWidget::State state) {
  switch (state) {
    case PlayerWidget::State::Playing:
      return PlayerControls::State::Playing;
    case PlayerWidget::State::Paused:
      return PlayerControls::State::Paused;
    case PlayerWidget::State::Stopped:
      break;
  }
  return PlayerControls::State::Stopped;
}

OpenMediaEntry MediaModule() {
  // Loaded on the first address: GStreamer stays out of start-up.
  static const auto entry =
      reinterpret_cast<OpenMediaEntry>(ModuleSymbol(kMediaModuleFile, kOpenMediaSymbol));
  return entry;
}

}  // namespace

PlayerWidget::PlayerWidget(QWidget* parent)
    : QWidget(parent),
      controls_(new PlayerControls(this)),
      volume_bar_(controls_->findChild<QSlider*>(QStringLiteral("volume"))),
      unplayable_(new QTimer(this)) {
  Q_ASSERT(volume_bar_ != nullptr);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(controls_);

  unplayable_->setSingleShot(true);
  connect(unplayable_, &QTimer::timeout, this, [this] { Fail(generation_); });

  connect(controls_, &PlayerControls::Play, this, &PlayerWidget::Play);
  connect(controls_, &PlayerControls::Pause, this, &PlayerWidget::Pause);
  connect(controls_, &PlayerControls::Stop, this, &PlayerWidget::Stop);
  connect(controls_, &PlayerControls::Seek, this, &PlayerWidget::Seek);
  connect(controls_, &PlayerControls::VolumeChanged, this, [this](float volume) {
    if (playback_) {
      playback_->SetVolume(volume);
    }
    emit VolumeChanged(Volume());
  });
  connect(controls_, &PlayerControls::MutedChanged, this, [this](bool muted) {
    if (playback_) {
      playback_->SetMuted(muted);
    }
  });
}

// The playback, a member, goes before the children: nothing it reports reaches the controls.
PlayerWidget::~PlayerWidget() = default;

void PlayerWidget::SetUrl(const QUrl& address, const QString& title, const QString& singer) {
  failed_ = false;
  Retire();
  address_ = address;
  title_ = title;
  singer_ = singer;
  controls_->SetLoaded(!address_.isEmpty());
  // The old address's time and state are gone with its player.
  ShowSeekable(false);
  ShowDuration(0);
  ShowPosition(0);
  ShowState(State::Stopped);
  emit SongChanged();
  if (address_.isEmpty()) {
    return;
  }
  if (Open()) {
    playback_->Play();
  }
}

bool PlayerWidget::Open() {
  const OpenMediaEntry open = MediaModule();
  if (open == nullptr) {
    // Reported like any address that cannot be played, and as late.
    unplayable_->start();
    return false;
  }
  const quint64 generation = generation_;
  MediaEvents events{
      [this](MediaState state) { ShowState(StateOf(state)); },
      [this](qint64 duration) { ShowDuration(duration); },
      [this](qint64 position) { ShowPosition(position); },
      [this](bool seekable) { ShowSeekable(seekable); },
      // A failure that outlives its address is recognised as stale.
      [this, generation] { Fail(generation); },
  };
  playback_.reset(
      open(this, address_, controls_->Volume(), controls_->IsMuted(), std::move(events)));
  return true;
}

void PlayerWidget::Retire() {
  ++generation_;  // whatever the old player still has queued is now stale
  unplayable_->stop();
  playback_.reset();
}

void PlayerWidget::Fail(quint64 generation) {
  if (generation != generation_ || failed_) {
    return;
  }
  failed_ = true;
  Retire();
  controls_->SetLoaded(false);
  ShowSeekable(false);
  ShowDuration(0);
  ShowPosition(0);
  ShowState(State::Stopped);
  emit Error();
}

void PlayerWidget::Play() {
  if (failed_ || address_.isEmpty()) {
    return;
  }
  if (!playback_ && !Open()) {  // after a stop
    return;
  }
  playback_->Play();
}

void PlayerWidget::Pause() {
  if (playback_) {
    playback_->Pause();
  }
}

void PlayerWidget::PlayPause() {
  if (state_ == State::Playing) {
    Pause();
  } else {
    Play();
  }
}

void PlayerWidget::Stop() {
  // A fresh player on the next play costs less than risking stop()'s stall while loading.
  Retire();
  ShowPosition(0);
  ShowSeekable(false);
  ShowState(State::Stopped);
}

void PlayerWidget::Seek(qint64 milliseconds) {
  if (!playback_ || !seekable_) {
    return;
  }
  playback_->Seek(qMax<qint64>(milliseconds, 0));
  emit Seeked(qMax<qint64>(milliseconds, 0));
}

void PlayerWidget::SetVolume(float loudness) {
  // Through the bar, which reports the change like a user's drag.
  volume_bar_->setValue(qRound(qBound(0.0F, loudness, 1.0F) * 100.0F));
}

float PlayerWidget::Volume() const {
  return static_cast<float>(volume_bar_->value()) / 100.0F;
}

void PlayerWidget::ShowState(State state) {
  controls_->SetState(ControlsState(state));
  if (std::exchange(state_, state) != state) {
    emit StateChanged(state);
  }
}

void PlayerWidget::ShowPosition(qint64 milliseconds) {
  controls_->SetPosition(milliseconds);
  milliseconds = qMax<qint64>(milliseconds, 0);
  if (std::exchange(position_, milliseconds) != milliseconds) {
    emit PositionChanged(milliseconds);
  }
}

void PlayerWidget::ShowDuration(qint64 milliseconds) {
  controls_->SetDuration(milliseconds);
  milliseconds = qMax<qint64>(milliseconds, 0);
  if (std::exchange(duration_, milliseconds) != milliseconds) {
    emit DurationChanged(milliseconds);
  }
}

void PlayerWidget::ShowSeekable(bool seekable) {
  controls_->SetSeekable(seekable);
  if (std::exchange(seekable_, seekable) != seekable) {
    emit SeekableChanged(seekable);
  }
}
