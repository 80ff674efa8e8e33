#include "host/player/player_widget.h"

#include <QHBoxLayout>
#include <QTimer>

#include "host/modules/modules.h"
#include "host/player/media_engine.h"
#include "host/player/player_controls.h"

namespace {

PlayerControls::State ControlsState(MediaState state) {
  switch (state) {
    case MediaState::Playing:
      return PlayerControls::State::Playing;
    case MediaState::Paused:
      return PlayerControls::State::Paused;
    case MediaState::Stopped:
      break;
  }
  return PlayerControls::State::Stopped;
}

OpenMediaEntry MediaModule() {
  // Loaded on the first address: Qt Multimedia stays out of start-up.
  static const auto entry =
      reinterpret_cast<OpenMediaEntry>(ModuleSymbol(kMediaModuleFile, kOpenMediaSymbol));
  return entry;
}

}  // namespace

PlayerWidget::PlayerWidget(QWidget* parent)
    : QWidget(parent), controls_(new PlayerControls(this)), unplayable_(new QTimer(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(controls_);

  unplayable_->setSingleShot(true);
  connect(unplayable_, &QTimer::timeout, this, [this] { Fail(generation_); });

  connect(controls_, &PlayerControls::Play, this, &PlayerWidget::OnPlay);
  connect(controls_, &PlayerControls::Pause, this, [this] {
    if (playback_) {
      playback_->Pause();
    }
  });
  connect(controls_, &PlayerControls::Stop, this, &PlayerWidget::OnStop);
  connect(controls_, &PlayerControls::Seek, this, [this](qint64 position) {
    if (playback_) {
      playback_->Seek(position);
    }
  });
  connect(controls_, &PlayerControls::VolumeChanged, this, [this](float volume) {
    if (playback_) {
      playback_->SetVolume(volume);
    }
  });
  connect(controls_, &PlayerControls::MutedChanged, this, [this](bool muted) {
    if (playback_) {
      playback_->SetMuted(muted);
    }
  });
}

// The playback, a member, goes before the children: nothing it reports reaches the controls.
PlayerWidget::~PlayerWidget() = default;

void PlayerWidget::SetUrl(const QUrl& address) {
  failed_ = false;
  Retire();
  address_ = address;
  controls_->SetLoaded(!address_.isEmpty());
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
      [this](MediaState state) { controls_->SetState(ControlsState(state)); },
      [this](qint64 duration) { controls_->SetDuration(duration); },
      [this](qint64 position) { controls_->SetPosition(position); },
      [this](bool seekable) { controls_->SetSeekable(seekable); },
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
  emit Error();
}

void PlayerWidget::OnPlay() {
  if (failed_ || address_.isEmpty()) {
    return;
  }
  if (!playback_ && !Open()) {  // after a stop
    return;
  }
  playback_->Play();
}

void PlayerWidget::OnStop() {
  // A fresh player on the next play costs less than risking stop()'s stall while loading.
  Retire();
  controls_->SetPosition(0);
  controls_->SetSeekable(false);
  controls_->SetState(PlayerControls::State::Stopped);
}
